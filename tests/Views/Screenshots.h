#pragma once

#include <QImage>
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

// Shows `widget` as a window, then grabs it once in the light look and once in the dark one, and
// writes <folder>/<name>-light.png and <name>-dark.png. The theme's appearance is put back after.
Screenshots screenshot(QWidget& widget, const QString& name, Theme& theme);

} // namespace corvane::test
