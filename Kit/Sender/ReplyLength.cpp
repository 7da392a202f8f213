#include "Sender/ReplyLength.h"

#include "Browser/Recipes.h"
#include "Core/Characters.h"
#include "Sender/SenderText.h"

namespace corvane {

std::optional<QString> tooLongFor(Site site, const QString& typed)
{
    // X counts every link as 23 characters, so a reply can pass this and still be too long below.
    if (site == Site::x) {
        if (const int n = xLength(typed); n > 280)
            return SenderText::tooLong(n, site, 280);
    }
    if (const int c = int(characterCount(typed)); c > maxLength(site))
        return SenderText::tooLong(c, site, maxLength(site));
    return std::nullopt;
}

std::optional<QString> draftTooLongFor(Site site, const QString& draft)
{
    return tooLongFor(site, recipe(site)->format(draft, false));
}

} // namespace corvane
