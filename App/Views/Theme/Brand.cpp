#include "Views/Theme/Brand.h"

#include <QDir>
#include <QFontDatabase>
#include <array>
#include <atomic>

namespace corvane::Brand {

namespace {

struct Entry {
    Color color;
    const char16_t* name;
    DynamicColor value;
};

// Light and dark values of every colour. Only four colours are see-through, and only in the dark.
constexpr std::array<Entry, colorCount> colors = { {
    { Color::ink, u"ink", { 0x111111, 0x111111 } },
    { Color::accent, u"accent", { 0x4F7300, 0xD5FF00 } },
    { Color::controlTint, u"controlTint", { 0x4F7300, 0x6B9A00 } },
    { Color::primaryBg, u"primaryBg", { 0x111111, 0xD5FF00 } },
    { Color::primaryFg, u"primaryFg", { 0xFFFFFF, 0x141A00 } },
    { Color::selected, u"selected", { 0x6B9A00, 0xD5FF00, 1, 0.55 } },
    { Color::selectedBg, u"selectedBg", { 0xF2F7E6, 0xD5FF00, 1, 0.07 } },
    { Color::bg, u"bg", { 0xF7F7F4, 0x0F0F0E } },
    { Color::surface, u"surface", { 0xFFFFFF, 0x1B1B19 } },
    { Color::surface2, u"surface2", { 0xF3F3EE, 0x242421 } },
    { Color::border, u"border", { 0xE3E3DC, 0x2D2D2A } },
    { Color::borderLoud, u"borderLoud", { 0xCDCDC4, 0x3C3C38 } },
    { Color::text, u"text", { 0x191917, 0xF4F4F0 } },
    { Color::muted, u"muted", { 0x5F5F57, 0xA8A89F } },
    { Color::faint, u"faint", { 0x85857C, 0x7C7C74 } },
    { Color::warn, u"warn", { 0x7A5200, 0xF2C14E } },
    { Color::warnBg, u"warnBg", { 0xFFF0C9, 0xF2C14E, 1, 0.15 } },
    { Color::bad, u"bad", { 0xB42318, 0xFF8A7A } },
    { Color::badBg, u"badBg", { 0xFFE4DF, 0xFF6B57, 1, 0.16 } },
} };

const Entry& entry(Color color)
{
    return colors[static_cast<size_t>(color)];
}

// Read at paint time from any thread that paints; written on the main thread by Theme.
std::atomic<Scheme> current{ Scheme::light };

} // namespace

QColor DynamicColor::resolve(Scheme scheme) const
{
    const bool dark = scheme == Scheme::dark;
    const quint32 rgb = dark ? this->dark : light;
    QColor color(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    color.setAlphaF(float(dark ? darkAlpha : lightAlpha));
    return color;
}

QColor color(Color name, Scheme scheme)
{
    return entry(name).value.resolve(scheme);
}

QString name(Color color)
{
    return QString::fromUtf16(entry(color).name);
}

Scheme scheme()
{
    return current.load(std::memory_order_relaxed);
}

void setScheme(Scheme scheme)
{
    current.store(scheme, std::memory_order_relaxed);
}

QColor ink()
{
    return color(Color::ink, scheme());
}
QColor accent()
{
    return color(Color::accent, scheme());
}
QColor controlTint()
{
    return color(Color::controlTint, scheme());
}
QColor primaryBg()
{
    return color(Color::primaryBg, scheme());
}
QColor primaryFg()
{
    return color(Color::primaryFg, scheme());
}
QColor selected()
{
    return color(Color::selected, scheme());
}
QColor selectedBg()
{
    return color(Color::selectedBg, scheme());
}
QColor bg()
{
    return color(Color::bg, scheme());
}
QColor surface()
{
    return color(Color::surface, scheme());
}
QColor surface2()
{
    return color(Color::surface2, scheme());
}
QColor border()
{
    return color(Color::border, scheme());
}
QColor borderLoud()
{
    return color(Color::borderLoud, scheme());
}
QColor text()
{
    return color(Color::text, scheme());
}
QColor muted()
{
    return color(Color::muted, scheme());
}
QColor faint()
{
    return color(Color::faint, scheme());
}
QColor warn()
{
    return color(Color::warn, scheme());
}
QColor warnBg()
{
    return color(Color::warnBg, scheme());
}
QColor bad()
{
    return color(Color::bad, scheme());
}
QColor badBg()
{
    return color(Color::badBg, scheme());
}

QPalette palette(Scheme scheme)
{
    const auto c = [scheme](Color name) { return color(name, scheme); };
    const bool dark = scheme == Scheme::dark;

    QPalette p;
    p.setColor(QPalette::Window, c(Color::bg));
    p.setColor(QPalette::WindowText, c(Color::text));
    p.setColor(QPalette::Base, c(Color::surface));
    p.setColor(QPalette::AlternateBase, c(Color::surface2));
    p.setColor(QPalette::Text, c(Color::text));
    // A prompt in an empty field reads as the faint text it is, in either look.
    p.setColor(QPalette::PlaceholderText, c(Color::faint));
    p.setColor(QPalette::Button, dark ? c(Color::surface2) : c(Color::surface));
    p.setColor(QPalette::ButtonText, c(Color::text));
    p.setColor(QPalette::BrightText, c(Color::bad));
    p.setColor(QPalette::ToolTipBase, c(Color::surface));
    p.setColor(QPalette::ToolTipText, c(Color::text));
    // Selections carry the controls' tint, as a chosen row or a checked box does, with what stands
    // on them in the colour that stands on a filled button: white reads too faintly on the dark
    // look's brighter tint.
    p.setColor(QPalette::Highlight, c(Color::controlTint));
    p.setColor(QPalette::HighlightedText, c(Color::primaryFg));
    p.setColor(QPalette::Link, c(Color::accent));
    p.setColor(QPalette::LinkVisited, c(Color::accent));
    // Fusion draws bevels and frames from these; the hairline and loud borders keep them quiet.
    p.setColor(QPalette::Light, dark ? c(Color::borderLoud) : c(Color::surface));
    p.setColor(QPalette::Midlight, c(Color::border));
    p.setColor(QPalette::Mid, c(Color::borderLoud));
    p.setColor(QPalette::Dark, c(Color::borderLoud));
    p.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : c(Color::faint));

    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
        p.setColor(QPalette::Disabled, role, c(Color::faint));
    }
    p.setColor(QPalette::Disabled, QPalette::Button, c(Color::surface2));
    p.setColor(QPalette::Disabled, QPalette::Base, c(Color::surface2));
    p.setColor(QPalette::Disabled, QPalette::Highlight, c(Color::faint));
    return p;
}

void registerFonts()
{
    registerFonts(QStringLiteral(":/"));
}

QStringList registerFonts(const QString& root)
{
    const QStringList filter{ QStringLiteral("*.woff2") };
    QStringList files;
    for (const QString& folder : { root, QDir(root).filePath(QStringLiteral("Fonts")) }) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(filter, QDir::Files, QDir::Name)) {
            files.append(dir.filePath(file));
        }
    }
    // A duplicate or damaged file only costs its own fonts; the rest still load, and the
    // application falls back to the desktop's fonts for anything missing.
    for (const QString& file : files) {
        QFontDatabase::addApplicationFont(file);
    }
    return files;
}

} // namespace corvane::Brand
