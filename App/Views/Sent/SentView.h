#pragma once

#include "Views/Widgets/ScreenshotSheet.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QDialog;
class QMenu;
class QStackedWidget;
class QTableView;

namespace corvane {

struct AppServices;
class EmptyState;
class PostingState;
class PreferencesState;
class ReviewQuery;
class ReviewState;
class ScreenHeader;
class SentTableModel;
struct SentRow;

// The Sent screen: every reply that went out, one row each, from the send log and from the
// leads the web service reports as sent. From a row the user opens the post and looks at the
// proof screenshot. It writes nothing to the model.
class SentView : public QWidget {
    Q_OBJECT
public:
    explicit SentView(ReviewState& review, PostingState& posting, PreferencesState& preferences,
        const AppServices& services, const ReviewQuery& reviewQuery, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    bool showsEmptyState() const;
    SentTableModel& table() const { return *m_table; }
    QTableView* tableView() const { return m_view; }

    // The context menu for the given rows of the table (their indexes in the current order):
    // built for the first of them; empty when none is given.
    QMenu* contextMenu(const QList<int>& rows);
    // The table's primary action on the selection (a double-click).
    void openSelection();
    // The proof sheet up, or none, and showing it for a file.
    ScreenshotSheet* proofSheet() const { return m_proof; }
    void showProof(const QString& path);

    // The action column's two hot spots in a row's cell: the proof button (when shown) and Open.
    static QRect proofRect(const QRect& cell);
    static QRect openRect(const QRect& cell, bool withProof);
    static bool proofShown(const SentRow& row);

private:
    void refresh();
    void fitWhereColumn();
    void openRow(int row);
    void contextMenuAt(const QPoint& position);

    ReviewState& m_review;
    const AppServices& m_services;
    const ReviewQuery& m_reviewQuery;
    ScreenHeader* m_header;
    QStackedWidget* m_stack;
    EmptyState* m_empty;
    QTableView* m_view;
    SentTableModel* m_table;
    QPointer<ScreenshotSheet> m_proof;
};

} // namespace corvane
