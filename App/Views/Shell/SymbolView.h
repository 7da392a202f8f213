#pragma once

#include "Shell/Tone.h"

#include <QWidget>

namespace corvane {

// One symbol icon, drawn square at its size in a colour worked out at paint time, so it follows
// the look without further work.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, ColorSource color, qreal size, QWidget* parent = nullptr);
    SymbolView(const QString& symbol, Brand::Color color, qreal size, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setColor(ColorSource color);
    QColor color() const { return m_color(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ColorSource m_color;
    qreal m_size;
};

} // namespace corvane
