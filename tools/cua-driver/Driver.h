#pragma once

#include "Browser.h"
#include "Core/Error.h"
#include "Core/JSON.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QSet>

namespace corvane::cua {

// A tool that declines: the code and hint go back to the caller in the tool's own result.
class Refusal : public Error {
public:
    Refusal(QString code, QString hint)
        : m_code(std::move(code))
        , m_hint(std::move(hint))
    {
    }
    QString errorDescription() const override { return m_hint; }
    const QString& code() const { return m_code; }

private:
    QString m_code;
    QString m_hint;
};

// What one tool call answers: structured content, its text, PNG images, and whether it failed.
struct ToolAnswer {
    QJsonObject structured;
    QString text;
    QList<QByteArray> pngs;
    bool isError = false;
    QJsonObject toMcpResult() const;
};

struct DriverOptions {
    bool headless = false;
    bool allowExistingProfile = false; // may drive the user's own browser on its debugging port
    int userBrowserPort = 9222;
    QString profilesDir; // where named isolated profiles live
    QString hostBundleID;
    static DriverOptions fromEnvironment(bool allowExistingProfile);
};

// The state behind every MCP connection: browsers, driver sessions, the address bar a window
// is typing into, and what clipboard_write left for the next paste. Shared by every connection
// of a daemon, so a second MCP host sees the same browsers and sessions.
class Driver : public QObject {
    Q_OBJECT
public:
    explicit Driver(DriverOptions options, QObject* parent = nullptr);
    ~Driver() override;

    static QJsonArray toolList();
    // Closes the browsers this driver launched, each given a few seconds to write its profile.
    QCoro::Task<void> shutdown();
    QCoro::Task<ToolAnswer> callTool(QString name, JSON arguments);

private:
    using Handler = QCoro::Task<ToolAnswer> (Driver::*)(const JSON&);
    static const QHash<QString, Handler>& handlers();

    QCoro::Task<ToolAnswer> startSession(const JSON& args);
    QCoro::Task<ToolAnswer> endSession(const JSON& args);
    QCoro::Task<ToolAnswer> browserPrepare(const JSON& args);
    QCoro::Task<ToolAnswer> listWindows(const JSON& args);
    QCoro::Task<ToolAnswer> getBrowserState(const JSON& args);
    QCoro::Task<ToolAnswer> browserNavigate(const JSON& args);
    QCoro::Task<ToolAnswer> browserClick(const JSON& args);
    QCoro::Task<ToolAnswer> browserType(const JSON& args);
    QCoro::Task<ToolAnswer> getWindowState(const JSON& args);
    QCoro::Task<ToolAnswer> runSteps(const JSON& args);
    QCoro::Task<ToolAnswer> hotkey(const JSON& args);
    QCoro::Task<ToolAnswer> pressKey(const JSON& args);
    QCoro::Task<ToolAnswer> typeText(const JSON& args);
    QCoro::Task<ToolAnswer> launchApp(const JSON& args);
    QCoro::Task<ToolAnswer> bringToFront(const JSON& args);
    QCoro::Task<ToolAnswer> clipboardWrite(const JSON& args);
    QCoro::Task<ToolAnswer> zoom(const JSON& args);
    QCoro::Task<ToolAnswer> checkPermissions(const JSON& args);

    // The everyday browser's own-tab layer (DriverTabs.cpp).
    QCoro::Task<ToolAnswer> tabOpen(const JSON& args);
    QCoro::Task<ToolAnswer> tabState(const JSON& args);
    QCoro::Task<ToolAnswer> tabClose(const JSON& args);
    QCoro::Task<Browser*> userBrowserOrRefuse(const QString& app);
    QString howToStartBrowser(const QString& app) const;

    // Browsers and pages.
    QCoro::Task<void> attachUserBrowser();
    QCoro::Task<QList<Browser*>> browsers();
    Browser* browserForPid(qint64 pid) const;
    // A tab being worked on. Tabs can close while a tool waits on the browser, so code after a
    // wait reaches the tab through live(), which refuses once it is gone.
    struct PageAt {
        PageAt(Browser* b, Page* p, QString s)
            : browser(b)
            , page(p)
            , session(std::move(s))
            , target(p->targetId)
        {
        }
        Browser* browser;
        Page* page;
        QString session;
        QString target;
        Page* live() const;
    };
    QCoro::Task<PageAt> pageByIds(const JSON& args);
    QCoro::Task<PageAt> pageOfWindow(const JSON& args);
    void checkSession(const JSON& args) const;
    QCoro::Task<QJsonObject> pageInfo(PageAt at);
    QCoro::Task<QJsonObject> geometry(PageAt at);
    QCoro::Task<QByteArray> screenshot(PageAt at, const QJsonObject& clip = {});
    QCoro::Task<void> navigate(PageAt at, const QString& url);

    // Input (DriverInput.cpp).
    QCoro::Task<void> clickToken(PageAt at, const QString& token);
    QCoro::Task<void> clickAt(PageAt at, double x, double y);
    QCoro::Task<QString> typeInto(PageAt at, const QString& token, const QString& text, bool replace);
    QCoro::Task<void> insertText(PageAt at, const QString& text);
    QCoro::Task<void> runStep(PageAt& at, const JSON& step);
    QCoro::Task<void> keys(PageAt& at, const QStringList& keys);
    QCoro::Task<void> scroll(PageAt at, const JSON& step);
    QCoro::Task<QString> objectFor(PageAt at, const QString& token);
    QString windowKey(const PageAt& at) const;

    DriverOptions m_options;
    QList<Browser*> m_browsers;
    QList<Browser*> m_ended;
    Browser* m_userBrowser = nullptr;
    QSet<QString> m_sessions;
    QHash<QString, QString> m_addressBar; // window key -> text typed into its address bar
    QString m_clipboard;
    QDateTime m_clipboardAt;
};

// A successful answer: "status" "ok" added to the structured content.
ToolAnswer ok(QJsonObject structured, QString text);

// Names a browser profile may have: letters, digits, space, dot, dash and underscore, no path.
bool validProfileName(const QString& name);

} // namespace corvane::cua
