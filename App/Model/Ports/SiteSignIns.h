#pragma once

#include <QCoroTask>
#include <QString>

namespace corvane {

// The user's sign-ins to the sites in the posting browser.
class SiteSignIns {
public:
    virtual ~SiteSignIns() = default;

    // Tests which enabled sites are signed in in the posting browser and stores the answers.
    virtual QCoro::Task<void> checkSignIns() = 0;
    // Opens a site's sign-in page in the posting browser and says what to do there.
    virtual QCoro::Task<void> openToSignIn(QString url) = 0;
};

} // namespace corvane
