#pragma once

#include <QObject>
#include <memory>

namespace corvane {

// Owns a QObject and ends it by deleteLater. A coroutine that awaits a network reply is resumed
// inside the reply's finished signal, and an abort (a quit, a transfer timeout) goes on using the
// reply once that signal returns: the reply, and a manager of the coroutine's own that owns it,
// must outlive the signal.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename T> using DeletedLater = std::unique_ptr<T, LaterDeleter>;

} // namespace corvane
