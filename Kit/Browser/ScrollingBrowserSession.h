#pragma once

#include <QCoroTask>

namespace corvane {

// A session that can scroll its page down (the everyday-browser session can; the separate
// profile's cannot), asked for by the backup brain's "scroll" move.
class ScrollingBrowserSession {
public:
    virtual ~ScrollingBrowserSession() = default;
    virtual QCoro::Task<void> scrollDown() = 0;
};

} // namespace corvane
