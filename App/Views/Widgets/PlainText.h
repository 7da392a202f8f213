#pragma once

#include "Views/Theme/Brand.h"
#include "Views/Theme/Tint.h"

#include <QColor>
#include <QLabel>
#include <optional>

namespace corvane {

// A label for any text, whoever wrote it: always shown as plain text, never as markup, in a
// colour that follows the look. With an elide mode it stays on one line and cuts what does not
// fit; with a line limit it wraps onto at most that many lines.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    TextLabel(const QString& text, const QFont& font, Tint tint = Tints::text, QWidget* parent = nullptr);

    Tint tint() const { return m_tint; }
    void setTint(Tint tint);
    QColor color() const { return m_tint(); }

    // One line, cut at the end (or where the mode says) when too narrow.
    void setElide(Qt::TextElideMode mode);
    // Wraps onto at most `lines` lines; 0 for no limit.
    void setMaxLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTint();
    int limitHeight(int height) const;

    Tint m_tint;
    // The look the colour was taken in; a label drawn in another look takes it again.
    std::optional<Scheme> m_scheme;
    Qt::TextElideMode m_elide = Qt::ElideNone;
    int m_maxLines = 0;
};

// A tool tip that shows `text` literally: text that could pass for markup is escaped first.
QString plainToolTip(const QString& text);
// A title for a button or menu item that shows every "&" instead of taking it as a shortcut mark.
QString mnemonicSafe(const QString& text);

} // namespace corvane
