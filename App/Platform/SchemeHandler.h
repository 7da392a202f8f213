#pragma once

#include <QString>

namespace corvane {

// Makes this program the handler of "corvane:" addresses for the user: a desktop entry
// "corvane-url.desktop" in the user's applications folder that starts it with the address, named
// as the default for x-scheme-handler/corvane in the user's mimeapps.list unless the user chose
// another handler there. Written only when something changed.
class SchemeHandler {
public:
    static inline const QString entryName = QStringLiteral("corvane-url.desktop");
    static inline const QString mimeType = QStringLiteral("x-scheme-handler/corvane");

    // `dataHome` and `configHome`: $XDG_DATA_HOME and $XDG_CONFIG_HOME.
    SchemeHandler(QString executable, QString dataHome, QString configHome);
    // The same for the user's own folders.
    explicit SchemeHandler(QString executable);

    // False when a file could not be written.
    bool install() const;

    QString entryPath() const;
    QString mimeAppsPath() const;
    QString entryText() const;

private:
    bool writeMimeApps() const;

    QString m_executable;
    QString m_dataHome;
    QString m_configHome;
};

} // namespace corvane
