#pragma once

#include "Core/Error.h"

#include <QString>

namespace corvane {

// Whether the application starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Whether this copy of the application may register itself at all: an installed copy
    // only, never one run from a build folder or an unpacked download.
    virtual bool applies() const = 0;
    virtual bool isEnabled() const = 0;
    // Throws LoginItemError when the change cannot be made.
    virtual void setEnabled(bool enabled) = 0;
};

class LoginItemError : public Error {
public:
    explicit LoginItemError(QString text)
        : m_text(std::move(text))
    {
    }
    QString errorDescription() const override { return m_text; }

private:
    QString m_text;
};

} // namespace corvane
