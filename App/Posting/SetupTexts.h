#pragma once

#include <QString>

// The texts of the posting brains and browsers: Claude Code's runs, set-up and sign-in, the known
// browsers, the own profile and the backup brain. The Linux rewordings of texts that name
// something only the original platform has ("this Mac", Terminal, System Settings) are marked.
namespace corvane::SetupTexts {

// ---- Backup brain. Linux: "this computer" for "this Mac". ----
inline QString brainNeedsSpace()
{
    return QStringLiteral(
        "This computer needs about 2 GB free for the backup brain (it uses 0.8 GB). Free some space, then try again.");
}
inline QString brainDownloadFailed()
{
    return QStringLiteral("The download didn't finish. Check your internet and try again.");
}
inline QString brainRunnerMissing()
{
    return QStringLiteral("The backup brain is downloaded, but its runner isn't on this computer yet.");
}

} // namespace corvane::SetupTexts
