#pragma once

#include "Views/Widgets/PlainText.h"

#include <QToolButton>

namespace corvane {

// A button of a screen's title bar: a symbol and a title side by side, no frame until pointed
// at, both in a colour that follows the look.
class ToolbarButton : public QToolButton {
    Q_OBJECT
public:
    ToolbarButton(const QString& symbol, const QString& title, Tint tint = Tints::text, QWidget* parent = nullptr);

    Tint tint() const { return m_tint; }
    void setTint(Tint tint);
    QColor color() const { return m_tint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTint();

    QString m_symbol;
    Tint m_tint;
    std::optional<Scheme> m_scheme;
};

} // namespace corvane
