#pragma once

#include "Core/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cerrno>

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

// Watches a support folder, from the moment a reply is handed over to go up, for a moment when
// no file there names it: before every file write anywhere, and whenever asked. While armed, the
// one file named `refusing` fails its writes as a full disk does. Process-wide while it lives.
class ReplyWatch {
public:
    ReplyWatch(QString folder, QString refusing)
        : m_folder(std::move(folder))
        , m_refusing(std::move(refusing))
    {
        setFileWriteFault([this](const QString& path) {
            const QString name = QFileInfo(path).fileName();
            check(QStringLiteral("before writing ") + name);
            return armed && name == m_refusing ? ENOSPC : 0;
        });
    }
    ~ReplyWatch() { setFileWriteFault(nullptr); }
    ReplyWatch(const ReplyWatch&) = delete;
    ReplyWatch& operator=(const ReplyWatch&) = delete;

    // The reply of this lead is going up now.
    void goesUp(const QString& leadID)
    {
        m_handed.append(leadID);
        check(QStringLiteral("as it goes up"));
    }
    void check(const QString& moment)
    {
        for (const QString& leadID : m_handed)
            if (filesNamingReply(m_folder, leadID).isEmpty())
                m_unnamed.append(leadID + QStringLiteral(" ") + moment);
    }
    // The leads whose replies went up, or may have, in order.
    const QStringList& handed() const { return m_handed; }
    // Each time a reply was named nowhere: its lead and the moment.
    const QStringList& unnamed() const { return m_unnamed; }

    bool armed = false;

private:
    QString m_folder;
    QString m_refusing;
    QStringList m_handed;
    QStringList m_unnamed;
};

} // namespace corvane::test
