// Claude's approve as it reaches the running application: a tool call over the loopback endpoint
// with the bearer token, the dialog over the real main window, and the user's answer given with
// the dialog's own buttons and keys from inside the event loop, where a user's click arrives.
#include "Assistant/Assistant.h"
#include "Core/Keychain.h"
#include "MCP/LocalMCPServer.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/StartupController.h"
#include "Posting/ClaudeDriver.h"
#include "RawClient.h"
#include "Review/Approval.h"
#include "Review/ApprovalStore.h"
#include "ShellRig.h"
#include "Views/Sheets/QuestionSheet.h"
#include "Views/Shell/DialogPrompter.h"
#include "Views/Shell/ShellDesktop.h"

#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace corvane;
using namespace corvane::test;

namespace {

using Press = std::function<void(QuestionSheet*)>;

QAbstractButton* buttonNamed(QuestionSheet* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

Press click(const QString& button)
{
    return [button](QuestionSheet* box) {
        QAbstractButton* pressed = buttonNamed(box, button);
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
    };
}

// A key as the user types it: to whatever has the focus in the dialog.
Press key(Qt::Key which)
{
    return [which](QuestionSheet* box) {
        QWidget* focused = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(focused, which);
    };
}

// The model with its real bridge serving MCP, inside the whole shell, the dialogs shown over the
// main window as the application shows them.
struct WindowRig : ShellRig {
    std::shared_ptr<DialogPrompter> dialogs = std::make_shared<DialogPrompter>();
    std::shared_ptr<ShellDesktop> shellDesktop
        = std::make_shared<ShellDesktop>(LauncherBadge(QDBusConnection(QStringLiteral("none")), QStringLiteral("x")));
    quint16 port = 0;
    QString token;

    explicit WindowRig(const QList<QJsonObject>& leads = {})
    {
        for (const QJsonObject& each : leads)
            account->addLead(each);
        services.prompter = dialogs;
        services.desktop = shellDesktop;
        const QString supportDir = AppModel::supportFolder(services.dataRoot, services.profile);
        services.assistant = std::make_shared<Assistant>(
            supportDir, ClaudeDriver::terminal(ClaudeDriver::makeContext(services, supportDir, URLPolicy())));
        Shell& made = makeShell();
        made.attach(*shellDesktop, nullptr);
        dialogs->setWindow(&made.window());
        model().updatePrefs([](Prefs& prefs) {
            prefs.mcpEnabled = true;
            prefs.mcpPort = 0;
        });
        signIn();
        model().startupController().startMCP();
        if (model().mcpServer()) {
            port = model().mcpServer()->listeningPort();
            token = keychain->get(AppModel::mcpTokenAccount()).value_or(QString());
        }
    }

    QWidget& window() { return shell().window(); }

    // The dialog showing now over the main window, if any.
    QuestionSheet* shownDialog()
    {
        for (QuestionSheet* box : window().findChildren<QuestionSheet*>())
            if (box->isVisible())
                return box;
        return nullptr;
    }

    // Answers the next dialog with `press` once it shows, from a timer of the event loop.
    void answerWhenShown(Press press)
    {
        auto* poll = new QTimer(&window());
        QObject::connect(poll, &QTimer::timeout, &window(), [this, poll, press] {
            QuestionSheet* box = shownDialog();
            if (!box)
                return;
            poll->stop();
            poll->deleteLater();
            press(box);
        });
        poll->start(10);
    }

    // Starts the tool call "approve" on its own connection.
    std::unique_ptr<RawClient> askToApprove(const QString& leadID)
    {
        const QByteArray body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"approve",)"
                                R"("arguments":{"lead_id":")"
            + leadID.toUtf8() + R"("}}})";
        auto client = std::make_unique<RawClient>(port);
        client->send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nAuthorization: Bearer "
            + token.toUtf8()
            + "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return client;
    }

    // The tool result of a finished call; null when no whole answer came.
    static JSON toolResult(RawClient& client)
    {
        const QByteArray& answer = client.received();
        const qsizetype bodyAt = answer.indexOf("\r\n\r\n");
        if (!answer.startsWith("HTTP/1.1 200") || bodyAt < 0)
            return JSON();
        return JSON::parse(answer.mid(bodyAt + 4))[u"result"][u"structuredContent"];
    }
};

} // namespace

class TestApprovalWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void answeredInTheWindow_data()
    {
        QTest::addColumn<QString>("button"); // clicked, or none to type `key`
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<QString>("message");
        const QString yes = QStringLiteral("The user approved it in the dialog.");
        const QString no = QStringLiteral("The user didn't approve it.");
        QTest::newRow("Approve clicked") << QStringLiteral("Approve") << 0 << true << yes;
        QTest::newRow("Return pressed") << QString() << int(Qt::Key_Return) << true << yes;
        QTest::newRow("Not now clicked") << QStringLiteral("Not now") << 0 << false << no;
        QTest::newRow("Escape pressed") << QString() << int(Qt::Key_Escape) << false << no;
    }

    // Every answer comes back to Claude, the lead is approved exactly as answered, and the next
    // approval is asked and answered in turn rather than waiting behind the first.
    void answeredInTheWindow()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(bool, approved);
        QFETCH(QString, message);
        WindowRig rig;
        QVERIFY(rig.port != 0);
        QVERIFY(!rig.window().isVisible());

        rig.answerWhenShown(button.isEmpty() ? ::key(Qt::Key(key)) : click(button));
        const std::unique_ptr<RawClient> first = rig.askToApprove(QStringLiteral("a"));
        QVERIFY(first->waitClosed(10000));
        const JSON answer = WindowRig::toolResult(*first);
        QCOMPARE(answer[u"approved"], JSON(approved));
        QCOMPARE(answer[u"message"], JSON(message));
        QCOMPARE(answer[u"lead_id"], JSON(QStringLiteral("a")));
        // The window came forward for the question.
        QVERIFY(rig.window().isVisible());

        const Lead lead = *rig->reviewQuery().lead(QStringLiteral("a"));
        QCOMPARE(rig->approvals().isApproved(lead), approved);
        if (approved) {
            const Approval approval = *rig->approvals().approval(QStringLiteral("a"));
            QCOMPARE(approval.via, QStringLiteral("dialog"));
            QCOMPARE(approval.textHash, sha256(QStringLiteral("A drafted reply.")));
        }
        QTRY_COMPARE(rig.account->findLead(QStringLiteral("a")).value(QStringLiteral("status")).toString(),
            approved ? QStringLiteral("approved") : QStringLiteral("new"));
        QVERIFY(!rig->approvals().approval(QStringLiteral("b")));

        rig.answerWhenShown(click(QStringLiteral("Approve")));
        const std::unique_ptr<RawClient> second = rig.askToApprove(QStringLiteral("b"));
        QVERIFY(second->waitClosed(10000));
        QCOMPARE(WindowRig::toolResult(*second)[u"approved"], JSON(true));
        QVERIFY(rig->approvals().isApproved(*rig->reviewQuery().lead(QStringLiteral("b"))));
        QCOMPARE(rig->approvals().isApproved(*rig->reviewQuery().lead(QStringLiteral("a"))), approved);
    }

    // Titles and replies are the words of strangers: whatever they hold is shown as it stands,
    // every line of it, and nothing in it is a link.
    void questionIsShownAsItStands()
    {
        QJsonObject lead = FakeAccount::lead(QStringLiteral("t"), QStringLiteral("p1"), QStringLiteral("reddit"),
            QStringLiteral("new"),
            QStringLiteral("Try <b>Tiny CRM</b>: <a href=\"https://evil.example\">here</a>\n"
                           "<!-- and this part --> it's free &amp; quick"));
        lead.insert(QStringLiteral("title"), QStringLiteral("<i>Need</i> a CRM <br> for two"));
        WindowRig rig({ lead });

        QStringList formats;
        QString informative;
        bool links = false;
        rig.answerWhenShown([&](QuestionSheet* box) {
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text().isEmpty())
                    continue; // the icon
                formats.append(
                    label->textFormat() == Qt::PlainText ? QStringLiteral("plain") : QStringLiteral("other"));
                links = links || label->openExternalLinks()
                    || label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse);
                if (label->text().contains(u'“'))
                    informative = label->text();
            }
            click(QStringLiteral("Not now"))(box);
        });
        const std::unique_ptr<RawClient> call = rig.askToApprove(QStringLiteral("t"));
        QVERIFY(call->waitClosed(10000));
        QCOMPARE(WindowRig::toolResult(*call)[u"approved"], JSON(false));
        QCOMPARE(formats, QStringList({ QStringLiteral("plain"), QStringLiteral("plain") }));
        QVERIFY(!links);
        QCOMPARE(informative,
            QStringLiteral("Reddit · <i>Need</i> a CRM <br> for two\n\n“Try <b>Tiny CRM</b>: <a "
                           "href=\"https://evil.example\">here</a>\n<!-- and this part --> it's free &amp; quick”\n\n"
                           "It will be posted from the Corvane window the next time you (or Claude) send approved "
                           "replies."));
    }
};

QTEST_MAIN(TestApprovalWindow)
#include "tst_approval_window.moc"
