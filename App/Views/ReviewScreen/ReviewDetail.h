#pragma once

#include "API/Lead.h"
#include "Views/ScreenParts.h"
#include "Views/Sheets/QuestionSheet.h"

#include <QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class LinkButton;
class PlatformIcon;
class Panel;
class ReviewActionBar;
class Spinner;
class TextLabel;

// Everything about the lead the review list has selected: where and when it was found, its
// place in the list with a pager, the thread's title and question, a link to the post, the
// drafted reply (read only, or in an editor while the user edits it), what stands in the way of
// posting it, and the decisions about it. It owns only the text being typed and the flags of the
// save or rewrite it started; a new lead gets a new pane, so those start afresh.
class ReviewDetail : public QScrollArea {
    Q_OBJECT
public:
    ReviewDetail(const ScreenParts& parts, const Lead& lead, QStringList order, std::function<void()> onDone,
        QWidget* parent = nullptr);
    ~ReviewDetail() override;

    const Lead& lead() const { return m_lead; }
    const QStringList& order() const { return m_order; }
    // The same lead as the model has it now, the list's order, what follows once the user is
    // done with the lead as the list stands now, and the replies ready to send.
    void refresh(const Lead& lead, QStringList order, std::function<void()> onDone, int sendable);
    // Another lead: the pane starts afresh as a new one would (no draft, no flags, no question
    // open); a save or rewrite still running for the lead before leaves it alone. Cheaper than a
    // new pane when the selection moves through a long list.
    void showAfresh(const Lead& lead, QStringList order, std::function<void()> onDone, int sendable);

    // "Reddit · r/smallbusiness · u/someone · 5 min ago".
    static QString meta(const AppServices& services, const Lead& lead);
    // The rule messages in order, for the lead's saved reply.
    static QStringList ruleMessages(const ReviewQuery& reviewQuery, const Lead& lead);

    // Actions of the bar and the menu.
    void save(bool approve);
    void askRewrite();
    void done();

    QString draft() const;
    bool saving() const { return m_saving; }
    bool rewriting() const { return m_rewriting; }
    bool draftEmpty() const;
    // The lead is on X and the text in the editor weighs more than 280.
    bool draftTooLongForX() const;

    // Parts, for the screen's tests.
    QString metaText() const;
    QString positionText() const;
    QAbstractButton* previousButton() const;
    QAbstractButton* nextButton() const;
    QMenu* moreMenu() const { return m_more; }
    QString titleText() const;
    // The quote as shown, or nothing when there is no quote block.
    std::optional<QString> quoteText() const;
    LinkButton* openPostLink() const { return m_openPost; }
    // The reply as shown read only, or nothing while the editor is open.
    std::optional<QString> replyText() const;
    QPlainTextEdit* editor() const { return m_editor; }
    // The X counter, or nothing when the lead is not on X or the editor is closed.
    std::optional<QString> counterText() const;
    QColor counterColor() const;
    QStringList shownRuleMessages() const;
    ReviewActionBar* actionBar() const { return m_actionBar; }
    // The rewrite question while it is asked.
    QuestionSheet* rewriteQuestion() const { return m_question; }
    Spinner* rewriteSpinner() const { return m_spinner; }

private:
    void build();
    void showLead();
    void showEditing();
    void showRules();
    void showCounter();
    // The editor has just opened for this lead: its reply goes in and the typing follows.
    void openEditor();
    void buildMoreMenu();
    void setSaving(bool saving);
    void setRewriting(bool rewriting);
    void startRewrite();
    bool isX() const;

    QCoro::Task<void> runSave(Lead lead, QString draft, bool approve, std::function<void()> onDone);
    QCoro::Task<void> runRewrite(Lead lead);

    ScreenParts m_parts;
    Lead m_lead;
    QStringList m_order;
    std::function<void()> m_onDone;
    int m_sendable = 0;
    // Raised for every lead the pane shows; a task started for an earlier one ends quietly.
    quint64 m_generation = 0;
    bool m_saving = false;
    bool m_rewriting = false;
    // The editing id last seen: the draft is loaded when it turns to this lead.
    std::optional<QString> m_seenEditing;

    PlatformIcon* m_icon = nullptr;
    TextLabel* m_meta = nullptr;
    TextLabel* m_position = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_moreButton = nullptr;
    QMenu* m_more = nullptr;
    TextLabel* m_title = nullptr;
    QWidget* m_quoteBlock = nullptr;
    TextLabel* m_quote = nullptr;
    LinkButton* m_openPost = nullptr;
    QWidget* m_editorColumn = nullptr;
    // QFrame has a Panel of its own.
    corvane::Panel* m_reply = nullptr;
    TextLabel* m_replyLabel = nullptr;
    Spinner* m_spinner = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    TextLabel* m_counter = nullptr;
    QVBoxLayout* m_rules = nullptr;
    ReviewActionBar* m_actionBar = nullptr;
    QPointer<QuestionSheet> m_question;
};

} // namespace corvane
