#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace corvane::test {

// Thread pages for practice mode on 127.0.0.1: Reddit-shaped threads at
// /r/<community>/comments/<id>/<slug> and X-shaped ones at /x/<handle>/status/<id>, including the
// sign-in check pages. Each has a reply box and a post button; a posted reply shows on the thread
// as a comment by the signed-in user "test_user" and is recorded. GET /__practice/posts lists the
// posts as JSON for checks from another process.
class PracticeServer : public QObject {
    Q_OBJECT
public:
    struct Post {
        QString path;
        QString text;
        QDateTime at;
    };
    // How the pages look, so tests can show what the page guard must catch.
    enum class Mode { normal, signedOut, captcha };

    explicit PracticeServer(QObject* parent = nullptr);
    // Listens on 127.0.0.1; port 0 picks a free one. False when the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const;

    void setMode(Mode mode) { m_mode = mode; }
    // Also serve the files of `folder` under /__practice/files/ (fixture pages for driver tests).
    void setFileFolder(const QString& folder) { m_files = folder; }
    const QList<Post>& posts() const { return m_posts; }
    QList<Post> postsTo(const QString& path) const;

Q_SIGNALS:
    // A request has come in and is about to be answered.
    void requested(const QByteArray& method, const QString& path);
    void posted(const QString& path, const QString& text);

private:
    void serve(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const QByteArray& method, const QString& path, const QByteArray& body);
    QByteArray threadPage(const QString& path, bool reddit, const QStringList& pieces) const;

    QTcpServer* m_server;
    Mode m_mode = Mode::normal;
    QList<Post> m_posts;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QString m_files;
};

} // namespace corvane::test
