#pragma once

#include "Model/Ports/Desktop.h"

namespace corvane {

// The desktop of the running session for everything that needs no window of ours. The shell
// completes it with the three window operations.
class SystemDesktop : public Desktop {
public:
    void openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void quit() override;
};

} // namespace corvane
