/*
 * Serves make-believe thread pages over a small hand-written HTTP server on the loopback address
 * and records the replies posted to them. Bytes from a socket gather in a buffer of its own until
 * serve() has a whole request; respond() then picks the answer by path, and threadPage() or
 * rootPage() builds the HTML. Accepted replies go into one list, which feeds the thread pages, the
 * root page, the JSON listing and, once keepPostsIn() has named one, the file on disk. The mode
 * decides whether a thread page shows a reply form and whether a posted reply is recorded. A
 * connection carries one request and is closed after its answer.
 */
#include "PracticeServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <optional>

namespace corvane::test {

namespace {

// Text from requests, posts and thread titles goes through here before it enters a page. Double
// quotes are escaped too, so the result also fits inside a quoted attribute such as href or
// action.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// The body must already be encoded, because Content-Length counts its bytes and not its
// characters. Whatever is passed as extraHeaders has to end in CR LF, or it would run into the
// Connection header that follows it.
QByteArray response(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body,
    const QByteArray& extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\n" + extraHeaders
        + "Connection: close\r\n\r\n" + body;
}

// The form body of a posted reply; browsers send line breaks as CR LF.
QString replyText(const QByteArray& body)
{
    // A form writes a space as a plus and a real plus as %2B. The pluses are replaced before the
    // percent-decoding, so "a+b%2Bc" comes out as "a b+c"; the other way round the real plus would
    // be lost.
    QByteArray plus = body;
    plus.replace('+', ' ');
    const QUrlQuery query(QString::fromUtf8(plus));
    return query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Blank lines are dropped and the others become one paragraph each, so "a", an empty line and "b"
// give two paragraphs. It splits on LF alone, which is why replyText() turns CR LF into LF first.
QString paragraphs(const QString& text)
{
    QString html;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            html += QStringLiteral("<p>") + escaped(line) + QStringLiteral("</p>");
    }
    return html;
}

// The saved file and the /__practice/posts answer share this format, and postsFrom() reads it
// back. A change to a key or to the time format has to be made in both functions, or files already
// saved will be refused.
QJsonArray postsJson(const QList<PracticeServer::Post>& posts)
{
    QJsonArray list;
    for (const PracticeServer::Post& post : posts)
        list.append(QJsonObject{ { QStringLiteral("path"), post.path }, { QStringLiteral("text"), post.text },
            { QStringLiteral("at"), post.at.toString(Qt::ISODateWithMs) } });
    return list;
}

// Reads all or nothing: one bad entry refuses the whole list, so a damaged file is never taken
// over in part.
std::optional<QList<PracticeServer::Post>> postsFrom(const QJsonDocument& document)
{
    // Text that doesn't parse as JSON gives a null document, which is no array either. An empty
    // file is therefore refused, while a file holding "[]" is an empty list.
    if (!document.isArray())
        return std::nullopt;
    QList<PracticeServer::Post> posts;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject post = value.toObject();
        const QString path = post.value(QStringLiteral("path")).toString();
        const QDateTime at = QDateTime::fromString(post.value(QStringLiteral("at")).toString(), Qt::ISODateWithMs);
        // An entry that isn't an object turns into an empty one and fails here on its path. An
        // empty text passes, as long as it is a string.
        if (!path.startsWith(u'/') || !post.value(QStringLiteral("text")).isString() || !at.isValid())
            return std::nullopt;
        posts.append(PracticeServer::Post{ path, post.value(QStringLiteral("text")).toString(), at });
    }
    return posts;
}

} // namespace

PracticeServer::PracticeServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Takes all the connections that are waiting, so none is left over when several have come
        // in by the time this runs.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The buffer is keyed by the socket's address, so it has to go before the socket
                // does; a later socket could get the same address and inherit old bytes. The
                // socket is deleted later because this runs inside its own signal.
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

