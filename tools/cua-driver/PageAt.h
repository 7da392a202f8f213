#pragma once

#include "Browser.h"
#include "Core/Sleeper.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>

namespace corvane::cua {

// A tab being worked on. Tabs can close while a tool waits on the browser, so code after a wait
// reaches the tab through live(), which refuses once it is gone.
struct PageAt {
    PageAt(Browser* b, Page* p, QString s)
        : browser(b)
        , page(p)
        , session(std::move(s))
        , target(p->targetId)
    {
    }
    Browser* browser;
    Page* page;
    QString session;
    QString target;
    Page* live() const;
};

// The tab's address and title, read once the frame it is drawing is done.
QCoro::Task<QJsonObject> pageInfo(PageAt at);

// Where the tab's viewport is on screen ("window_bounds"), the size of its screenshots in pixels
// and their scale.
QCoro::Task<QJsonObject> geometry(PageAt at);

// A PNG of the viewport, or of `clip` (in page pixels, with its own "scale") when given.
QCoro::Task<QByteArray> screenshot(PageAt at, QJsonObject clip = {});

// Loads an http or https address (or about:blank) and waits up to 30 s for it to finish loading.
// The tab's element tokens name nothing any more afterwards.
QCoro::Task<void> navigate(PageAt at, QString url, Sleeper& sleeper);

} // namespace corvane::cua
