#pragma once

#include "Browser/PageSnapshot.h"
#include "Core/NeedsYou.h"

#include <QString>
#include <optional>

namespace corvane {

// Tells from one read page whether only the user can go on: a human check (`captcha`), a warning
// about the account or its pace (`warning`), or a signed-out page (`login`). Nothing when the page
// looks usable.
namespace PageGuard {

// `ignoring` is text to leave out of the page before searching it: the reply just typed, which may
// itself say something like "try again later".
std::optional<NeedsYou::Kind> check(const PageSnapshot& snapshot, const std::optional<QString>& ignoring);

// A short note naming the first listed phrase the page shows, such as ` (saw "rate limit")`, or
// the empty text.
QString why(const PageSnapshot& snapshot);

} // namespace PageGuard

} // namespace corvane
