#include "Core/AutoPostSetting.h"

namespace corvane::AutoPostSetting {

QString offNote()
{
    return QStringLiteral("Automatic posting is now off. Approved replies wait for the Send button. Want Corvane to "
                          "post each reply as soon as you approve it? Turn it on.");
}

Resolved resolve(std::optional<bool> saved, std::optional<bool> chosen, std::optional<bool> noteSaved)
{
    const bool wasOn = saved.value_or(false);
    const bool choseIt = chosen.value_or(false);
    // A stored note flag always wins, so a note once shown stays until it is stored as false.
    const bool showOffNote = noteSaved.value_or(wasOn && !choseIt);
    return Resolved{ wasOn && choseIt, choseIt, showOffNote };
}

} // namespace corvane::AutoPostSetting
