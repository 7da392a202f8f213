#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

namespace corvane {

// The settings file's format, as Qt's INI settings read and write it: other copies of the
// application, older ones too, read the file through Qt, so what is written here reads back in
// Qt as the same keys and values. Keys and sections are written in the order of their names,
// which is where Qt puts keys it writes into a new file, so such a file comes out byte for byte
// as Qt would write it (Qt keeps the order an existing file had). A key "group/name" is the key
// "name" of the section "[group]"; keys without a group are under "[General]".
struct IniFile {
    // The keys and values of the file at `path` as Qt reads them; `readWhole` is false when Qt
    // found lines it could not read (those are skipped). A missing file has no keys.
    static QMap<QString, QVariant> read(const QString& path, bool* readWhole = nullptr);
    // The whole file for these keys and values.
    static QByteArray bytes(const QMap<QString, QVariant>& values);
};

} // namespace corvane
