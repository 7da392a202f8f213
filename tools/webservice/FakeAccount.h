#pragma once

#include "FakeWebService.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvane::test {

// A working account behind the fake web service: its products, their leads, its settings and
// founder messages live in memory and change with what the client writes, the way the real
// service keeps them. Scripts set on the service still answer first, so a test can make one
// request fail without losing the rest. Records are kept as the service's own JSON.
class FakeAccount {
public:
    explicit FakeAccount(FakeWebService& service);

    QJsonObject me;
    QList<QJsonObject> products;
    QMap<QString, QList<QJsonObject>> leads; // by product id, in the order served
    QJsonObject credits;
    QJsonObject settings;
    QList<QJsonObject> messages;

    // Statuses the service refuses with 400 "bad_status".
    QSet<QString> refusedStatuses;
    // What a rewrite puts in front of the old draft.
    QString rewritePrefix = QStringLiteral("Rewritten: ");
    // How many new people a search finds.
    int findCount = 1;
    // Each product's voice and receipts as the service keeps them; a product without a voice
    // answers the default one, one without receipts no rows.
    QMap<QString, QJsonObject> voices;
    QMap<QString, QJsonObject> receipts;
    // How long a search holds its answer back, and the credits each person found costs.
    int findDelayMs = 0;
    double findCost = 0;
    // Makes the n-th lead a search finds for a product (its record); unset, a Reddit lead with a
    // draft. A search skips a made lead that would copy one the account has (the same id, thread, or
    // person asking the same thing) and makes the next.
    std::function<QJsonObject(const QJsonObject& product, int n)> makeFound;
    // Founder-message calls as received: ids seen and dismissed, and (id, reply) pairs.
    QStringList seen;
    QStringList dismissed;
    QList<QPair<QString, QString>> replies;

    static QJsonObject product(const QString& id, const QString& name);
    // A lead with a draft, found at `createdAt` (milliseconds since 1970).
    static QJsonObject lead(const QString& id, const QString& productID, const QString& source,
        const QString& status = QStringLiteral("new"), const QString& draft = QStringLiteral("A drafted reply."),
        qint64 fit = 3, double createdAt = 1'700'000'000'000.0);

    void addProduct(const QJsonObject& product);
    void addLead(const QJsonObject& lead);
    // The stored lead with that id, or an empty object.
    QJsonObject findLead(const QString& id) const;
    // Changes a stored lead in place, as another client of the account would.
    void changeLead(const QString& id, const QJsonObject& fields);

    // The account's records as one JSON object, and back (false, changing nothing, when `saved` is
    // not such an object): what a demo keeps across restarts. Test hooks (scripts, refusals, delays,
    // the founder-message calls received) are not part of it.
    QJsonObject saved() const;
    bool restore(const QJsonObject& saved);
    // Called after each request that may have changed the account.
    std::function<void()> changed;

    // From now on only this account's e-mail address with `password` signs in (the password form,
    // then the device approval with its session), the sign-in hands out `key`, and every call of
    // the web API without that key is refused with 401.
    void requireSignIn(const QString& password, const QString& key);

private:
    // A route that may change the account: `changed` is called once it has been answered.
    void handleChange(const QByteArray& method, const QString& pattern, FakeWebService::Handler handler);
    bool isCopy(const QJsonObject& lead) const;
    FakeAnswer updateLead(const FakeRequest& request);
    FakeAnswer redraft(const FakeRequest& request);
    FakeAnswer find(const FakeRequest& request);
    FakeAnswer addProductFrom(const FakeRequest& request);
    FakeAnswer deviceStart();
    FakeAnswer login(const FakeRequest& request);
    FakeAnswer approveDevice(const FakeRequest& request);
    FakeAnswer approveByForm(const FakeRequest& request);
    FakeAnswer deviceToken(const FakeRequest& request);
    QJsonObject* storedLead(const QString& id);

    FakeWebService& m_service;
    int m_made = 0;
    QString m_password;
    QString m_key;
    QSet<QString> m_sessions;
    QMap<QString, QString> m_deviceCodes; // user code by device code
    QSet<QString> m_approved; // device codes
};

} // namespace corvane::test
