#pragma once

#include "Core/JSON.h"
#include "Core/Sleeper.h"
#include "PageAt.h"
#include "ToolAnswer.h"

#include <QCoroTask>
#include <QHash>
#include <QPointF>

namespace corvane::cua {

class Browsers;
class Sessions;

// Input to pages: clicks, typing, keys and scrolling through the DevTools Input domain, the few
// browser commands (new tab, close tab, address bar, reload) that key presses stand for, the
// address bar a window is typing into, and the clipboard the paste key reads.
class PageInput {
public:
    PageInput(Browsers& browsers, const Sessions& sessions, Sleeper& sleeper);

    QCoro::Task<ToolAnswer> browserClick(const JSON& args);
    QCoro::Task<ToolAnswer> browserType(const JSON& args);
    QCoro::Task<ToolAnswer> runSteps(const JSON& args);
    QCoro::Task<ToolAnswer> hotkey(const JSON& args);
    QCoro::Task<ToolAnswer> pressKey(const JSON& args);
    QCoro::Task<ToolAnswer> typeText(const JSON& args);
    QCoro::Task<ToolAnswer> click(const JSON& args);
    QCoro::Task<ToolAnswer> doubleClick(const JSON& args);
    QCoro::Task<ToolAnswer> scrollTool(const JSON& args);
    QCoro::Task<ToolAnswer> clipboardWrite(const JSON& args);

private:
    // `clicks` 2 is a double click.
    QCoro::Task<void> clickToken(PageAt at, const QString& token, int clicks = 1);
    // Clicks a text field, button or link of a windowed browser without a pointer press; false for
    // anything else, which only the pointer clicks.
    QCoro::Task<bool> pressWithoutPointer(PageAt at, QString token, QString object);
    QCoro::Task<void> clickAt(PageAt at, double x, double y, int clicks = 1);
    // The element's middle in page pixels, scrolled into view first.
    QCoro::Task<QPointF> middleOf(PageAt at, const QString& token);
    QCoro::Task<QString> typeInto(PageAt at, const QString& token, const QString& text, bool replace);
    QCoro::Task<void> insertText(PageAt at, const QString& text);
    // A step may leave the window's front tab changed (cmd+t); the next step works on that one.
    QCoro::Task<void> runStep(PageAt& at, const JSON& step);
    QCoro::Task<void> keys(PageAt& at, const QStringList& keys);
    QCoro::Task<void> scroll(PageAt at, const JSON& step);
    QCoro::Task<QString> objectFor(PageAt at, const QString& token);
    // A tool that is one step of run_steps: the step of `kind` made of the arguments.
    QCoro::Task<ToolAnswer> oneStep(QString kind, JSON args);
    QString windowKey(const PageAt& at) const;

    Browsers& m_browsers;
    const Sessions& m_sessions;
    Sleeper& m_sleeper;
    QHash<QString, QString> m_addressBar; // window key -> text typed into its address bar
};

} // namespace corvane::cua