bool PracticeServer::listen(quint16 port)
{
    // Bound to the loopback address, so other computers can't connect to it.
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 PracticeServer::port() const
{
    // Asks the socket and not the number given to listen(), so after listen(0) it tells the port
    // that was really picked. It is 0 while nothing listens.
    return m_server->serverPort();
}

QString PracticeServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QList<PracticeServer::Post> PracticeServer::postsTo(const QString& path) const
{
    // Paths are compared exactly and in their decoded form; the posts come back in the order they
    // are held, oldest first.
    QList<Post> found;
    for (const Post& post : m_posts)
        if (post.path == path)
            found.append(post);
    return found;
}

// Everything that can fail happens on local variables, and the members are set only at the end.
// That is how a failure leaves both the posts and the earlier file name as they were.
bool PracticeServer::keepPostsIn(const QString& file, QString* problem)
{
    QFile saved(file);
    QList<Post> kept;
    // A missing file is the normal first run: it counts as an empty list, and savePosts() creates
    // it with the first reply.
    if (saved.exists()) {
        if (!saved.open(QIODevice::ReadOnly)) {
            *problem = saved.errorString();
            return false;
        }
        const std::optional<QList<Post>> read = postsFrom(QJsonDocument::fromJson(saved.readAll()));
        if (!read) {
            *problem = QStringLiteral("it is not a list of practice posts");
            return false;
        }
        kept = *read;
    }
    // The posts read back go in front of those already in memory, which keeps the list oldest
    // first, as rootPage() expects. Nothing is written here; the next accepted reply saves the
    // joined list.
    m_posts = kept + m_posts;
    m_postsFile = file;
    return true;
}

void PracticeServer::savePosts() const
{
    if (m_postsFile.isEmpty())
        return;
    // QSaveFile doesn't create folders, so the file's folder is made first. It writes to a
    // temporary file that replaces the real one at commit(), so an interrupted save leaves the
    // previous list whole.
    QDir().mkpath(QFileInfo(m_postsFile).absolutePath());
    QSaveFile file(m_postsFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(postsJson(m_posts)).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// Runs again whenever bytes arrive, since a request may come in several pieces. It returns without
// answering until the headers and the announced body are there; the pieces wait in the socket's
// buffer.
void PracticeServer::serve(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // Splitting at LF leaves a CR at the end of the lines; the trimming below takes it off.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    qsizetype length = 0;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    // A request without Content-Length has length 0 and passes. The limit keeps the buffer from
    // growing without end: a body of 1,000,000 bytes is accepted, one of 1,000,001 is refused
    // before it is read in full.
    if (requestLine.size() < 2 || length < 0 || length > 1'000'000) {
        socket->write(response(400, "Bad Request", "text/plain", "bad request"));
        socket->disconnectFromHost();
        return;
    }
    // The 4 is the CR LF CR LF that ends the headers. With headerEnd at 100 and a length of 20,
    // the request is complete at 124 bytes.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    // The query is cut off and percent signs are decoded, so "/r/a%20b?x=1" becomes "/r/a b".
    // Posts are stored and looked up under this form.
    const QString path = QUrl(QString::fromUtf8(requestLine.at(1))).path(QUrl::FullyDecoded);
    // Emptied before answering, so bytes that arrive later can't make the same request run twice.
    // The signal comes before respond(), so a directly connected listener can still change the
    // mode for this answer.
    buffer.clear();
    Q_EMIT requested(requestLine.at(0), path);
    respond(socket, requestLine.at(0), path, body);
    // Closes only after the written answer has gone out, so the answer isn't cut short.
    socket->disconnectFromHost();
}

// The first matching path wins, so the order of the checks matters. Each branch writes exactly one
// response and leaves the closing to serve().
void PracticeServer::respond(QTcpSocket* socket, const QByteArray& method, const QString& path, const QByteArray& body)
{
    if (path == u"/__practice/posts") {
        socket->write(
            response(200, "OK", "application/json", QJsonDocument(postsJson(m_posts)).toJson(QJsonDocument::Compact)));
        return;
    }
    if (path == u"/" && method == "GET") {
        socket->write(response(200, "OK", "text/html; charset=utf-8", rootPage()));
        return;
    }
    // The 18 is the length of "/__practice/files/". A name with a slash or ".." is refused, so
    // files are taken from the folder itself and not from folders below or above it. A refused or
    // unreadable name falls through to the 404 below.
    if (path.startsWith(u"/__practice/files/") && !m_files.isEmpty()) {
        const QString name = path.mid(18);
        QFile file(m_files + QLatin1Char('/') + name);
        if (!name.contains(u"..") && !name.contains(u'/') && file.open(QIODevice::ReadOnly)) {
            socket->write(response(200, "OK", "text/html; charset=utf-8", file.readAll()));
            return;
        }
    }
    // "/r/SaaS/comments/abc/some_slug" gives five pieces: r, SaaS, comments, abc and some_slug.
    // Four are enough, so the slug may be missing, and threadPage() can rely on pieces 0 to 3.
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool reddit = pieces.size() >= 4 && pieces.at(0) == u"r" && pieces.at(2) == u"comments";
    const bool x = pieces.size() >= 4 && pieces.at(0) == u"x" && pieces.at(2) == u"status";
    if (!reddit && !x) {
        socket->write(response(404, "Not Found", "text/html; charset=utf-8",
            "<!doctype html><title>Not found</title><p>There is no practice thread here.</p>"
            "<p><a href=\"/\">All practice threads</a></p>"));
        return;
    }
    // Stands before the POST branch, so a reply sent to this address is redirected as well and not
    // recorded.
    if (reddit && pieces.size() == 5 && pieces.at(3) == u"check" && pieces.at(4) == u"signin") {
        // The sign-in check's own address ends in "/signin", which reads as a sign-in page to anyone
        // judging by address; the check page itself lives next to it.
        socket->write(response(303, "See Other", "text/plain", {},
            "Location: /r/" + QUrl::toPercentEncoding(pieces.at(1)) + "/comments/check/account\r\n"));
        return;
    }
    // Blank replies, and replies in the signed-out and captcha modes, are not recorded, yet they
    // get the same redirect as an accepted one. To learn whether a reply landed, look at the posts
    // and not at the status.
    if (method == "POST") {
        const QString text = replyText(body);
        if (m_mode == Mode::normal && !text.trimmed().isEmpty()) {
            // The post is in the list and the save has been tried before posted() goes out, so a
            // listener already finds it in posts().
            m_posts.append(Post{ path, text, QDateTime::currentDateTimeUtc() });
            savePosts();
            Q_EMIT posted(path, text);
        }
        // Back to the thread, as the sites do, so a reload never posts twice.
        socket->write(
            response(303, "See Other", "text/plain", {}, "Location: " + QUrl::toPercentEncoding(path, "/") + "\r\n"));
        return;
    }
    socket->write(response(200, "OK", "text/html; charset=utf-8", threadPage(path, reddit, pieces)));
}

QByteArray PracticeServer::threadPage(const QString& path, bool reddit, const QStringList& pieces) const
{
    const QString community = pieces.at(1);
    QString html = QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">");
    // Both guard pages return before the reply form is built, so they offer nothing to post with.
    if (m_mode == Mode::signedOut) {
        html += reddit ? QStringLiteral("<title>Reddit - Log in</title></head><body><main><h1>Log in to Reddit</h1>"
                                        "<p>You need an account to join the conversation.</p>")
                       : QStringLiteral("<title>X - Sign in</title></head><body><main><h1>Sign in to X</h1>"
                                        "<p>See what's happening.</p>");
        html += QStringLiteral("<a href=\"#\">Log In</a></main></body></html>");
        return html.toUtf8();
    }
    if (m_mode == Mode::captcha) {
        html += QStringLiteral("<title>Just a moment</title></head><body><main><h1>Verify you are human</h1>"
                               "<p>Complete the security check to continue.</p>"
                               "<label><input type=\"checkbox\"> I'm not a robot</label></main></body></html>");
        return html.toUtf8();
    }
    // A Reddit thread takes its name from the slug, or "thread" without one; an X thread uses the
    // status id. The slug "need_a_tool" stays as it is in the title and becomes "need a tool" in
    // the heading.
    const QString thread = reddit ? pieces.value(4, QStringLiteral("thread")) : pieces.at(3);
    QString comments;
    for (const Post& post : m_posts)
        if (post.path == path)
            comments += QStringLiteral("<article aria-label=\"Comment by test_user\"><p><strong>test_user</strong> · "
                                       "just now</p>")
                + paragraphs(post.text) + QStringLiteral("</article>");
    // The form posts to the page's own path, so the reply is stored under the path this page
    // filters by. Its field must keep the name "text", which replyText() looks for.
    const QString form = QStringLiteral("<form method=\"post\" action=\"") + escaped(path) + QStringLiteral("\">");
    if (reddit) {
        html += QStringLiteral("<title>") + escaped(thread) + QStringLiteral(" : r/") + escaped(community)
            + QStringLiteral("</title></head><body><header><p>Signed in as test_user (practice page)</p></header><main>"
                             "<article aria-label=\"Post\"><p>r/")
            + escaped(community) + QStringLiteral(" · Posted by u/someone</p><h1>")
            + escaped(QString(thread).replace(QLatin1Char('_'), QLatin1Char(' ')))
            + QStringLiteral("</h1><p>Is there a tool that does this? I've tried a few and none fit.</p></article>")
            + form
            + QStringLiteral("<textarea name=\"text\" aria-label=\"Add a comment\" rows=\"4\" cols=\"60\"></textarea>"
                             "<button type=\"submit\">Comment</button></form><section aria-label=\"Comments\">")
            + comments + QStringLiteral("</section></main></body></html>");
    } else {
        html += QStringLiteral("<title>") + escaped(community)
            + QStringLiteral(" on X</title></head><body><header><p>Signed in as "
                             "@test_user (practice page)</p></header><main>"
                             "<article aria-label=\"Post\"><p>@")
            + escaped(community)
            + QStringLiteral("</p><p>Anyone know a tool for this? Asking for a friend.</p></article>") + form
            + QStringLiteral("<textarea name=\"text\" aria-label=\"Post your reply\" rows=\"3\" cols=\"60\"></textarea>"
                             "<button type=\"submit\">Reply</button></form><section aria-label=\"Replies\">")
            + comments + QStringLiteral("</section></main></body></html>");
    }
    return html.toUtf8();
}

QByteArray PracticeServer::rootPage() const
{
    // A fresh list at each visit, and empty when no provider was set. It is extended further down,
    // which leaves the provider's own list alone.
    QList<Thread> threads = m_threads ? m_threads() : QList<Thread>();
    QHash<QString, int> replies;
    for (const Post& post : m_posts)
        ++replies[post.path];
    const auto titleOf = [&threads](const QString& path) {
        for (const Thread& thread : std::as_const(threads))
            if (thread.path == path)
                return thread.title;
        return path;
    };
    // A thread that has replies is listed whether or not it was named.
    for (const Post& post : m_posts)
        if (std::none_of(threads.cbegin(), threads.cend(), [&post](const Thread& t) { return t.path == post.path; }))
            threads.append(Thread{ post.path, post.path });
    // The path was stored decoded, so it is encoded again for the link; slashes are kept so that
    // it still has the same pieces. The title is only escaped, as it is shown and not followed.
    const auto link = [](const QString& path, const QString& title) {
        return QStringLiteral("<a href=\"") + escaped(QString::fromLatin1(QUrl::toPercentEncoding(path, "/")))
            + QStringLiteral("\">") + escaped(title) + QStringLiteral("</a>");
    };

    QString html = QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                                  "<title>Practice pages</title></head><body><main><h1>Practice pages</h1>"
                                  "<p>Replies posted in practice mode land on these threads, never on the real "
                                  "sites.</p><section aria-label=\"Replies\"><h2>Replies that landed</h2>");
    if (m_posts.isEmpty()) {
        html += QStringLiteral("<p>No reply has landed yet.</p>");
    } else {
        html += QStringLiteral("<ul>");
        // Goes from the end of the list to its start, which puts the newest reply on top.
        for (qsizetype i = m_posts.size() - 1; i >= 0; --i) {
            const Post& post = m_posts.at(i);
            html += QStringLiteral("<li>") + link(post.path, titleOf(post.path)) + QStringLiteral(" · ")
                + escaped(post.at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")))
                + QStringLiteral("<blockquote>") + paragraphs(post.text) + QStringLiteral("</blockquote></li>");
        }
        html += QStringLiteral("</ul>");
    }
    html += QStringLiteral("</section><section aria-label=\"Threads\"><h2>Threads</h2>");
    if (threads.isEmpty()) {
        html += QStringLiteral("<p>No thread yet.</p>");
    } else {
        html += QStringLiteral("<ul>");
        for (const Thread& thread : std::as_const(threads)) {
            // A thread nobody replied to isn't in the hash and counts as 0, which shows no number
            // at all.
            const int count = replies.value(thread.path);
            html += QStringLiteral("<li>") + link(thread.path, thread.title)
                + (count == 0        ? QString()
                        : count == 1 ? QStringLiteral(" · 1 reply")
                                     : QStringLiteral(" · %1 replies").arg(count))
                + QStringLiteral("</li>");
        }
        html += QStringLiteral("</ul>");
    }
    html += QStringLiteral("</section></main></body></html>");
    return html.toUtf8();
}

} // namespace corvane::test
