// The yardstick of the start-up benchmark: a bare Qt Widgets window with a 2,000-item list,
// reporting its first paint the way corvane does.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <cstdio>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window) {
            std::fputs("first-paint\n", stdout);
            std::fflush(stdout);
            qApp->removeEventFilter(this);
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* list = new QListWidget(&window);
    for (int i = 0; i < 2000; ++i)
        list->addItem(QStringLiteral("Looking for a tool like this %1").arg(i));
    window.setCentralWidget(list);
    window.resize(1280, 820);
    FirstPaint report(&window);
    window.show();
    return app.exec();
}
