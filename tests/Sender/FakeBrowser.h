#pragma once

#include "Browser/BrowserError.h"
#include "Browser/BrowserSession.h"
#include "Sender/LocalBrain.h"

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>

namespace corvane::test {

// A browser session over scripted pages. Every call is recorded in `calls`; a call named in
// `failing` throws BrowserError::refused with that text. `upcoming` pages are shown one per
// snapshot, then the current page stays. `onAction` lets a test change the page on click/type.
class FakeBrowser : public BrowserSession, public ScrollingBrowserSession {
public:
    PageSnapshot page;
    QList<PageSnapshot> upcoming;
    QStringList calls;
    QMap<QString, QString>
        failing; // call name ("open", "snapshot", "click", "type", "screenshot", "scroll") -> message
    std::function<void(FakeBrowser&, const QString& call, const PageRef& ref, const QString& text)> onAction;
    int closed = 0;
    // Also receives every call, so a test can read them after the engine dropped the session.
    std::shared_ptr<QStringList> sharedCalls;

    static QByteArray png()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    QString label() const override { return QStringLiteral("Fake Browser"); }
    QCoro::Task<void> open(QUrl url) override
    {
        note(QStringLiteral("open ") + url.toString());
        fail(QStringLiteral("open"));
        co_return;
    }
    QCoro::Task<PageSnapshot> snapshot() override
    {
        note(QStringLiteral("snapshot"));
        fail(QStringLiteral("snapshot"));
        if (!upcoming.isEmpty())
            page = upcoming.takeFirst();
        // GCC 12 moves from a member named in co_return; hand back a copy.
        PageSnapshot shown = page;
        co_return shown;
    }
    QCoro::Task<void> click(PageRef ref) override
    {
        note(QStringLiteral("click ") + ref.ref);
        fail(QStringLiteral("click"));
        if (onAction)
            onAction(*this, QStringLiteral("click"), ref, {});
        co_return;
    }
    QCoro::Task<void> type(PageRef ref, QString text) override
    {
        note(QStringLiteral("type ") + ref.ref);
        fail(QStringLiteral("type"));
        if (onAction)
            onAction(*this, QStringLiteral("type"), ref, text);
        co_return;
    }
    QCoro::Task<QByteArray> screenshot() override
    {
        note(QStringLiteral("screenshot"));
        fail(QStringLiteral("screenshot"));
        co_return png();
    }
    QCoro::Task<void> close() override
    {
        note(QStringLiteral("close"));
        ++closed;
        co_return;
    }
    QCoro::Task<void> scrollDown() override
    {
        note(QStringLiteral("scroll"));
        fail(QStringLiteral("scroll"));
        co_return;
    }

    // Sets the value of the element with handle `ref` on the current page.
    void setValue(const QString& ref, const std::optional<QString>& value)
    {
        for (PageRef& r : page.refs) {
            if (r.ref == ref)
                r.value = value;
        }
    }

private:
    void note(const QString& call)
    {
        calls.append(call);
        if (sharedCalls)
            sharedCalls->append(call);
    }
    void fail(const QString& call)
    {
        if (failing.contains(call))
            throw BrowserError::refused(failing.value(call));
    }
};

inline PageRef ref(const QString& handle, const QString& role, const std::optional<QString>& name,
    const std::optional<QString>& value = std::nullopt, bool disabled = false)
{
    PageRef r;
    r.ref = handle;
    r.role = role;
    r.name = name;
    r.value = value;
    r.actions = { QStringLiteral("click") };
    r.disabled = disabled;
    return r;
}

} // namespace corvane::test
