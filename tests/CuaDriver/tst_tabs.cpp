// The own-tab layer against an everyday browser that runs with remote debugging on a loopback
// port (a headless Chromium started here plays the user's browser).
#include "McpPeer.h"
#include "PracticeServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

using namespace corvane;

class TestTabs : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestHome> m_home;
    test::PracticeServer m_practice;
    QProcess m_browser;
    QProcess m_daemon;
    QProcessEnvironment m_env;
    std::unique_ptr<test::McpPeer> m_peer;
    int m_port = 0;

    QJsonObject tabOpen() { return m_peer->call(QStringLiteral("browser_tab_open"), { { "app", "Chromium" } }); }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_practice.listen());
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
        probe.close();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("CUA_DRIVER_HEADLESS"), QStringLiteral("1"));
        m_env.insert(QStringLiteral("CUA_DRIVER_BROWSER_PORT"), QString::number(m_port));
        const QString socket = m_home->file(QStringLiteral("cv-cua.sock"));
        m_daemon.setProcessEnvironment(m_env);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start(QStringLiteral(CUA_DRIVER_PATH),
            { "serve", "--embedded", "--socket", socket, "--grant", "existing-profile" });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 15000);
        m_peer = std::make_unique<test::McpPeer>(
            QStringLiteral(CUA_DRIVER_PATH), QStringList{ "mcp", "--embedded", "--socket", socket }, m_env);
        QVERIFY(m_peer->started());
    }

    void noBrowserSaysHowToStartOne()
    {
        const QJsonObject refused = tabOpen();
        QVERIFY(refused.value(u"isError").toBool());
        const QString hint
            = refused.value(u"structuredContent").toObject().value(u"error").toObject().value(u"hint").toString();
        QVERIFY2(hint.contains(QStringLiteral("--remote-debugging-port=%1").arg(m_port)), qPrintable(hint));
        QVERIFY(hint.contains(u"--user-data-dir"));
    }

    void ownTabLifecycle()
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        QVERIFY(!chromium.isEmpty());
        m_browser.start(chromium,
            { "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic",
                QStringLiteral("--remote-debugging-port=%1").arg(m_port),
                "--user-data-dir=" + m_home->file(QStringLiteral("everyday")), "about:blank" });
        QVERIFY(m_browser.waitForStarted());
        QJsonObject opened;
        QTRY_VERIFY_WITH_TIMEOUT(!(opened = tabOpen()).value(u"isError").toBool(), 20000);
        const QJsonObject tab = opened.value(u"structuredContent").toObject();
        const QString tabID = tab.value(u"tab_id").toString();
        const qint64 pid = tab.value(u"pid").toInteger();
        const int windowID = tab.value(u"window_id").toInt();
        QCOMPARE(pid, m_browser.processId());
        QCOMPARE(tab.value(u"app_name").toString(), QStringLiteral("Chromium"));

        const QString thread = m_practice.baseUrl() + QStringLiteral("/r/SaaS/comments/t1/thread");
        QCOMPARE(m_peer->tool(QStringLiteral("browser_navigate"), { { "tab_id", tabID }, { "url", thread } })
                     .value(u"status")
                     .toString(),
            QStringLiteral("ok"));
        QJsonObject state = m_peer->tool(QStringLiteral("browser_tab_state"), { { "tab_id", tabID } });
        QVERIFY2(state.value(u"url").toString() == thread, QJsonDocument(state).toJson());
        QCOMPARE(state.value(u"active").toBool(), true);
        QCOMPARE(state.value(u"loading").toBool(), false);

        // The window tools see the same window and read the tab's page.
        const QJsonArray windows
            = m_peer->tool(QStringLiteral("list_windows"), { { "app", "Chromium" } }).value(u"windows").toArray();
        QVERIFY(std::any_of(windows.begin(), windows.end(),
            [&](const QJsonValue& w) { return w.toObject().value(u"window_id").toInt() == windowID; }));
        const QJsonArray elements
            = m_peer
                  ->tool(QStringLiteral("get_window_state"),
                      { { "pid", pid }, { "window_id", windowID }, { "tree_format", "elements" } })
                  .value(u"elements")
                  .toArray();
        QVERIFY(std::any_of(elements.begin(), elements.end(), [](const QJsonValue& e) {
            return e.toObject().value(u"label").toString() == u"Add a comment"
                && e.toObject().contains(u"element_token");
        }));

        // Another tab comes to the front: the own tab is no longer the active one.
        const QJsonObject steps = m_peer->tool(QStringLiteral("run_steps"),
            { { "pid", pid }, { "window_id", windowID },
                { "steps",
                    QJsonArray{ QJsonObject{ { "hotkey", QJsonObject{ { "keys", QJsonArray{ "cmd", "t" } } } } } } } });
        QCOMPARE(steps.value(u"ok").toBool(), true);
        state = m_peer->tool(QStringLiteral("browser_tab_state"), { { "tab_id", tabID } });
        QCOMPARE(state.value(u"active").toBool(), false);
        QVERIFY(state.value(u"active_tab_id").toString() != tabID);

        QCOMPARE(m_peer->tool(QStringLiteral("browser_tab_close"), { { "tab_id", tabID } }).value(u"effect").toString(),
            QStringLiteral("closed"));
        // A loaded machine can take a while to tear the tab down.
        QTRY_COMPARE_WITH_TIMEOUT(m_peer->tool(QStringLiteral("browser_tab_state"), { { "tab_id", tabID } })
                                      .value(u"error")
                                      .toObject()
                                      .value(u"code")
                                      .toString(),
            QStringLiteral("no_such_tab"), 20000);
    }

    void withoutTheGrantTheUsersBrowserIsLeftAlone()
    {
        test::McpPeer standalone(QStringLiteral(CUA_DRIVER_PATH), { "mcp" }, m_env);
        QVERIFY(standalone.started());
        QCOMPARE(standalone.tool(QStringLiteral("browser_tab_open"), {})
                     .value(u"error")
                     .toObject()
                     .value(u"code")
                     .toString(),
            QStringLiteral("not_allowed"));
        QCOMPARE(standalone.tool(QStringLiteral("list_windows"), {}).value(u"windows").toArray().size(), 0);
    }

    void cleanupTestCase()
    {
        m_peer.reset();
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
        m_browser.terminate();
        m_browser.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(TestTabs)
#include "tst_tabs.moc"
