#include "Platform/WebAuthCoordinator.h"

#include "Model/Ports/Desktop.h"
#include "Model/StillCurrent.h"

#include <QUrlQuery>

namespace corvane {

namespace {

constexpr qsizetype longestCallback = 4096;

// The user code in the page's "next" address ("/device?code=ABCD-EFGH&client=mac"), which the
// service carries through to its callback.
QString codeOf(const QUrl& page)
{
    const QString next = QUrlQuery(page).queryItemValue(QStringLiteral("next"), QUrl::FullyDecoded);
    const QUrl inner(next);
    return QUrlQuery(inner).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

} // namespace

WebAuthCoordinator::WebAuthCoordinator(std::shared_ptr<Desktop> desktop, QObject* parent)
    : QObject(parent)
    , m_desktop(std::move(desktop))
{
}

QCoro::Task<bool> WebAuthCoordinator::start(QUrl url)
{
    // An earlier attempt still open is over now: its callback must not count for this one.
    if (m_open)
        cancel();
    m_denied = false;
    const quint64 attempt = ++m_attempt;
    const QString urlScheme = url.scheme().toLower();
    if (!m_desktop || !url.isValid() || (urlScheme != u"https" && urlScheme != u"http"))
        co_return false;
    m_desktop->bringToFront();
    m_code = codeOf(url);
    m_open = true;
    const std::shared_ptr<Desktop> desktop = m_desktop;
    const StillCurrent still = StillCurrent(this);
    const bool opened = co_await desktop->openUrlChecked(url);
    // A page no browser showed calls back to no one.
    if (still && !opened && m_attempt == attempt && m_open)
        finish();
    co_return opened;
}

void WebAuthCoordinator::cancel()
{
    // Ended by us: no flag, and whatever the browser still sends finds no attempt open.
    finish();
}

bool WebAuthCoordinator::receive(const QUrl& callback)
{
    if (!m_open || !callback.isValid() || callback.scheme().toLower() != scheme)
        return false;
    const QString text = callback.toString(QUrl::FullyEncoded);
    if (text.size() > longestCallback)
        return false;
    const QString code = QUrlQuery(callback).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (!code.isEmpty() && !m_code.isEmpty() && code != m_code)
        return false;
    if (text.contains(u"status=denied"))
        m_denied = true;
    finish();
    if (m_desktop)
        m_desktop->bringToFront();
    return true;
}

void WebAuthCoordinator::finish()
{
    m_open = false;
    m_code.clear();
}

} // namespace corvane
