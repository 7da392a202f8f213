/*
 * Shows a source's logo by turning its name into a picture key and drawing the icon called "logo-"
 * plus that key. Several names may share one key, so `key` is the place where aliases are settled.
 * The widget stores the source as given and works out the key whenever it is needed.
 */
#include "Views/Theme/PlatformIcon.h"

#include "Review/ReviewQueue.h"
#include "Views/Theme/Icons.h"

#include <QPainter>
#include <array>
#include <cmath>

namespace corvane {

namespace {

struct SourceKey {
    const char16_t* source;
    const char16_t* key;
};

// Exact, case-sensitive names; anything else is the open web.
constexpr std::array<SourceKey, 10> keys = { {
    { u"twitter", u"x" },
    { u"google_maps", u"maps" },
    { u"local", u"maps" },
    { u"maps", u"maps" },
    { u"reddit", u"reddit" },
    { u"x", u"x" },
    { u"hn", u"hn" },
    { u"youtube", u"youtube" },
    { u"linkedin", u"linkedin" },
    { u"instagram", u"instagram" },
} };

} // namespace

QString PlatformIcon::key(const QString& source)
{
    for (const SourceKey& entry : keys) {
        // "twitter" and "x" both give "x", while "Reddit" misses on its capital and falls through
        // to "web".
        if (source == QStringView(entry.source))
            return QString::fromUtf16(entry.key);
    }
    return QStringLiteral("web");
}

PlatformIcon::PlatformIcon(const QString& source, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSource(source);
}

void PlatformIcon::setSource(const QString& source)
{
    m_source = source;
    // The spoken name comes from the key, so aliases are announced alike.
    setAccessibleName(ReviewQueue::sourceName(key()));
    update();
}

QSize PlatformIcon::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return { side, side };
}

void PlatformIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min<qreal>(m_size, std::min(width(), height()));
    QRectF frame(0, 0, side, side);
    frame.moveCenter(QRectF(rect()).center());
    // Built anew at each paint, so it takes the palette's present text colour.
    const QIcon picture = Icons::icon(QStringLiteral("logo-") + key(), palette().color(QPalette::WindowText));
    // Grows to whole pixels: a side of 15 centred in 20 spans 2.5 to 17.5 and is drawn from 2 to
    // 18.
    picture.paint(&painter, frame.toAlignedRect());
}

} // namespace corvane
