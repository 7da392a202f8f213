/*
 * Grabs a widget in both looks and measures how well its marks stand out. A screenshot switches
 * the shared theme to light and then to dark, lets the widget catch up before each grab, restores
 * the theme and writes two PNG files. The measuring functions work on any such image: the
 * commonest colour of an area counts as its background, and every pixel is compared with it.
 */
#include "Screenshots.h"

#include "Views/Theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QTest>
#include <QWidget>
#include <cmath>

namespace corvane::test {

QString screenshotFolder()
{
    QString folder = qEnvironmentVariable("CORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        folder = QStringLiteral(CORVANE_DEFAULT_SCREENSHOTS);
    QDir().mkpath(folder);
    return folder;
}

// The order of the colours doesn't matter, as the lighter one is always divided by the darker.
// White on black gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& color) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The area must lie inside the image, and its bottom and right edges are included. An empty area
// yields black; between equally common colours the hash order decides.
QColor commonest(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb found = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            std::tie(found, most) = std::pair(it.key(), it.value());
    return QColor(found);
}

double strongestContrast(const QImage& image, const QRect& area)
{
    const QColor background = commonest(image, area);
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrast(QColor(image.pixel(x, y)), background));
    return strongest;
}

namespace {

QImage grabIn(QWidget& widget, Theme& theme, Theme::Appearance appearance)
{
    theme.setAppearance(appearance);
    // Palette changes and the layout passes they cause arrive as posted events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return widget.grab().toImage();
}

} // namespace

Screenshots screenshot(QWidget& widget, const QString& name, Theme& theme)
{
    const Theme::Appearance before = theme.appearance();
    if (!widget.isVisible())
        widget.show();
    (void)QTest::qWaitForWindowExposed(&widget);

    Screenshots shots;
    shots.light = grabIn(widget, theme, Theme::Appearance::light);
    shots.dark = grabIn(widget, theme, Theme::Appearance::dark);
    theme.setAppearance(before);

    const QDir folder(screenshotFolder());
    shots.lightFile = folder.filePath(name + QStringLiteral("-light.png"));
    shots.darkFile = folder.filePath(name + QStringLiteral("-dark.png"));
    // If the light file can't be written, the dark one is not tried.
    shots.saved = shots.light.save(shots.lightFile) && shots.dark.save(shots.darkFile);
    return shots;
}

} // namespace corvane::test
