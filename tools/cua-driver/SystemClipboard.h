#pragma once

#include "PageAt.h"

#include <QCoroTask>
#include <QString>

namespace corvane::cua {

// The desktop's clipboard as the driver's tools meet it. clipboard_write puts text (and an HTML
// form of it) there, where the application's own reply already waits when it pastes; the paste
// key then takes it into the page. A browser drawing on the desktop reads that clipboard itself;
// a headless one keeps a clipboard of its own, which is filled from the desktop's first.
namespace SystemClipboard {

struct Content {
    QString text;
    QString html; // empty when the clipboard holds plain text only
};

// False when the driver runs without a clipboard (no GUI platform).
bool write(const Content& content);
Content read();

// Copies `content` into the tab's browser's own clipboard, through the page (so the browser's own
// paste follows). False when the page would not take it (an address without a secure origin).
QCoro::Task<bool> fillBrowserClipboard(PageAt at, Content content);

} // namespace SystemClipboard

} // namespace corvane::cua
