/*
 * Decodes PNG bytes, scales the picture down where needed and encodes it again in memory as JPEG.
 */
#include "Sender/SmallJPEG.h"

#include <QBuffer>
#include <QImage>

namespace corvane::LocalBrain {

std::optional<QByteArray> smallJPEG(const QByteArray& png)
{
    constexpr int longestSide = 768;
    QImage image;
    if (!image.loadFromData(png, "PNG") || image.isNull())
        return std::nullopt;
    // Smaller pictures are not enlarged. The ratio is kept, so 1920x1080 becomes 768x432.
    if (image.width() > longestSide || image.height() > longestSide)
        image = image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 60))
        return std::nullopt;
    return jpeg;
}

} // namespace corvane::LocalBrain
