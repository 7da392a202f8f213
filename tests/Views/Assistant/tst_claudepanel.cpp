// The Claude panel, a real widget offscreen over a model on the fake web service.
#include "Core/FileBox.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ClaudeMessage.h"
#include "Model/SettingsController.h"
#include "ModelRig.h"
#include "Screenshots.h"
#include "Views/Claude/ClaudePanel.h"
#include "Views/Claude/ClaudeTexts.h"
#include "Views/Settings/ClaudeSettings.h"
#include "Views/Theme/Theme.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The assistant connection as the panel reaches it: whether Claude Code was found, and the
// prompts it was opened with.
class RecordingAssistant : public FakeAssistant {
public:
    // The answer every opening gets. False makes the panel warn; which warning it shows then turns
    // on the posting fake's `installed`.
    bool found = true;
    QList<std::optional<QString>> prompts;
    bool openClaudeCode(const std::optional<QString>& prompt) override
    {
        // Noted before the answer is given, so a failed opening leaves its prompt in the list too.
        prompts.append(prompt);
        return found;
    }
};

// The id is made from the text, so two messages with the same text would share one. `read` tells
// whether Claude has read the message; whether the user has seen it is counted apart from this.
ClaudeMessage message(const QString& from, const QString& text, bool read, const QDateTime& at)
{
    return ClaudeMessage{ QStringLiteral("ID-") + text, from, text, at, read };
}

Theme& theme()
{
    // Made at the first call and owned by the application, so it needs a running QApplication and
    // is deleted with it, not after it during static destruction.
    static Theme* shared = new Theme(nullptr, qApp);
    return *shared;
}

// A model on fakes and one panel over it. Members are destroyed in reverse order, so the panel,
// declared last, goes before the model whose parts it was given; keep it last.
struct PanelRig {
    ModelRig rig;
    std::shared_ptr<RecordingAssistant> assistant = std::make_shared<RecordingAssistant>();
    std::unique_ptr<ClaudePanel> panel;

    explicit PanelRig(const QList<ClaudeMessage>& messages = {})
    {
        // The order matters: the recording assistant goes into the services before the model is
        // made, and the messages into the box before the panel is built, so the panel starts with
        // a conversation already there.
        rig.services.assistant = assistant;
        rig.make();
        rig->claudeBox().update([&](QList<ClaudeMessage>& list) { list = messages; });
        panel = std::make_unique<ClaudePanel>(
            rig.model().notices(), rig.model().services(), rig.model().settingsController());
        panel->resize(320, 600);
    }
    void show()
    {
        panel->show();
        // A failed QVERIFY leaves this helper only: the failure is recorded, but the calling test
        // runs on.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QCoreApplication::processEvents();
    }
    QStringList texts() const
    {
        // One string for each row, its text and its caption joined as "On it. | just now", so a
        // single comparison covers wording, captions and order.
        QStringList list;
        for (const auto& row : panel->rows())
            list.append(row.first + QStringLiteral(" | ") + row.second);
        return list;
    }
};

} // namespace

