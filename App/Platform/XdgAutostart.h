#pragma once

#include "Model/Ports/LoginItem.h"

#include <QString>

namespace corvane {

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
    // An entry an earlier version wrote is written again as this one writes it (with the TryExec
    // that lets a desktop skip it once the program is gone); none is made where there is none.
    void bringUpToDate() const;

private:
    QString entryText() const;

    QString m_executable;
};

} // namespace corvane
