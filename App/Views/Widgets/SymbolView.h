#pragma once

#include "Views/Theme/Tint.h"

#include <QWidget>

namespace corvane {

// One symbol ("checkmark.circle.fill", "clock") drawn square at a size, in a colour that follows
// the look.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, qreal size, Tint tint, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    Tint tint() const { return m_tint; }
    void setTint(Tint tint);
    QColor color() const { return m_tint(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_size;
    Tint m_tint;
};

} // namespace corvane
