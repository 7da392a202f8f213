#pragma once

#include "Model/Ports/Desktop.h"

#include <chrono>

namespace corvane {

// The desktop of the running session for everything that needs no window of ours. The shell
// completes it with the three window operations.
class SystemDesktop : public Desktop {
public:
    // `openerPatience`: how long an opener that is still running is waited for before the page
    // counts as taken (a browser started by it keeps it running).
    explicit SystemDesktop(std::chrono::milliseconds openerPatience = std::chrono::seconds(8));

    void openUrl(const QUrl& url) override;
    QCoro::Task<bool> openUrlChecked(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void quit() override;

private:
    std::chrono::milliseconds m_openerPatience;
};

} // namespace corvane
