#pragma once

#include "Core/Error.h"

#include <QString>

namespace corvane {

// What browser code throws. The message is the whole user-facing sentence; the kind records
// whether something was missing or an action was declined.
class BrowserError : public Error {
public:
    enum class Kind { notFound, refused };
    // An input step the page refused because the page changed under it: the element's token went
    // stale (`redrawn`), or a sheet covers it and must be closed first (`sheetBlocks`). Worked out
    // from the driver's answer where it arrives, so that no caller searches the message for it.
    enum class PageChange { none, redrawn, sheetBlocks };

    static BrowserError notFound(QString message) { return BrowserError(Kind::notFound, std::move(message)); }
    static BrowserError refused(QString message, PageChange change = PageChange::none)
    {
        return BrowserError(Kind::refused, std::move(message), change);
    }

    Kind kind() const { return m_kind; }
    PageChange pageChange() const { return m_pageChange; }
    const QString& message() const { return m_message; }
    QString errorDescription() const override { return m_message; }

private:
    BrowserError(Kind kind, QString message, PageChange change = PageChange::none)
        : m_kind(kind)
        , m_pageChange(change)
        , m_message(std::move(message))
    {
    }

    Kind m_kind;
    PageChange m_pageChange;
    QString m_message;
};

} // namespace corvane
