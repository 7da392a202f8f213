#include "Views/ReviewScreen/ScreenshotSheet.h"

#include "Views/ReviewScreen/ReviewTexts.h"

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
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

} // namespace

ScreenshotSheet::ScreenshotSheet(const std::optional<QString>& path, QWidget* parent)
    : QDialog(parent)
    , m_close(new QPushButton(ReviewTexts::close()))
{
    setMinimumSize(760, 560);
    if (path)
        m_image.load(*path);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!m_image.isNull())
        layout->addWidget(new FittedImage(m_image), 1);
    else
        layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->addStretch(1);
    row->addWidget(m_close);
    layout->addLayout(row);
    // Close answers Escape as every other way of dismissing the sheet does.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
}

} // namespace corvane
