#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

namespace corvane {
class Theme;
}

namespace corvane::test {

// Where screenshots are written: the folder named by CORVANE_SCREENSHOTS, else "screenshots" in the
// build folder. Created when missing.
QString screenshotFolder();

struct Screenshots {
    QImage light;
    QImage dark;
    QString lightFile;
    QString darkFile;
    // Both files were written.
    bool saved = false;
};

// How far apart two colours read, as a ratio of their relative luminances (1 to 21): text wants
// at least 4.5, large marks and prompts at least 3.
double contrast(const QColor& a, const QColor& b);
// The colour most of the pixels of `area` have: what the area's marks are drawn on.
QColor commonest(const QImage& image, const QRect& area);
// The strongest contrast a pixel of `area` makes with the area's background, the colour most of
// its pixels have: what text or a mark drawn there reads at.
double strongestContrast(const QImage& image, const QRect& area);

// Shows `widget` as a window, then grabs it once in the light look and once in the dark one, and
// writes <folder>/<name>-light.png and <name>-dark.png. The theme's appearance is put back after.
Screenshots screenshot(QWidget& widget, const QString& name, Theme& theme);

} // namespace corvane::test
