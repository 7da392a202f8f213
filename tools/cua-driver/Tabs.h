#pragma once

#include "Core/JSON.h"
#include "ToolAnswer.h"

#include <QCoroTask>

namespace corvane::cua {

class Browsers;

// The own-tab layer for the user's everyday browser: open one tab, tell whether it is still the
// one in front, read its address, close it. The page in it is read and driven by the window tools.
class Tabs {
public:
    explicit Tabs(Browsers& browsers);

    QCoro::Task<ToolAnswer> open(const JSON& args);
    QCoro::Task<ToolAnswer> state(const JSON& args);
    QCoro::Task<ToolAnswer> close(const JSON& args);

private:
    // Refuses when "pid" or "window_id" are given and do not hold the tab `id`.
    QCoro::Task<void> checkOwner(const QString& id, const JSON& args);

    Browsers& m_browsers;
};

} // namespace corvane::cua
