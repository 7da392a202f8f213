#pragma once

#include "Core/JSON.h"
#include "Core/Sleeper.h"
#include "ToolAnswer.h"

#include <QCoroTask>

namespace corvane::cua {

class Browsers;
class Sessions;

// The tools that look at one page or window, or move it: its semantic snapshot, its element tree
// and screenshots, a closer look at a region, loading an address, bringing its tab forward.
class Pages {
public:
    Pages(Browsers& browsers, const Sessions& sessions, Sleeper& sleeper);

    QCoro::Task<ToolAnswer> getBrowserState(const JSON& args);
    QCoro::Task<ToolAnswer> browserNavigate(const JSON& args);
    QCoro::Task<ToolAnswer> getWindowState(const JSON& args);
    QCoro::Task<ToolAnswer> bringToFront(const JSON& args);
    QCoro::Task<ToolAnswer> zoom(const JSON& args);

private:
    Browsers& m_browsers;
    const Sessions& m_sessions;
    Sleeper& m_sleeper;
};

} // namespace corvane::cua
