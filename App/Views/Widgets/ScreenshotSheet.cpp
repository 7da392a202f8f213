/*
 * Loads the picture once, while the dialog is built, and lays it out above a bar with a single
 * button. Whether that load gave an image decides what fills the space above the bar, and hasImage
 * later answers from the same image.
 */
#include "Views/Widgets/ScreenshotSheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The picture scaled to fit its space, centred, its aspect ratio kept.
class FittedImage : public QWidget {
public:
    explicit FittedImage(QImage image)
        : m_image(std::move(image))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Small pictures are scaled up as well as large ones down: 1600 by 900 in a space of 800
        // by 600 becomes 800 by 450, with 75 pixels free above and below.
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

} // namespace

ScreenshotSheet::ScreenshotSheet(
    const std::optional<QString>& path, QSize minimum, const QString& button, Dismiss dismiss, QWidget* parent)
    : QDialog(parent)
{
    setMinimumSize(minimum);
    // A failed load leaves the image null, just as no path does, so the one check below covers
    // both.
    if (path)
        m_image.load(*path);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!m_image.isNull())
        layout->addWidget(new FittedImage(m_image), 1);
    else
        layout->addStretch(1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addStretch(1);
    auto* close = new QPushButton(button);
    bar->addWidget(close);
    layout->addLayout(bar);
    m_close = close;
    if (dismiss == Dismiss::confirm) {
        close->setDefault(true);
        close->setAutoDefault(true);
        // Escape still rejects the dialog here, so its result tells the button from Escape.
        connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    } else {
        connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    }
}

} // namespace corvane