// Each test builds a PanelRig of its own, so messages, notices and recorded prompts never carry
// over; only the home and the theme are shared.
class TestClaudePanel : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase()
    {
        home = std::make_unique<TestHome>();
        theme();
    }

    void connection()
    {
        PanelRig p;
        QCOMPARE(p.panel->statusText(), QStringLiteral("not connected yet"));
        QVERIFY(!p.panel->connectedShown());
        // A call three days old still counts as connected: the status asks for a recorded call,
        // not a recent one.
        p.rig->notices().setLastClaudeCall(ClaudeCall{ QStringLiteral("status"), p.rig.clock->now().addDays(-3) });
        QCOMPARE(p.panel->statusText(), QStringLiteral("connected"));
        QVERIFY(p.panel->connectedShown());
    }

    void conversation()
    {
        PanelRig p;
        QVERIFY(p.panel->hintShown());
        // The blanks and the line break around the text are dropped on sending, as the row
        // compared below shows.
        p.rig->settingsController().sendToClaude(QStringLiteral("  Please send what I approved\n"));
        QVERIFY(!p.panel->hintShown());
        p.rig->settingsController().postFromClaude(QStringLiteral("On it."));
        // Nothing has taken the message to Claude while Claude has not been in touch.
        QCOMPARE(p.texts(),
            QStringList({ QStringLiteral("Please send what I approved | waiting for Claude"),
                QStringLiteral("On it. | just now") }));
        // Only the notice changes here, not the message, yet its caption goes from "waiting for
        // Claude" to "sent": captions follow the last call as well as the message.
        p.rig->notices().setLastClaudeCall(ClaudeCall{ QStringLiteral("status"), p.rig.clock->now() });
        QCOMPARE(p.texts().first(), QStringLiteral("Please send what I approved | sent"));
        // Claude fetched the user's message: its caption says so.
        p.rig->settingsController().takeUnreadForClaude();
        QCOMPARE(p.texts().first(), QStringLiteral("Please send what I approved | read by Claude"));
    }

    void sending_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("stored");
        QTest::newRow("text") << QStringLiteral("Hello") << true << 1;
        // This row and the next show two different rules. The button ignores spaces and tabs but
        // counts line breaks as text, so "\n\n" enables it; sending drops both kinds, so neither
        // draft is stored.
        QTest::newRow("blanks and tabs") << QStringLiteral("  \t ") << false << 0;
        QTest::newRow("line breaks only") << QStringLiteral("\n\n") << true << 0;
    }

    void sending()
    {
        QFETCH(QString, draft);
        QFETCH(bool, enabled);
        QFETCH(int, stored);
        PanelRig p;
        p.show();
        p.panel->field()->setPlainText(draft);
        QCOMPARE(p.panel->sendButton()->isEnabled(), enabled);
        // Return sends whatever the button says, and the field empties either way.
        p.panel->field()->setFocus();
        QTest::keyClick(p.panel->field(), Qt::Key_Return);
        QCOMPARE(p.panel->field()->toPlainText(), QString());
        QCOMPARE(p.rig->claudeBox().value().size(), stored);
        // The version starts at 0 and goes up with a stored message, so a draft that came to
        // nothing must leave it at 0.
        QCOMPARE(p.rig->notices().messagesVersion(), stored);
    }

    void openInClaudeCode()
    {
        const QDateTime at = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC);
        // The one unread message sits between two read ones, so a panel that simply took the first
        // or the last would hand over the wrong prompt.
        PanelRig p({ message(QStringLiteral("you"), QStringLiteral("old"), true, at),
            message(QStringLiteral("you"), QStringLiteral("middle"), false, at),
            message(QStringLiteral("claude"), QStringLiteral("newest"), true, at) });
        p.show();
        // Two separate switches: `found` makes the opening fail, and `installed` decides whether
        // the warning speaks of setting Claude Code up or of a missing terminal.
        p.assistant->found = false;
        p.rig.posting->installed = false;
        p.panel->openButton()->click();
        QCOMPARE(p.assistant->prompts, QList<std::optional<QString>>({ QStringLiteral("middle") }));
        QVERIFY(p.panel->warningShown());
        // The warning sends the user to the button that sets Claude Code up on the Claude page.
        const ClaudeSettings page(
            p.rig->preferences(), p.rig->posting(), p.rig->notices(), p.rig->services(), p.rig->settingsController());
        // The button's name is read from the real settings page, so renaming it there without
        // changing the warning fails here.
        QVERIFY2(p.panel->warningText().endsWith(QStringLiteral(",\nor press ") + page.openButton()->text()
                     + QStringLiteral(" in Settings › Claude.")),
            qPrintable(p.panel->warningText()));
        // Claude Code there, but no terminal to open it in: that is said, not that it is missing.
        p.rig.posting->installed = true;
        p.panel->openButton()->click();
        QCOMPARE(
            p.panel->warningText(), QStringLiteral("Couldn't open Claude Code: no terminal program could be started."));
        p.rig.posting->installed = false;
        // The chosen message stays unread until Claude fetches it.
        QVERIFY(!p.rig->claudeBox().value()[1].readByClaude);

        p.assistant->found = true;
        // Fetching marks "middle" as read. With nothing left unread, the next click falls back to
        // the default prompt, and its success takes the warning away.
        p.rig->settingsController().takeUnreadForClaude();
        p.panel->openButton()->click();
        QCOMPARE(p.assistant->prompts.last(), std::optional<QString>(ClaudeTexts::defaultPrompt()));
        QVERIFY(!p.panel->warningShown());
        QVERIFY(p.rig.waitForEvent(QStringLiteral("claude_code_opened"), 2));
    }

    // Shown: the panel marks Claude's messages seen; a long conversation opens at its beginning and
    // follows the newest message as it comes.
    void seenAndScrolled()
    {
        QList<ClaudeMessage> many;
        const QDateTime at = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC);
        // Odd numbers come from Claude, so 15 of the 30 messages are his. All are marked read by
        // Claude, yet those 15 count as unseen by the user until the panel is shown.
        for (int i = 0; i < 30; ++i)
            many.append(message(i % 2 ? QStringLiteral("claude") : QStringLiteral("you"),
                QStringLiteral("Message number %1 with a few words to wrap").arg(i), true, at));
        PanelRig p(many);
        QCOMPARE(p.rig->settingsController().unreadFromClaude(), 15);
        p.show();
        QCOMPARE(p.rig->settingsController().unreadFromClaude(), 0);
        QScrollBar* bar = p.panel->scrollArea()->verticalScrollBar();
        // The range stays 0 until the rows are laid out, and a value of 0 would then prove nothing
        // about where the conversation opens.
        QVERIFY(QTest::qWaitFor([bar] { return bar->maximum() > 0; }));
        QCOMPARE(bar->value(), 0);

        // The rig shows the widget directly, so the model is told separately that the panel is
        // open; the toast check below relies on it.
        p.rig->navigation().setShowClaudePanel(true);
        p.rig->settingsController().postFromClaude(QStringLiteral("Posted two replies."));
        // Both ends are read afresh at each try, because the new row raises the maximum while the
        // bar is catching up.
        QVERIFY(QTest::qWaitFor([bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
        // No toast while the panel is open.
        QCOMPARE(p.rig->notices().toast(), std::nullopt);
    }

    void hidingForgets()
    {
        PanelRig p;
        p.show();
        p.assistant->found = false;
        p.panel->field()->setPlainText(QStringLiteral("half a thought"));
        p.panel->openButton()->click();
        QVERIFY(p.panel->warningShown());
        // Hiding alone must drop both the draft and the warning; nothing else touches them before
        // the panel returns.
        p.panel->hide();
        p.panel->show();
        QCOMPARE(p.panel->field()->toPlainText(), QString());
        QVERIFY(!p.panel->warningShown());
    }

    void screenshots()
    {
        const QDateTime at = QDateTime(QDate(2026, 3, 10), QTime(8, 30), Qt::UTC);
        PanelRig empty;
        QVERIFY(screenshot(*empty.panel, QStringLiteral("claude-panel-empty"), theme()).saved);
        PanelRig p({ message(QStringLiteral("you"), QStringLiteral("Can you send the three I approved?"), true, at),
            message(QStringLiteral("claude"),
                QStringLiteral("Sent 2 of 3. The third thread is closed, so I skipped it. Proofs are in the app."),
                true, at),
            message(QStringLiteral("you"), QStringLiteral("Thanks! Find 5 more people for Tiny CRM?"), false, at) });
        // With a call recorded, the picture shows the connected status, and the unread "Thanks!"
        // message is captioned as sent instead of waiting.
        p.rig->notices().setLastClaudeCall(ClaudeCall{ QStringLiteral("status"), at });
        // The failed opening puts the warning into the picture, together with the conversation and
        // a draft.
        p.assistant->found = false;
        p.panel->openButton()->click();
        p.panel->field()->setPlainText(QStringLiteral("Also check my settings"));
        QVERIFY(screenshot(*p.panel, QStringLiteral("claude-panel"), theme()).saved);
    }
};

QTEST_MAIN(TestClaudePanel)
#include "tst_claudepanel.moc"
