/*
 * Stands in for the browser's tab layer and reads back what a fake driver was asked to do.
 * FakeTabs writes each call down as a line of text and then gives a preset answer or throws, so a
 * test sets its fields first, runs the code and compares calls. The failure template turns the
 * outcome of a task into text that can be compared. The remaining functions pick the tool calls
 * out of the fake driver's messages.
 */
#pragma once

#include "Browser/BrowserTabs.h"
#include "Driver/DriverClient.h"
#include "FakeDriver.h"
#include "ManualSleeper.h"
#include "TestSupport.h"

#include <QList>
#include <QStringList>
#include <chrono>
#include <memory>

namespace corvane::test {

// The browser's tab layer, scripted.
class FakeTabs : public BrowserTabs {
public:
    QStringList calls;
    std::optional<TabAddress> opened = TabAddress{ 7, 11, std::nullopt };
    // The same 11 as in opened. Another number, or none, lets a test put a different tab in front.
    std::optional<qint64> active = 11;
    // One answer is used up by each isLoading call: true, then false, and false from then on once
    // the list is empty.
    QList<bool> loading{ true, false };
    QString address = QStringLiteral("https://example.com/page");
    // Has no effect until refuse is true.
    std::optional<QString> refuseWith; // refuse every call with this reason
    BrowserTabsError::Cause refuseCause = BrowserTabsError::Cause::notAllowed;
    bool refuse = false;

    QCoro::Task<void> newWindow(QString app) override
    {
        note(QStringLiteral("newWindow ") + app);
        co_return;
    }
    QCoro::Task<std::optional<TabAddress>> openTab(QString app) override
    {
        note(QStringLiteral("openTab ") + app);
        co_return opened;
    }
    QCoro::Task<std::optional<qint64>> activeTab(QString app, TabAddress tab) override
    {
        note(QStringLiteral("activeTab %1 %2").arg(app).arg(tab.window));
        co_return active;
    }
    QCoro::Task<void> setURL(QString app, TabAddress tab, QString url) override
    {
        note(QStringLiteral("setURL %1 %2/%3 %4").arg(app).arg(tab.window).arg(tab.tab).arg(url));
        co_return;
    }
    QCoro::Task<bool> isLoading(QString app, TabAddress) override
    {
        note(QStringLiteral("isLoading ") + app);
        co_return loading.isEmpty() ? false : loading.takeFirst();
    }
    QCoro::Task<QString> url(QString app, TabAddress) override
    {
        note(QStringLiteral("url ") + app);
        co_return address;
    }
    QCoro::Task<void> closeTab(QString app, TabAddress tab) override
    {
        note(QStringLiteral("closeTab %1 %2/%3").arg(app).arg(tab.window).arg(tab.tab));
        co_return;
    }

private:
    void note(const QString& call)
    {
        // Written down before the throw, so a refused call still appears in calls.
        calls << call;
        if (refuse)
            throw BrowserTabsError(refuseWith, refuseCause);
    }
};

// Awaits the task and returns the error's description. Other standard exceptions get a prefix, so
// they cannot pass for an expected error.
template <class T> QString failure(QCoro::Task<T>&& task)
{
    try {
        test::await(std::move(task));
    } catch (const Error& error) {
        return error.errorDescription();
    } catch (const std::exception& error) {
        return QStringLiteral("unexpected: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no error)");
}

// The tool calls the fake received, as (name, arguments) in order.
inline QList<std::pair<QString, QJsonObject>> toolCalls(const FakeDriver& fake)
{
    QList<std::pair<QString, QJsonObject>> out;
    for (const QJsonObject& message : fake.messages()) {
        // Messages with other methods are skipped, so positions count tool calls only.
        if (message.value(QStringLiteral("method")) == QStringLiteral("tools/call")) {
            const QJsonObject params = message.value(QStringLiteral("params")).toObject();
            out.append({ params.value(QStringLiteral("name")).toString(),
                params.value(QStringLiteral("arguments")).toObject() });
        }
    }
    return out;
}

// For tests where the order of the tools matters and their arguments do not.
inline QStringList toolNames(const FakeDriver& fake)
{
    QStringList names;
    for (const auto& [name, arguments] : toolCalls(fake))
        names << name;
    return names;
}

} // namespace corvane::test
