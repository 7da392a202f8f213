// What the screens reach through the model: posting orchestration's operations, the "needs you"
// items and web links.
#include "Core/NeedsYouStore.h"
#include "Model/AppModel.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/PostingActions.h"

namespace corvane {

void AppModel::setPostingActions(std::shared_ptr<PostingActions> actions)
{
    m_postingActions = std::move(actions);
}

void AppModel::resolveNeedsYou(const QString& itemID)
{
    m_needsYouStore->resolve(itemID);
    m_posting->bumpLogVersion();
}

void AppModel::openLink(const QUrl& url)
{
    if (!Desktop::opens(url) || !m_services.desktop)
        return;
    m_services.desktop->openUrl(url);
}

} // namespace corvane
