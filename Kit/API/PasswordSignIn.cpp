#include "API/PasswordSignIn.h"

#include "API/APIClient.h"
#include "API/APIError.h"
#include "API/NetworkError.h"
#include "Core/DeletedLater.h"
#include "Core/JSON.h"
#include "Core/URLAppending.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QPointer>
#include <cstring>

namespace corvane {

namespace {

using Reply = DeletedLater<QNetworkReply>;

// Overwrites a buffer that only we hold; a buffer still shared with someone else is theirs.
void wipe(QByteArray& bytes)
{
    if (bytes.isDetached() && !bytes.isEmpty()) {
        volatile char* data = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            data[i] = 0;
    }
    bytes.clear();
}

void wipe(QString& text)
{
    if (text.isDetached() && !text.isEmpty()) {
        volatile char16_t* data = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            data[i] = 0;
    }
    text.clear();
}

int statusOf(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

QNetworkRequest pageRequest(const QUrl& url, const QByteArray& contentType, const QByteArray& origin)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(60'000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("content-type", contentType);
    request.setRawHeader("origin", origin);
    request.setRawHeader("user-agent", "Corvane-Mac/1.0");
    return request;
}

// Sends on the private session and waits for the whole answer. The body lives in a buffer that
// only the reply reads, so it can be wiped in place once the answer is in. A transport failure,
// even after the status line, is the network layer's failure, passed on as it is.
QCoro::Task<Reply> post(QNetworkAccessManager* session, QNetworkRequest request, QByteArray body)
{
    auto* device = new QBuffer;
    device->buffer() = std::move(body);
    device->open(QIODevice::ReadOnly);
    Reply reply(session->post(request, device));
    device->setParent(reply.get());
    co_await reply.get();
    wipe(device->buffer());
    throwIfTransportFailed(*reply);
    co_return reply;
}

std::optional<QUrl> joined(const QUrl& base, const QString& path)
{
    std::optional<QUrl> url = cvAppending(base, path);
    if (!url)
        throw InvalidAddressError(path);
    return url;
}

struct Run {
    const PasswordSignIn& signIn;
    Sleeper& sleeper;
    const CancellationToken* cancel;
    QNetworkAccessManager* session;

    QCoro::Task<DeviceToken> steps(QString email, QString password, PasswordSignIn::Mode mode, bool agree)
    {
        // A client on the private session; both device calls go without a key.
        APIClient client(signIn.base, session, [] { return std::optional<QString>(); });
        QString origin = signIn.base.toString(QUrl::FullyEncoded);
        if (origin.endsWith(u'/'))
            origin.chop(1);
        const QByteArray originHeader = origin.toUtf8();

        const DeviceStart start = co_await client.deviceStart(signIn.client);

        // Sign in.
        const QString page
            = mode == PasswordSignIn::Mode::login ? QStringLiteral("auth/login") : QStringLiteral("auth/signup");
        QByteArray body;
        {
            JSON fields(JSON::Object{});
            fields.insert(QStringLiteral("email"), email);
            fields.insert(QStringLiteral("password"), password);
            if (mode == PasswordSignIn::Mode::signup)
                fields.insert(QStringLiteral("agree"), agree);
            body = fields.data();
        }
        Reply signedIn = co_await post(
            session, pageRequest(*joined(signIn.base, page), "application/json", originHeader), std::move(body));
        const int signInStatus = statusOf(signedIn.get());
        const QByteArray signInAnswer = signedIn->readAll();
        const QString cookie = PasswordSignIn::sessionCookie(signedIn.get());
        signedIn.reset();
        wipe(password);
        if (signInStatus < 200 || signInStatus > 299)
            throw APIErrorBody::fromAnswer(signInAnswer).toError(signInStatus);
        if (cookie.isEmpty())
            throw APIError::http(signInStatus, QStringLiteral("no_session"),
                QStringLiteral("Signed in, but the server didn't start a session."));

        // Approve the device code with the web session. The user code is written with the
        // unreserved characters only, so nothing in it can end the query parameter.
        const QString code = QString::fromLatin1(QUrl::toPercentEncoding(start.user_code));
        QNetworkRequest approval
            = pageRequest(*joined(signIn.base, QStringLiteral("device?code=") + code + QStringLiteral("&client=mac")),
                "application/x-www-form-urlencoded", originHeader);
        approval.setRawHeader("cookie", cookie.toUtf8());
        Reply approved = co_await post(session, approval, QByteArrayLiteral("decision=approve"));
        const int approvalStatus = statusOf(approved.get());
        approved.reset();
        if (approvalStatus < 200 || approvalStatus > 399)
            throw APIError::http(approvalStatus, QStringLiteral("approve_failed"),
                QStringLiteral("The server didn't accept the sign-in (%1).").arg(approvalStatus));

        // Collect the key.
        for (int poll = 1;; ++poll) {
            bool pending = false;
            try {
                co_return co_await client.deviceToken(start.device_code);
            } catch (const APIError& error) {
                if (error.kind() != APIError::Kind::pending)
                    throw;
                pending = true;
            }
            Q_ASSERT(pending);
            co_await sleeper.sleep(PasswordSignIn::pollGap, cancel);
            if (poll == PasswordSignIn::pollCount)
                throw APIError::expired();
        }
    }
};

} // namespace

std::optional<PasswordSignIn::Mode> PasswordSignIn::modeFromRawValue(QStringView raw)
{
    if (raw == u"login")
        return Mode::login;
    if (raw == u"signup")
        return Mode::signup;
    return std::nullopt;
}

QString PasswordSignIn::rawValue(Mode mode)
{
    return mode == Mode::login ? QStringLiteral("login") : QStringLiteral("signup");
}

PasswordSignIn::PasswordSignIn(QUrl base, QString client)
    : base(std::move(base))
    , client(std::move(client))
{
}

QCoro::Task<DeviceToken> PasswordSignIn::run(
    QString email, QString password, Mode mode, bool agreeToTerms, const CancellationToken* cancel) const
{
    if (cancel && cancel->isCancelled())
        throw CancelledError();

    // The private session: in memory only, no cookie store in use, no redirect followed. It goes
    // later, not as this coroutine ends: an abort resumes the flow from inside the reply's own
    // signal, and the flow can end right there, while the reply (the session's child) and the
    // cancel handler are still on the stack.
    const DeletedLater<QNetworkAccessManager> session(new QNetworkAccessManager);
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QMetaObject::Connection stop;
    if (cancel)
        stop = QObject::connect(cancel, &CancellationToken::cancelled, session.get(), [raw = session.get()] {
            // Each abort may run the flow on to its next request or its end; a reply gone meanwhile
            // is skipped.
            const QList<QNetworkReply*> open = raw->findChildren<QNetworkReply*>();
            const QList<QPointer<QNetworkReply>> replies(open.cbegin(), open.cend());
            for (const QPointer<QNetworkReply>& reply : replies)
                if (reply)
                    reply->abort();
        });

    std::shared_ptr<Sleeper> sleeper = m_sleeper;
    Run flow{ *this, *sleeper, cancel, session.get() };
    std::exception_ptr failure;
    try {
        co_return co_await flow.steps(std::move(email), std::move(password), mode, agreeToTerms);
    } catch (...) {
        failure = std::current_exception();
    }
    QObject::disconnect(stop);
    // Whatever went wrong, a cancel is what the caller asked for and what it hears.
    if (cancel && cancel->isCancelled())
        throw CancelledError();
    std::rethrow_exception(failure);
}

QString PasswordSignIn::sessionCookie(const QNetworkReply* response)
{
    if (!response)
        return {};
    const QList<QNetworkCookie> cookies
        = response->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    QStringList pairs;
    for (const QNetworkCookie& cookie : cookies)
        pairs.append(QString::fromUtf8(cookie.name() + '=' + cookie.value()));
    return pairs.join(u"; ");
}

} // namespace corvane
