#pragma once

#include "Core/JSON.h"
#include "ToolAnswer.h"

#include <QCoroTask>
#include <QSet>

namespace corvane::cua {

// The driver sessions hosts open by id. A tool call that names a session must name an open one.
class Sessions {
public:
    QCoro::Task<ToolAnswer> start(const JSON& args);
    QCoro::Task<ToolAnswer> end(const JSON& args);
    // Refuses a call whose "session" argument names no open session; one without it passes.
    void check(const JSON& args) const;

private:
    QSet<QString> m_open;
};

} // namespace corvane::cua
