#include "Views/Theme/Icons.h"

#include "Views/Theme/PaintedIconEngine.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace corvane::Icons {

namespace {

// Symbols from the icon set, then the application's own images.
const QStringList folders{ QStringLiteral(":/icons"), QStringLiteral(":/images") };

QString fileOf(const QString& symbol)
{
    for (const QString& folder : folders) {
        const QString file = folder + u'/' + symbol + QStringLiteral(".svg");
        if (QFile::exists(file))
            return file;
    }
    return {};
}

// The icons draw everything in "currentColor"; the colour is put in its place, and its opacity
// is applied when painting.
QByteArray tinted(const QString& file, const QColor& color)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = source.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return svg;
}

constexpr qreal disabledOpacity = 0.4;

class TintedSvgEngine : public PaintedIconEngine {
public:
    TintedSvgEngine(QByteArray svg, qreal opacity)
        : m_svg(std::move(svg))
        , m_opacity(opacity)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Keep the picture square and centred in whatever rectangle it is given.
        const int side = std::min(rect.width(), rect.height());
        QRect square(0, 0, side, side);
        square.moveCenter(rect.center());
        QSvgRenderer renderer(m_svg);
        const qreal opacity = m_opacity * (mode == QIcon::Disabled ? disabledOpacity : 1);
        if (opacity >= 1) {
            renderer.render(painter, square);
            return;
        }
        // Drawn opaque first and faded as a whole, so strokes that cross do not show darker joints.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1;
        QImage opaque(square.size() * scale, QImage::Format_ARGB32_Premultiplied);
        opaque.fill(Qt::transparent);
        {
            QPainter inner(&opaque);
            inner.setRenderHint(QPainter::Antialiasing);
            renderer.render(&inner);
        }
        opaque.setDevicePixelRatio(scale);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity);
        painter->drawImage(square, opaque);
        painter->restore();
    }

    QIconEngine* clone() const override { return new TintedSvgEngine(m_svg, m_opacity); }
    bool isNull() override { return m_svg.isEmpty(); }

private:
    QByteArray m_svg;
    qreal m_opacity;
};

} // namespace

QIcon icon(const QString& symbol, const QColor& color)
{
    const QString file = fileOf(symbol);
    if (file.isEmpty())
        return {};
    return QIcon(new TintedSvgEngine(tinted(file, color), color.alphaF()));
}

QPixmap pixmap(const QString& symbol, const QColor& color, const QSize& size, qreal scale)
{
    const QIcon drawn = icon(symbol, color);
    if (drawn.isNull())
        return {};
    return drawn.pixmap(size, scale);
}

bool exists(const QString& symbol)
{
    return !fileOf(symbol).isEmpty();
}

QStringList symbols()
{
    QStringList names;
    for (const QString& folder : folders) {
        for (const QString& file : QDir(folder).entryList({ QStringLiteral("*.svg") }, QDir::Files)) {
            names.append(file.chopped(4));
        }
    }
    names.sort();
    return names;
}

} // namespace corvane::Icons
