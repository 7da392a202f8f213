// Draws the application's icon for the desktop from the same mark the application paints: one
// SVG for any size and PNGs at the sizes launchers and panels ask the icon theme for.
#include "Views/Theme/LogoMark.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

using namespace corvane;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: corvane-app-icon OUTPUT-FOLDER SIZE...\n", stderr);
        return 2;
    }
    const QDir out(arguments[1]);
    if (!out.mkpath(QStringLiteral("scalable/apps"))) {
        std::fprintf(stderr, "corvane-app-icon: cannot create %s\n", qUtf8Printable(out.path()));
        return 1;
    }

    // The SVG is drawn on the mark's own grid of 32 units.
    QSvgGenerator svg;
    svg.setFileName(out.filePath(QStringLiteral("scalable/apps/corvane.svg")));
    svg.setSize(QSize(32, 32));
    svg.setViewBox(QRect(0, 0, 32, 32));
    svg.setTitle(QStringLiteral("Corvane"));
    {
        QPainter painter(&svg);
        LogoMark::paint(painter, 32);
    }

    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const int side = arguments[i].toInt();
        if (side <= 0) {
            std::fprintf(stderr, "corvane-app-icon: not a size: %s\n", qUtf8Printable(arguments[i]));
            return 2;
        }
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            LogoMark::paint(painter, side);
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        if (!out.mkpath(folder) || !image.save(out.filePath(folder + QStringLiteral("/corvane.png")))) {
            std::fprintf(stderr, "corvane-app-icon: cannot write the %d px icon\n", side);
            return 1;
        }
    }
    return 0;
}
