#pragma once

#include "Views/Widgets/Panel.h"

class QAbstractButton;
class QHBoxLayout;

namespace corvane {

class TextLabel;

// A note above the review list (automatic posting was turned off; a run was cut short): a
// symbol, the note's text, and its buttons at the end, on a light wash.
class ReviewNote : public Panel {
    Q_OBJECT
public:
    ReviewNote(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    // Adds a button at the end of the row; prominent ones are drawn in the primary style.
    QAbstractButton* addButton(const QString& title, bool prominent);
    QString text() const;
    QStringList buttonTitles() const;

private:
    TextLabel* m_text;
    QHBoxLayout* m_layout;
};

} // namespace corvane
