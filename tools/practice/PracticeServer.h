#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace corvane::test {

// Thread pages for practice mode on 127.0.0.1: Reddit-shaped threads at
// /r/<community>/comments/<id>/<slug> and X-shaped ones at /x/<handle>/status/<id>, including the
// sign-in check pages. Each has a reply box and a post button; a posted reply shows on the thread
// as a comment by the signed-in user "test_user" and is recorded. The root page lists the threads
// and the replies that landed on them; GET /__practice/posts lists the posts as JSON for checks
// from another process.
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

    // A thread the root page lists: its path here and its title.
    struct Thread {
        QString path;
        QString title;
    };

    void setMode(Mode mode) { m_mode = mode; }
    // The threads the root page lists besides those with replies, asked at each visit.
    void setThreads(std::function<QList<Thread>()> threads) { m_threads = std::move(threads); }
    // Keeps the posts in `file` from now on: those there are read back, and each new one is written
    // there. False, with the reason, when the file is there but cannot be read; nothing changes then.
    bool keepPostsIn(const QString& file, QString* problem);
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
    QByteArray rootPage() const;
    void savePosts() const;

    QTcpServer* m_server;
    Mode m_mode = Mode::normal;
    QList<Post> m_posts;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QString m_files;
    QString m_postsFile;
    std::function<QList<Thread>()> m_threads;
};

} // namespace corvane::test
