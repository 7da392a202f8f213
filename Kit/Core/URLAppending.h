#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace corvane {

// The address of `path` under `base`: one trailing "/" of the base is dropped, then "/" and the
// path are appended unchanged (a "?" in the path starts the query). Nullopt when the joined
// text is not a valid absolute address.
std::optional<QUrl> cvAppending(const QUrl& base, const QString& path);

} // namespace corvane
