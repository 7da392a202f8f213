/*
 * Runs a small HTTP/1.1 server on the loopback address, with or without TLS, that answers one
 * request per connection from routes held in memory. Bytes gather in a buffer per socket until a
 * request is complete; the request is then recorded, announced by a signal and matched to an
 * answer. The gate may refuse it first, then scripts, handlers and built-in defaults are tried in
 * that order, and a 404 closes the list. The chosen answer goes out at once, after a delay, or
 * when a hold is released. Every route pattern is compared segment by segment with the raw path,
 * which has no leading slash and no query.
 */
#include "FakeWebService.h"

#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace corvane::test {

namespace {

// A status without a case gets the plain word "Status", as happens with the 206 that serveFile
// sends; HTTP clients go by the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 428:
        return "Precondition Required";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Empty parts are kept, so a trailing slash counts: "ingest/capture/" splits into "ingest",
// "capture" and "", and a pattern without that slash does not match it.
QStringList segments(const QString& path)
{
    return path.split(u'/');
}

bool matches(const QStringList& pattern, const QStringList& path)
{
    if (pattern.size() != path.size())
        return false;
    for (qsizetype i = 0; i < pattern.size(); ++i)
        if (pattern.at(i) != u"*" && pattern.at(i) != path.at(i))
            return false;
    return true;
}

// A lead as the service sends it, for the default answers.
const char* const sampleLead
    = "{\"id\":\"lead-1\",\"product_id\":\"prod-1\",\"source\":\"reddit\","
      "\"url\":\"https://www.reddit.com/r/SaaS/comments/abc/need_a_crm/\",\"author\":\"founder42\","
      "\"title\":\"r/SaaS: Need a simple CRM (Reddit)\",\"quote\":\"Any simple CRM for a two-person team?\","
      "\"fit\":4,\"status\":\"new\",\"reply_draft\":\"We built one for exactly this.\","
      "\"prediction\":{\"removal\":{\"risk\":20,\"level\":\"low\"}},\"created_at\":1700000000000}";

} // namespace

// Tells a header sent with an empty value from one not sent at all, which header() cannot, since
// it returns an empty array for both. Lowering only the wanted name is enough because readFrom
// stores field names in lower case.
bool FakeRequest::hasHeader(QByteArrayView name) const
{
    const QByteArray lower = name.toByteArray().toLower();
    for (const auto& field : headers)
        if (field.first == lower)
            return true;
    return false;
}

// A field sent more than once comes back as one value in the order received: "a" and then "b" give
// "a, b".
QByteArray FakeRequest::header(QByteArrayView name) const
{
    const QByteArray lower = name.toByteArray().toLower();
    QByteArrayList values;
    for (const auto& field : headers)
        if (field.first == lower)
            values.append(field.second);
    return values.join(", ");
}

FakeAnswer FakeAnswer::json(QByteArray body, int status)
{
    FakeAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return answer;
}

FakeAnswer FakeAnswer::text(QByteArray body, int status, QByteArray contentType)
{
    FakeAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers.append(qMakePair(QByteArray("Content-Type"), std::move(contentType)));
    return answer;
}

// Adds a field and never replaces one, so a second Content-Type would be sent beside the first.
// The reference allows chaining on a temporary answer; a caller has to copy the result before the
// full expression ends, as returning it by value does.
FakeAnswer& FakeAnswer::withHeader(QByteArray name, QByteArray value)
{
    headers.append(qMakePair(std::move(name), std::move(value)));
    return *this;
}

// Counts only for an answer that is not held: respond starts the timer for values above zero, and
// a held answer goes out as soon as it is released.
FakeAnswer& FakeAnswer::delayed(int milliseconds)
{
    delayMs = milliseconds;
    return *this;
}

// Content-Length still states the whole body, which is how the client can tell that it was cut.
// With a body of 10 bytes, cutAfter(4) announces 10, sends 4 and closes the connection.
FakeAnswer& FakeAnswer::cutAfter(qsizetype bytes)
{
    ending = Ending::cut;
    bodyBytesSent = bytes;
    return *this;
}

