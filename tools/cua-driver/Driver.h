#pragma once

#include "Browsers.h"
#include "Core/JSON.h"
#include "Core/Sleeper.h"
#include "DriverOptions.h"
#include "PageInput.h"
#include "Pages.h"
#include "Sessions.h"
#include "Tabs.h"
#include "ToolAnswer.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <memory>

namespace corvane::cua {

// The tool table and its dispatch, over the state behind every MCP connection: sessions,
// browsers, and the input state of their windows. Shared by every connection of a daemon, so a
// second MCP host sees the same browsers and sessions.
class Driver : public QObject {
    Q_OBJECT
public:
    Driver(DriverOptions options, std::shared_ptr<Sleeper> sleeper, QObject* parent = nullptr);

    static QJsonArray toolList();
    // Closes the browsers this driver launched, each given a few seconds to write its profile.
    QCoro::Task<void> shutdown();
    // Runs the named tool; a refusal or a browser's failure comes back as an answer with isError.
    QCoro::Task<ToolAnswer> callTool(QString name, JSON arguments);

private:
    struct Tool;
    static const QList<Tool>& tools();
    QCoro::Task<ToolAnswer> endSession(const JSON& args);

    std::shared_ptr<Sleeper> m_sleeper;
    Sessions m_sessions;
    Browsers m_browsers;
    Pages m_pages;
    PageInput m_input;
    Tabs m_tabs;
};

} // namespace corvane::cua
