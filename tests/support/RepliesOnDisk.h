#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace corvane::test {

// Which files of a support folder name a reply that may be up, as a launch after a kill would
// find them: the run journal's reply in flight, a posted record in the post history, or an open
// question in the needs-you list (one that names no reply stands for every one). Read straight
// from the files rather than through their stores, since opening a store may write.
inline QStringList filesNamingReply(const QString& folder, const QString& leadID)
{
    const auto read = [&](const QString& name) {
        QFile file(QDir(folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    };
    QStringList files;
    const QJsonObject journal = read(QStringLiteral("run-journal.json")).object();
    if (journal.value(u"active").toBool()
        && journal.value(u"inFlight").toObject().value(u"leadID").toString() == leadID)
        files.append(QStringLiteral("run-journal.json"));
    for (const QJsonValue& record : read(QStringLiteral("sent-log.json")).array()) {
        if (record[u"leadID"].toString() == leadID && record[u"outcome"].toString() == u"posted") {
            files.append(QStringLiteral("sent-log.json"));
            break;
        }
    }
    for (const QJsonValue& item : read(QStringLiteral("needs-you.json")).array()) {
        const bool names = !item[u"leadID"].isString() || item[u"leadID"].toString() == leadID;
        if (item[u"kind"].toString() == u"interrupted" && !item[u"resolved"].toBool() && names) {
            files.append(QStringLiteral("needs-you.json"));
            break;
        }
    }
    return files;
}

} // namespace corvane::test