// Sends the same short body as cutAfter but leaves the connection open, so the client waits for
// the rest. Both set the same two fields, so the later call wins.
FakeAnswer& FakeAnswer::stallAfter(qsizetype bytes)
{
    ending = Ending::stall;
    bodyBytesSent = bytes;
    return *this;
}

FakeWebService::FakeWebService(Transport transport, quint16 port, QObject* parent)
    : QObject(parent)
    , m_transport(transport)
{
    if (transport == Transport::tls) {
        auto* server = new QSslServer(this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QFile certFile(certificatePath());
        QFile keyFile(QStringLiteral(CORVANE_FAKE_CERT_DIR "/key.pem"));
        if (certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
            // The configuration takes the certificate and its key together, once both files are
            // open. The key has to be an RSA key in PEM form.
            tls.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
            tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        }
        // The server asks the client for no certificate of its own.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    // Unlike newConnection, this signal comes once the socket is in the pending queue, which for
    // QSslServer is after the TLS handshake, so accept() finds a socket it can take.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeWebService::accept);
    m_server->listen(QHostAddress::LocalHost, port);
    // Has to follow listen(): the default device answers contain base(), and with port 0 the real
    // port is known only once the server is listening.
    installDefaults();
}

FakeWebService::~FakeWebService() = default;

QString FakeWebService::certificatePath()
{
    // The macro has to be a string literal, since it is joined to the file name at compile time.
    return QStringLiteral(CORVANE_FAKE_CERT_DIR "/cert.pem");
}

quint16 FakeWebService::port() const
{
    return m_server->serverPort();
}

QUrl FakeWebService::base() const
{
    QUrl url;
    url.setScheme(m_transport == Transport::tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(QStringLiteral("/"));
    return url;
}

// The newest script for a route is tried first. Its answers are used up in order and the last one
// repeats: a 500 followed by a 200 fails the first request and serves every later one. A script
// with an empty list is passed over, so older routes answer.
void FakeWebService::script(const QByteArray& method, const QString& pattern, QList<FakeAnswer> answers)
{
    m_routes.prepend({ method, segments(pattern), std::move(answers), {} });
}

void FakeWebService::script(const QByteArray& method, const QString& pattern, FakeAnswer answer)
{
    script(method, pattern, QList<FakeAnswer>{ std::move(answer) });
}

// Newest first as well, so a later handler replaces an earlier one for the same method and
// pattern, while scripts still come before both.
void FakeWebService::handle(const QByteArray& method, const QString& pattern, Handler handler)
{
    m_handlers.prepend({ method, segments(pattern), {}, std::move(handler) });
}

// Handlers, defaults and holds stay in force, so requests fall back to them.
void FakeWebService::resetScripts()
{
    m_routes.clear();
}

// Holds back the sending only. The answer is still chosen when the request arrives, so a script's
// answer is used up and a handler's changes are made before the client hears anything.
void FakeWebService::hold(const QByteArray& method, const QString& pattern)
{
    m_holds.append({ method, segments(pattern), {}, {} });
}

// Sends the waiting answers in the order their requests came, but keeps the holds, so later
// matching requests wait again until the next release or stopHolding.
void FakeWebService::releaseHeld()
{
    // An answer sent here may bring the next request, which is held anew.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const std::function<void()>& send : held)
        send();
}

void FakeWebService::stopHolding()
{
    // Cleared before the release, so that a request brought on by a released answer is not caught
    // by the old holds.
    m_holds.clear();
    releaseHeld();
}

// Splits before decoding, so an encoded slash stays within its segment: "api/leads/a%2Fb" gives
// "api", "leads" and "a/b". Route matching works on the undecoded text instead.
QStringList FakeWebService::pathSegments(const FakeRequest& request)
{
    QStringList decoded;
    for (const QString& part : segments(request.path))
        decoded.append(QUrl::fromPercentEncoding(part.toUtf8()));
    return decoded;
}

// Looks at the path alone, so requests of every method are returned together, whatever their
// query.
QList<FakeRequest> FakeWebService::requestsTo(const QString& pattern) const
{
    const QStringList wanted = segments(pattern);
    QList<FakeRequest> found;
    for (const FakeRequest& request : m_requests)
        if (matches(wanted, segments(request.path)))
            found.append(request);
    return found;
}

void FakeWebService::serveFile(const QString& path, QByteArray bytes, QByteArray contentType)
{
    handle("HEAD", path, [contentType](const FakeRequest&) {
        return FakeAnswer::text("", 200, contentType).withHeader("Accept-Ranges", "bytes");
    });
    handle("GET", path, [bytes, contentType](const FakeRequest& request) {
        const QByteArray range = request.header("range");
        // Empty content has to leave here, because the bounds below would otherwise run from 0 to
        // -1, which qBound does not accept.
        if (!range.startsWith("bytes=") || bytes.isEmpty())
            return FakeAnswer::text(bytes, 200, contentType).withHeader("Accept-Ranges", "bytes");
        const QList<QByteArray> ends = range.mid(6).split('-');
        const qsizetype first = qBound<qsizetype>(0, ends.value(0).toLongLong(), bytes.size() - 1);
        // Both ends are inclusive, hence the + 1 in the length. For 10 bytes, "bytes=2-4" sends 3
        // bytes as "bytes 2-4/10", "bytes=7-" sends bytes 7 to 9, and "bytes=2-99" is trimmed to 2
        // to 9.
        const qsizetype last = ends.value(1).isEmpty()
            ? bytes.size() - 1
            : qBound<qsizetype>(first, ends.value(1).toLongLong(), bytes.size() - 1);
        return FakeAnswer::text(bytes.mid(first, last - first + 1), 206, contentType)
            .withHeader("Accept-Ranges", "bytes")
            .withHeader("Content-Range",
                "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                    + QByteArray::number(bytes.size()));
    });
}

void FakeWebService::installDefaults()
{
    // The this-> is needed because the local variable hides the method of the same name. The
    // address ends in a slash, so "device" is appended to it directly.
    const QByteArray base = this->base().toString().toUtf8();
    const QByteArray lead = sampleLead;
    const QByteArray product = "{\"id\":\"prod-1\",\"name\":\"Tiny CRM\",\"domain\":\"tinycrm.io\","
                               "\"url\":\"https://tinycrm.io\",\"profile\":{\"one_liner\":\"A CRM for two\"}}";
    const QByteArray credits = "{\"enabled\":true,\"balance\":40}";
    const QByteArray settings = "{\"sender_name\":\"Sam\",\"ready\":true,\"reddit_username\":\"sam_builds\"}";
    const QByteArray voice = "{\"voice\":{\"voice\":\"we\",\"tone\":\"friendly\",\"dos\":[\"be brief\"]}}";
    const QByteArray empty = "{}";

    // The answers agree with one another: the same product, lead and credits appear wherever they
    // are served, so a client can go from the desk to a lead and its draft without a script.
    // Nothing a client writes changes them; state that changes needs a handler.
    const QList<std::tuple<QByteArray, QString, FakeAnswer>> defaults{
        { "POST", QStringLiteral("api/device/start"),
            FakeAnswer::json("{\"device_code\":\"dev-1\",\"user_code\":\"ABCD-EFGH\",\"verification_uri\":\"" + base
                + "device\",\"verification_uri_complete\":\"" + base
                + "device?code=ABCD-EFGH\",\"interval\":2,\"expires_in\":600}") },
        { "POST", QStringLiteral("api/device/token"),
            FakeAnswer::json("{\"api_key\":\"key-1\",\"email\":\"sam@example.com\"}") },
        { "GET", QStringLiteral("api/me"),
            FakeAnswer::json("{\"id\":\"user-1\",\"email\":\"sam@example.com\",\"name\":\"Sam\","
                             "\"plan\":{\"status\":\"active\",\"days_left\":12}}") },
        { "GET", QStringLiteral("api/desk"),
            FakeAnswer::json("{\"products\":[" + product + "],\"credits\":" + credits + ",\"costs\":{\"lead\":1}}") },
        { "GET", QStringLiteral("api/products/*/leads"),
            FakeAnswer::json("{\"leads\":[" + lead + "],\"credits\":" + credits + "}") },
        { "PATCH", QStringLiteral("api/leads/*"), FakeAnswer::json("{\"lead\":" + lead + "}") },
        { "POST", QStringLiteral("api/leads/*/draft"), FakeAnswer::json("{\"lead\":" + lead + "}") },
        { "POST", QStringLiteral("api/leads/*/copied"), FakeAnswer::json(empty) },
        { "GET", QStringLiteral("api/products/*/receipts"),
            FakeAnswer::json("{\"rows\":[{\"draft_id\":\"lead-1\",\"visitors\":3}],\"totals\":{\"visitors\":3}}") },
        { "GET", QStringLiteral("api/settings"), FakeAnswer::json(settings) },
        { "PATCH", QStringLiteral("api/settings"), FakeAnswer::json(settings) },
        { "GET", QStringLiteral("api/products/*/voice"), FakeAnswer::json(voice) },
        { "PUT", QStringLiteral("api/products/*/voice"), FakeAnswer::json(voice) },
        { "GET", QStringLiteral("api/credits/history"),
            FakeAnswer::json("{\"balance\":40,\"rows\":[{\"delta\":-1,\"what\":\"lead\"}]}") },
        { "GET", QStringLiteral("api/products/*/sources"),
            FakeAnswer::json(
                "{\"available\":[{\"id\":\"reddit\",\"name\":\"Reddit\"},{\"id\":\"hn\",\"label\":\"HN\"}],"
                "\"auto\":{\"pick\":[\"reddit\"]},\"max_choices\":[10,25],\"cost\":1,\"credits\":"
                + credits + "}") },
        { "POST", QStringLiteral("api/products/*/leads/find"),
            FakeAnswer::json("{\"leads\":[" + lead + "],\"found\":1,\"charged\":1,\"credits\":" + credits + "}") },
        { "POST", QStringLiteral("api/products"),
            FakeAnswer::json("{\"product\":" + product + ",\"existing\":false}") },
        { "GET", QStringLiteral("api/credits/verify-email"),
            FakeAnswer::json("{\"verified\":true,\"email\":\"sam@example.com\"}") },
        { "GET", QStringLiteral("api/messages"), FakeAnswer::json("{\"messages\":[]}") },
        { "GET", QStringLiteral("api/config"),
            FakeAnswer::json("{\"google\":true,\"password\":true,\"posthog\":{\"key\":\"phc_test\"}}") },
        // The analytics capture endpoint the telemetry posts to under the same base.
        { "POST", QStringLiteral("ingest/capture/"), FakeAnswer::json("{\"status\":1}") },
        { "POST", QStringLiteral("api/messages/*/seen"), FakeAnswer::json(empty) },
        { "POST", QStringLiteral("api/messages/*/dismiss"), FakeAnswer::json(empty) },
        { "POST", QStringLiteral("api/messages/*/reply"), FakeAnswer::json(empty) },
        // The web pages of the password sign-in: a session cookie, and the approval's redirect.
        { "POST", QStringLiteral("auth/login"),
            FakeAnswer::json("{\"ok\":true}").withHeader("Set-Cookie", "cv_session=s1; Path=/; HttpOnly") },
        { "POST", QStringLiteral("auth/signup"),
            FakeAnswer::json("{\"ok\":true}").withHeader("Set-Cookie", "cv_session=s1; Path=/; HttpOnly") },
        { "POST", QStringLiteral("device"), FakeAnswer::text("", 303).withHeader("Location", "/device/done") },
    };
    for (const auto& [method, pattern, answer] : defaults)
        m_defaults.append({ method, segments(pattern), { answer }, {} });
}

void FakeWebService::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied. The buffer
    // entry has to exist before readFrom is called, which ignores sockets without one.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Deleted only once closed: deleting at once would drop an answer not yet written.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no further signal would
        // announce them.
        readFrom(socket);
    }
}

void FakeWebService::readFrom(QTcpSocket* socket)
{
    // A buffer entry means that the connection still waits for its request. Once the request has
    // been taken or the socket has closed, the entry is gone and late calls end here.
    if (!m_buffers.contains(socket))
        return;
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // The head is not complete yet; the bytes stay in the buffer and parsing starts over when more
    // arrive.
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    FakeRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    QByteArray target = requestLine.value(1);
    // Patterns are written without the leading slash, so "/api/me" becomes "api/me" before it is
    // matched or recorded.
    if (target.startsWith('/'))
        target.remove(0, 1);
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
    request.query = question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));
    // Stays 0 without a Content-Length, so such a request is complete at the end of its head.
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append(qMakePair(name, value));
        if (name == "content-length")
            length = value.toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n". With the head ending at 100 and a body of 20 bytes,
    // nothing is answered until 124 bytes are in.
    if (buffer.size() < headEnd + 4 + length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    // Has to come after the last use of `buffer`, which refers to the entry removed here; the
    // request holds its own copies. Dropping readyRead as well limits the connection to one
    // request, matching the "Connection: close" of the answer, while the disconnected handler
    // stays to delete the socket.
    m_buffers.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Recorded before the signal, so a directly connected slot already finds the request in the
    // list. The answer is chosen only afterwards, so such a slot can still script this very
    // request.
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    respond(socket, request);
}

FakeAnswer FakeWebService::answerFor(const FakeRequest& request)
{
    // The gate comes before every route, so a refused request uses up no scripted answer and
    // reaches no handler.
    if (m_gate) {
        if (std::optional<FakeAnswer> refused = m_gate(request))
            return *refused;
    }
    const QStringList path = segments(request.path);
    for (Route& route : m_routes) {
        if (route.method != request.method || !matches(route.pattern, path) || route.answers.isEmpty())
            continue;
        // The last answer is copied and not taken, which is what makes it repeat.
        return route.answers.size() > 1 ? route.answers.takeFirst() : route.answers.first();
    }
    for (const Route& route : std::as_const(m_handlers))
        if (route.method == request.method && matches(route.pattern, path))
            return route.handler(request);
    for (const Route& route : std::as_const(m_defaults))
        if (route.method == request.method && matches(route.pattern, path))
            return route.answers.first();
    return FakeAnswer::json("{\"error\":\"not_found\"}", 404);
}

void FakeWebService::respond(QTcpSocket* socket, const FakeRequest& request)
{
    const FakeAnswer answer = answerFor(request);
    // A held or delayed answer may outlive its socket, which is deleted once the client
    // disconnects; the guarded pointer then turns null and nothing is sent. The lambda keeps its
    // own copy of the answer for the same reason.
    QPointer<QTcpSocket> target(socket);
    auto send = [target, answer] {
        if (!target || target->state() != QAbstractSocket::ConnectedState)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        for (const auto& field : answer.headers)
            out += field.first + ": " + field.second + "\r\n";
        // States the full body size even when fewer bytes follow, so a cut or stalled answer looks
        // incomplete to the client.
        out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += answer.ending == FakeAnswer::Ending::whole ? answer.body : answer.body.left(answer.bodyBytesSent);
        target->write(out);
        // A stalled answer keeps its connection open until the client gives up on it.
        if (answer.ending != FakeAnswer::Ending::stall)
            target->disconnectFromHost();
    };
    const QStringList path = segments(request.path);
    const bool held = std::any_of(m_holds.cbegin(), m_holds.cend(),
        [&](const Route& route) { return route.method == request.method && matches(route.pattern, path); });
    // A hold outranks a delay. For a delayed answer the socket is the timer's context, so the
    // timer does not fire once the socket is deleted.
    if (held)
        m_held.append(send);
    else if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, socket, send);
    else
        send();
}

} // namespace corvane::test
