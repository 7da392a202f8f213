#pragma once

#include "Core/Site.h"
#include "Core/SiteNotice.h"
#include "Model/Ports/SiteNotices.h"

#include <QString>

namespace corvane {

struct PostingContext;

// Site-limit notices: a site's refusal explained, shown until dismissed, and raised as a desktop
// notification at most once per notice and day. The notices themselves live in the posting state.
class PostingNotices : public SiteNotices {
public:
    explicit PostingNotices(const PostingContext& context);

    // A site refused a post for its own limits, in these words.
    void siteLimited(Site site, const QString& message);
    void dismissNotice(const SiteNotice& notice) override;

private:
    const PostingContext& m_context;
};

} // namespace corvane
