#pragma once

#include "API/Lead.h"
#include "Core/Site.h"

#include <QUrl>
#include <optional>

namespace corvane {

// Which address is opened for a lead, and whether an address may be opened for a site. Normally
// only secure links on the site's own hosts qualify; in practice mode every thread is sent to the
// local practice server instead, and nothing else qualifies.
struct URLPolicy {
    bool testMode = false;
    QUrl testBase; // scheme, host and port of the practice server, no path

    // The practice server's root: plain HTTP on the loopback address.
    static QUrl practiceBase() { return QUrl(QStringLiteral("http://127.0.0.1:8799")); }

    std::optional<QUrl> target(const Lead& lead) const;
    bool allowed(const QUrl& url, Site site) const;

private:
    bool onTestBase(const QUrl& url) const;
    std::optional<QUrl> practiceTarget(const Lead& lead, Site site, const QUrl& url) const;
};

} // namespace corvane
