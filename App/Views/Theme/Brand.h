#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

namespace corvane {

// The two looks of the application. Which one is in force is Theme's decision.
enum class Scheme { light, dark };

// The application's palette of named colours. Each colour has a light and a dark value and answers
// for the look in force, so a screen that asks at paint time always draws in the current look.
namespace Brand {

enum class Color {
    ink,
    accent,
    controlTint,
    primaryBg,
    primaryFg,
    selected,
    selectedBg,
    bg,
    surface,
    surface2,
    border,
    borderLoud,
    text,
    muted,
    faint,
    warn,
    warnBg,
    bad,
    badBg,
};
inline constexpr int colorCount = 19;

// One colour that follows the look: 0xRRGGBB values and an opacity for each look.
struct DynamicColor {
    quint32 light;
    quint32 dark;
    double lightAlpha = 1;
    double darkAlpha = 1;

    QColor resolve(Scheme scheme) const;
};

QColor color(Color name, Scheme scheme);
QString name(Color color);

// The look in force. Only Theme changes it.
Scheme scheme();
void setScheme(Scheme scheme);

QColor ink();
QColor accent();
QColor controlTint();
QColor primaryBg();
QColor primaryFg();
QColor selected();
QColor selectedBg();
QColor bg();
QColor surface();
QColor surface2();
QColor border();
QColor borderLoud();
QColor text();
QColor muted();
QColor faint();
QColor warn();
QColor warnBg();
QColor bad();
QColor badBg();

// The whole application palette (Fusion style) for a look.
QPalette palette(Scheme scheme);

// Makes the font files among the application's resources available to the process: the *.woff2
// files at the top level first, then those in "Fonts". A file that does not load is skipped.
void registerFonts();
// The same over another resource or file-system folder; returns the files it tried, in order.
QStringList registerFonts(const QString& root);

} // namespace Brand

} // namespace corvane
