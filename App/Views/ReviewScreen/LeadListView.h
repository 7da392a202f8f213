#pragma once

#include <QListView>

namespace corvane {

// The review screen's lead list: the arrow keys step over headings and notes from one lead to the
// next, and the rows take the whole width.
class LeadListView : public QListView {
    Q_OBJECT
public:
    explicit LeadListView(QWidget* parent = nullptr);

    // Typing never jumps to a row: letters are the review screen's keys.
    void keyboardSearch(const QString& search) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace corvane
