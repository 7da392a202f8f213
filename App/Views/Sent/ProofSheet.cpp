/*
 * Shows a picture file in a dialog above a bar with one button. The file is read once, in the
 * constructor, and whether that gave an image decides if a scaling widget or an empty stretch
 * fills the space above the bar.
 */
#include "Views/Sent/ProofSheet.h"

#include "Views/Sent/SentTexts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The picture scaled to fit with its shape kept, centred.
class FittedImage : public QWidget {
public:
    explicit FittedImage(QImage image)
        : m_image(std::move(image))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    // Fits the picture anew on each paint, so it follows a resize, and enlarges small pictures
    // too. A 1640 by 1000 picture in an 820 by 560 area becomes 820 by 500, drawn 30 from the top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

} // namespace

ProofSheet::ProofSheet(const QString& path, QWidget* parent)
    : QDialog(parent)
    , m_path(path)
    , m_image(path)
{
    setWindowTitle(SentTexts::proofScreenshot());
    setMinimumSize(820, 620);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A file that could not be loaded leaves a null image. The stretch then keeps the bar at the
    // bottom.
    if (!m_image.isNull())
        layout->addWidget(new FittedImage(m_image), 1);
    else
        layout->addStretch(1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addStretch(1);
    auto* done = new QPushButton(SentTexts::done());
    // As the default button it also answers the Return key.
    done->setDefault(true);
    done->setAutoDefault(true);
    bar->addWidget(done);
    layout->addLayout(bar);
    m_done = done;
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
}

} // namespace corvane
