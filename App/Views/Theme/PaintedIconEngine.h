#pragma once

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace corvane {

// An icon whose every picture is drawn by `paint`, at the size asked for when it is asked for.
class PaintedIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }

    // `size` is in device pixels already; the scale only labels the result.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

protected:
    // Square sizes, for an engine's `availableSizes`: the ones a window system or tray asks for.
    static QList<QSize> squares(std::initializer_list<int> sides)
    {
        QList<QSize> sizes;
        for (const int side : sides)
            sizes.append(QSize(side, side));
        return sizes;
    }
};

} // namespace corvane
