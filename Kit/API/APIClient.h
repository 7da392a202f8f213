#pragma once

#include "API/CorvaneAPI.h"
#include "API/FounderMessage.h"
#include "Core/JSON.h"

#include <QNetworkAccessManager>
#include <QUrl>
#include <chrono>
#include <functional>

namespace corvane {

// How long a request may go without any data moving. Finding people and adding a product wait
// much longer than everything else; tests shorten both.
struct APITimeouts {
    std::chrono::milliseconds normal{ 60'000 };
    std::chrono::milliseconds extended{ 240'000 };
};

// The one client of the maker's web service: JSON over HTTPS under one base address, with the
// account's key as a bearer token. Holds nothing between calls; make one whenever it is needed.
class APIClient : public CorvaneAPI {
public:
    // Answers the current key, or nothing when none is stored. Asked once per authenticated
    // request, when the request is built; the client never keeps the key.
    using KeyProvider = std::function<std::optional<QString>()>;
    using EmailCheck = corvane::EmailCheck;
    using FounderMessage = corvane::FounderMessage;

    using Timeouts = APITimeouts;

    // `session` is used, never owned; it must outlive the calls.
    APIClient(QUrl base, QNetworkAccessManager* session, KeyProvider key, Timeouts timeouts = Timeouts());

    const QUrl& base() const { return m_base; }

    // Whether a request gets the long time-out: any path ending in "leads/find", and exactly
    // POST "api/products".
    static bool usesExtendedTimeout(QByteArrayView method, QStringView path);

    QCoro::Task<DeviceStart> deviceStart(QString client) override;
    QCoro::Task<DeviceToken> deviceToken(QString deviceCode) override;
    QCoro::Task<Me> me() override;
    QCoro::Task<Desk> desk() override;
    QCoro::Task<LeadsResponse> leads(QString productID) override;
    using CorvaneAPI::updateLead;
    QCoro::Task<Lead> updateLead(QString id, std::optional<QString> status, std::optional<QString> replyDraft,
        std::optional<QString> postedVia) override;
    QCoro::Task<Lead> redraft(QString leadID) override;
    QCoro::Task<void> markCopied(QString leadID) override;
    QCoro::Task<Receipts> receipts(QString productID) override;
    QCoro::Task<AccountSettings> settings() override;
    QCoro::Task<AccountSettings> updateSettings(AccountSettings settings) override;
    QCoro::Task<std::optional<Voice>> voice(QString productID) override;
    QCoro::Task<std::optional<Voice>> updateVoice(QString productID, Voice voice) override;
    QCoro::Task<CreditsHistory> creditsHistory() override;
    QCoro::Task<SourcesInfo> sources(QString productID) override;
    QCoro::Task<FindResult> findLeads(QString productID, std::optional<QList<QString>> sources, qint64 max) override;
    QCoro::Task<ProductEnvelope> addProduct(QString url) override;

    QCoro::Task<EmailCheck> emailCheck();
    QCoro::Task<QList<FounderMessage>> founderMessages();
    QCoro::Task<void> founderMessageSeen(QString id);
    QCoro::Task<void> founderMessageDismiss(QString id);
    // Sends the first 2000 characters of the reply.
    QCoro::Task<void> founderMessageReply(QString id, QString reply);

    // An id as one path segment: percent-encoded so that "/", "?", "#" and "%" in it cannot
    // reach another path. Throws InvalidAddressError for "", "." and "..".
    static QString pathSegment(const QString& id);

private:
    struct Answer {
        QByteArray bytes;
        int status = 0;
    };

    // Every request goes through here. Throws APIError::noKey(), EncodingError, NetworkError or
    // InvalidAddressError; never looks at the status.
    QCoro::Task<Answer> raw(QByteArray method, QString path, std::optional<JSON> body, bool auth) const;
    // The standard handling: 2xx decodes as T, anything else is APIError::http.
    template <class T>
    QCoro::Task<T> call(QByteArray method, QString path, std::optional<JSON> body = std::nullopt) const;
    // A 2xx answer of any JSON, read and ignored.
    QCoro::Task<void> callIgnoringAnswer(QByteArray method, QString path, JSON body) const;

    QUrl m_base;
    QNetworkAccessManager* m_session;
    KeyProvider m_key;
    Timeouts m_timeouts;
};

} // namespace corvane
