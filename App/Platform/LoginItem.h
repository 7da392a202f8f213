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

// The freedesktop.org autostart entry: "corvane.desktop" in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), starting `executable`.
class XdgAutostart : public LoginItem {
public:
    explicit XdgAutostart(QString executable);

    // The entry's path for the current XDG configuration folder.
    static QString entryPath();
    // An installed copy is `PREFIX/bin/corvane` with the desktop entry that installing put in
    // `PREFIX/share/applications`, whatever the prefix: /usr, /usr/local, ~/.local, /opt/….
    static bool isInstalledPath(const QString& executable);

    bool applies() const override;
    bool isEnabled() const override;
    void setEnabled(bool enabled) override;

private:
    QString m_executable;
};

} // namespace corvane
