#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace corvane {

// The support folder for a data folder and a profile: "Corvane" or "Corvane-Profile-<name>".
QString supportFolder(const QString& dataRoot, const std::optional<QString>& profile);

// The scratch folder the application hands the model: the user's own $TMPDIR; without one,
// not the shared /tmp, where another user could place a file or link under the update log's
// fixed name first, but the user's runtime folder, which only the user can enter.
QString privateTempDir();

// Removes the new files that writes of the stores in `supportDir` left when a kill cut them
// off before their rename. Only for the copy that holds the one-copy lock: the writes of a
// copy that runs look the same.
void removeLeftoverStoreWrites(const QString& supportDir);

// The stores' files in the support folder.
namespace SupportFiles {
inline constexpr QStringView prefs = u"prefs.json";
inline constexpr QStringView approvals = u"approvals.json";
inline constexpr QStringView sendLog = u"sent-log.json";
inline constexpr QStringView siteTimers = u"site-timers.json";
inline constexpr QStringView journal = u"run-journal.json";
inline constexpr QStringView needsYou = u"needs-you.json";
inline constexpr QStringView claudeMessages = u"Claude/messages.json";
} // namespace SupportFiles

} // namespace corvane
