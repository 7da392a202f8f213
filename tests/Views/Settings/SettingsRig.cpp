/*
 * Runs the settings sidebar and page in a real window on top of a model with fake posting actions.
 * The constructor prepares the model and optionally signs in; the window is built on the first
 * open and reused by later ones. Most interactions end by settling, so a test can read the page or
 * the toast right after a call. Two free functions help with tests of the local MCP server.
 */
#include "SettingsRig.h"

#include "Model/NoticeState.h"
#include "Model/SettingsController.h"
#include "Views/Settings/SettingsPage.h"
#include "Views/Settings/SettingsSidebar.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>

namespace corvane::test {

SettingsRig::SettingsRig(bool signIn, const std::function<void(SettingsRig&)>& prepare)
{
    theme();
    services.clipboard = QGuiApplication::clipboard();
    actions = std::make_shared<FakePostingActions>(*this);
    joinPosting(actions);
    // Runs before the model is made, so a test can still change what the model will be built from.
    if (prepare)
        prepare(*this);
    make();
    if (signIn)
        signInAndRefresh();
    // Forgets the requests made during start and sign-in, so a test sees only its own.
    web->clearRequests();
}

SettingsRig::~SettingsRig()
{
    // The page and sidebar hold references into the model, so the window goes first and deletions
    // still pending are carried out while the model exists.
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SettingsRig::open(std::optional<SettingsTab> tab, std::optional<QString> focus)
{
    // The tab is chosen before the widgets exist, so a first open builds them with the choice
    // already made.
    model().settingsController().openSettings(tab, focus);
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(m_window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_sidebar = new SettingsSidebar(model().navigation(), model().settingsController(), m_window.get());
        m_sidebar->setFixedWidth(220);
        AppModel& core = model();
        m_page = new SettingsPage(
            { core.account(), core.review(), core.posting(), core.notices(), core.preferences(), core.navigation(),
                core.services(), core.accountController(), core.settingsController(), core.startupController() },
            m_window.get());
        row->addWidget(m_sidebar);
        row->addWidget(m_page, 1);
        m_window->resize(1000, 720);
        m_window->show();
        m_window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window.get());
    }
    settle();
}

void SettingsRig::settle()
{
    ModelRig::settle();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        // Objects released with deleteLater need this explicit call, as processing events alone
        // may leave them alive. Handling one round can post more events, hence the repeats.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void SettingsRig::advance(std::chrono::milliseconds by)
{
    sleeper->advance(by);
    settle();
}

QWidget* SettingsRig::pageView() const
{
    return m_page ? m_page->pageView() : nullptr;
}

QString SettingsRig::toast()
{
    return model().notices().toast().value_or(QString());
}

bool SettingsRig::toastIsError()
{
    return model().notices().toastIsError();
}

// Waits up to ten seconds and returns the HTTP status, or 0 when no response arrived, as with a
// refused connection.
int mcpStatus(quint16 port, const QString& token)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/mcp").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply
        = network.post(request, QByteArrayLiteral("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}"));
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick an unused one. The probe closes on return, which leaves the port
    // for the caller to bind.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace corvane::test
