#pragma once

#include <QString>
#include <optional>

namespace corvane {

// Whether automatic posting (each reply posted as soon as it is approved) is on. It is on only
// when the user switched it on explicitly; a stored "on" without that choice is turned off and the
// user is told with `offNote`.
namespace AutoPostSetting {

QString offNote();

struct Resolved {
    bool on = false;
    bool chosen = false;
    bool showOffNote = false;

    bool operator==(const Resolved&) const = default;
};

// From the stored values of the preferences' autoPost, autoPostChosen and autoPostOffNote, each
// absent when it cannot be read; the application stores the result back under the same keys.
Resolved resolve(std::optional<bool> saved, std::optional<bool> chosen, std::optional<bool> noteSaved);

} // namespace AutoPostSetting

} // namespace corvane
