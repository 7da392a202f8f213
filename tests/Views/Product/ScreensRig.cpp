/*
 * Builds a seeded model and a bare window with a sheet host, then gives tests two ways to let work
 * finish. settle() runs the model's requests and then pump(), while pump() handles just the events
 * already queued in Qt. sheet() and sheetNow() use one each before asking the host for a dialog.
 */
#include "ScreensRig.h"

#include "Views/Shell/SheetHost.h"

#include <QDialog>
#include <QTest>

namespace corvane::test {

ScreensRig::ScreensRig(const std::function<void(FakeAccount&)>& seed, bool refresh)
    : screens(Screens::built())
{
    theme();
    if (seed)
        seed(*account);
    else
        account->addProduct(FakeAccount::product(QStringLiteral("p1"), QStringLiteral("Tiny CRM")));
    // Joined before make(), so the posting actions are in place when the model is built.
    actions = std::make_shared<FakePostingActions>(*this);
    joinPosting(actions);
    make();
    if (refresh)
        signInAndRefresh();
    // Drops the requests of the first refresh, so tests count their own.
    web->clearRequests();
    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 700);
    m_window->show();
    m_sheets = new SheetHost(model(), screens, m_window.get());
    settle();
}

ScreensRig::~ScreensRig()
{
    // Widgets go before the base class takes the model down, and deletes they queued are run while
    // it still exists.
    m_shown.clear();
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ScreensRig::settle()
{
    ModelRig::settle();
    pump();
}

void ScreensRig::pump()
{
    // Repeated because handling one event can post another. Deferred deletes are asked for by
    // type, as the plain call leaves them queued.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QDialog* ScreensRig::sheet(ScreenPlace place)
{
    settle();
    return m_sheets->dialog(place);
}

QDialog* ScreensRig::sheetNow(ScreenPlace place)
{
    pump();
    return m_sheets->dialog(place);
}

QJsonObject productJson(const QString& id, const QString& name, const QString& url, const QString& domain,
    const std::optional<QString>& oneLiner)
{
    QJsonObject product{ { QStringLiteral("id"), id } };
    if (!name.isEmpty())
        product.insert(QStringLiteral("name"), name);
    // Tests for null, so an empty string that is not null is still written.
    if (!url.isNull())
        product.insert(QStringLiteral("url"), url);
    if (!domain.isNull())
        product.insert(QStringLiteral("domain"), domain);
    if (oneLiner)
        product.insert(QStringLiteral("profile"), QJsonObject{ { QStringLiteral("one_liner"), *oneLiner } });
    return product;
}

} // namespace corvane::test
