/*
 * Fills a post request's required fields, taking over the passed strings; the others keep their
 * header defaults.
 */
#include "Sender/ClaudePost.h"

namespace corvane {

ClaudePost::ClaudePost(Site site, QString threadURL, QString text, QString browser, QString proofPath)
    : site(site)
    , threadURL(std::move(threadURL))
    , text(std::move(text))
    , browser(std::move(browser))
    , proofPath(std::move(proofPath))
{
}

} // namespace corvane
