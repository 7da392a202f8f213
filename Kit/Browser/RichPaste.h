#pragma once

#include <QString>
#include <optional>

class QClipboard;

namespace corvane {

// Prepares the clipboard for pasting a reply into a site's reply box: plain text, or plain text
// plus a small HTML rendering for boxes that take formatted text, so paragraphs and lists survive
// the paste. Hands back what the user had on the clipboard so it can be put back afterwards.
namespace RichPaste {

// True when the box on this host must get plain text only (X's composer mangles pasted HTML).
bool plainOnly(const std::optional<QString>& host);

// Puts `text` on the clipboard (and its HTML rendering when `rich`); returns the plain text that
// was there before, nothing when there was none. Anything else the clipboard held is dropped.
std::optional<QString> put(const QString& text, bool rich, QClipboard* clipboard);

// Paragraphs, line breaks and bulleted or numbered lists of a plain reply as HTML blocks.
QString html(const QString& text);

// Puts the saved text back; without one the reply stays on the clipboard.
void restore(const std::optional<QString>& saved, QClipboard* clipboard);

} // namespace RichPaste

} // namespace corvane
