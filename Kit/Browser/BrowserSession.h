#pragma once

#include "Browser/PageSnapshot.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace corvane {

// What every poster needs from a browser: the posting engine, the backup brain and the sign-in
// checks only ever hold one of these and never learn which browser is behind it. A session is used
// by one task at a time and has no lock.
//
// Every throwing operation fails with an error whose description is a whole sentence meant for
// the user (a BrowserError or the driver client's DriverError); callers show it unchanged.
class BrowserSession {
public:
    virtual ~BrowserSession() = default;

    // Names the browser to the user; fixed for the session's life.
    virtual QString label() const = 0;
    // Loads the address in the session's own window or tab, replacing the page there. Starts a
    // session that has not been started yet.
    virtual QCoro::Task<void> open(QUrl url) = 0;
    // Reads the page that is showing now.
    virtual QCoro::Task<PageSnapshot> snapshot() = 0;
    // Presses the element a ref from this session's latest snapshot names.
    virtual QCoro::Task<void> click(PageRef ref) = 0;
    // Puts the text into the field the ref names, replacing what it held.
    virtual QCoro::Task<void> type(PageRef ref, QString text) = 0;
    // An image of the page, PNG bytes.
    virtual QCoro::Task<QByteArray> screenshot() = 0;
    // Ends the session. Never throws; fine on a session that never started or already closed.
    virtual QCoro::Task<void> close() = 0;
};

// A session that needs preparing before use (a driver session, a window, the binding to it).
class StartableBrowserSession : public BrowserSession {
public:
    // Does nothing once it has succeeded.
    virtual QCoro::Task<void> start() = 0;
};

} // namespace corvane
