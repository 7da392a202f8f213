#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace corvane {

// Recognises a thread that cannot take a reply (locked, archived, banned, deleted...) from the
// text of its page.
namespace RepliesClosed {
// Ordered (phrase, reason) pairs; the first phrase found in the lower-cased page text wins.
const QList<std::pair<QString, QString>>& phrases();
// The sentence shown to the user when the text shows the thread is closed to replies.
std::optional<QString> reason(const QString& text);
} // namespace RepliesClosed

} // namespace corvane
