#pragma once

#include "API/FounderMessage.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

namespace corvane {

// What the founder message sheet shows of a message: who wrote, how long ago, and the one link it
// may offer. The sheet draws these; the rules live here.
namespace FounderMessageFormat {

// The sender's name without spaces or tabs around it; "Corvane" when nothing is left.
QString name(const FounderMessage& message);
// The first word of the name without the punctuation around it, or the name when it has no word.
QString firstName(const QString& name);
// At most two letters: of the first and the last word, upper-cased; "C" for no word.
QString initials(const QString& name);
// "just now", "5 min ago", "2 h ago", "3 d ago", measured from `now`.
QString ago(std::optional<double> createdAtMs, const QDateTime& now);
// Only https pages and mail links are ever offered.
std::optional<QUrl> safeLink(const std::optional<QString>& linkURL);
// The link button's title: the label as sent, else "Open".
QString linkTitle(const FounderMessage& message);

} // namespace FounderMessageFormat

} // namespace corvane
