#include "Core/Keychain.h"

#include "Core/Settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QThread>
#include <coroutine>
#include <memory>
#include <qt6keychain/keychain.h>
#include <vector>

namespace corvane {

namespace {

const QString baseService = QStringLiteral("com.brimlake.corvane.v3");

// Starts a job and resumes the coroutine when it ends. The connection is made before the job
// starts, so an answer that comes back at once is not missed.
struct JobDone {
    QKeychain::Job* job;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(
            job, &QKeychain::Job::finished, job, [waiting] { waiting.resume(); }, Qt::SingleShotConnection);
        job->start();
    }
    void await_resume() const noexcept { }
};

// Resumes the coroutine at the next `settled`; connected directly and once, so a signal that
// fires twice cannot reach an awaiter that is already gone.
struct Settled {
    Keychain* keychain;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(
            keychain, &Keychain::settled, keychain, [waiting] { waiting.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept { }
};

struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <class J> std::unique_ptr<J, JobDeleter> makeJob(const QString& service, const QString& account)
{
    std::unique_ptr<J, JobDeleter> job(new J(service));
    job->setAutoDelete(false);
    // A plain file in place of the Secret Service would leave secrets readable on disk.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// The account's text, or none for bytes that are not UTF-8.
std::optional<QString> decodeSecret(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> Keychain::profile()
{
    static const std::optional<QString> value = [] {
        std::optional<QString> stored = Settings::shared().string(QStringLiteral("CVProfile"));
        return stored && !stored->isEmpty() ? stored : std::nullopt;
    }();
    return value;
}

QString Keychain::serviceFor(const std::optional<QString>& profile)
{
    if (!profile || profile->isEmpty())
        return baseService;
    return baseService + QStringLiteral(".profile.") + *profile;
}

QString Keychain::service()
{
    static const QString value = serviceFor(profile());
    return value;
}

QString Keychain::randomToken(int bytes)
{
    const qsizetype count = qMax(bytes, 0);
    std::vector<quint32> words((count + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray random(reinterpret_cast<const char*>(words.data()), count);
    const QByteArray text = random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("cvm_") + QString::fromLatin1(text);
}

Keychain& Keychain::shared()
{
    static Keychain* instance = [] {
        auto* keychain = new Keychain(service());
        if (QCoreApplication::instance())
            keychain->moveToThread(QCoreApplication::instance()->thread());
        return keychain;
    }();
    return *instance;
}

Keychain::Keychain(QString service, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
{
}

Keychain::~Keychain() = default;

QCoro::Task<void> Keychain::load(QStringList accounts)
{
    // With nothing to read, one read of an account nobody uses still tells whether a Secret
    // Service answers.
    if (accounts.isEmpty())
        accounts.append(QStringLiteral("availability-check"));
    // A keychain dropped while the Secret Service is still answering must not be touched again.
    const QPointer<Keychain> self(this);
    ++m_loadsUnderWay;
    bool available = true;
    for (const QString& account : std::as_const(accounts)) {
        auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, account);
        co_await JobDone{ job.get() };
        if (!self)
            co_return;
        if (job->error() == QKeychain::EntryNotFound)
            continue;
        if (job->error() != QKeychain::NoError) {
            qWarning("Keychain: the Secret Service is not available (%s); secrets stay in memory for this run",
                qUtf8Printable(job->errorString()));
            available = false;
            break;
        }
        const std::optional<QString> secret = decodeSecret(job->binaryData());
        std::lock_guard guard(m_lock);
        if (secret && !m_touched.contains(account))
            m_values.insert(account, *secret);
    }
    --m_loadsUnderWay;
    m_loaded = true;
    m_available = available;
    updatePersistence();
    Q_EMIT settled();
}

bool Keychain::isLoaded() const
{
    return m_loaded;
}

bool Keychain::isPersistent() const
{
    return m_persistent;
}

std::optional<QString> Keychain::get(const QString& account) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_values.constFind(account);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void Keychain::set(const std::optional<QString>& value, const QString& account)
{
    {
        std::lock_guard guard(m_lock);
        if (value)
            m_values.insert(account, *value);
        else
            m_values.remove(account);
        m_touched.insert(account);
        if (!m_pending.contains(account))
            m_pending.append(account);
    }
    // The write-through runs on this object's thread, whichever thread changed the secret.
    QMetaObject::invokeMethod(
        this, [this] { drainWrites(); }, Qt::AutoConnection);
}

QCoro::Task<void> Keychain::drainWrites()
{
    // One drain at a time keeps the writes of one account in order. Each write stands on its own:
    // a Secret Service that refused one (a locked keyring, a lost connection) may take the next,
    // and a sign-out that is never written would sign the old account in at the next launch.
    if (m_draining)
        co_return;
    const QPointer<Keychain> self(this);
    m_draining = true;
    while (true) {
        QString account;
        std::optional<QString> value;
        {
            std::lock_guard guard(m_lock);
            if (m_pending.isEmpty())
                break;
            account = m_pending.takeFirst();
            const auto it = m_values.constFind(account);
            if (it != m_values.constEnd())
                value = *it;
        }
        QKeychain::Error error;
        QString problem;
        if (value) {
            auto job = makeJob<QKeychain::WritePasswordJob>(m_service, account);
            job->setBinaryData(value->toUtf8());
            co_await JobDone{ job.get() };
            if (!self)
                co_return;
            error = job->error();
            problem = job->errorString();
        } else {
            auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, account);
            co_await JobDone{ job.get() };
            if (!self)
                co_return;
            error = job->error();
            problem = job->errorString();
            // Nothing to delete is a removal that already holds.
            if (error == QKeychain::EntryNotFound)
                error = QKeychain::NoError;
        }
        if (error == QKeychain::NoError) {
            m_unsaved.remove(account);
        } else {
            qWarning("Keychain: could not save the secret of %s (%s); it stays in memory for this run",
                qUtf8Printable(account), qUtf8Printable(problem));
            m_unsaved.insert(account);
        }
        updatePersistence();
        if (error != QKeychain::NoError)
            Q_EMIT writeFailed(account, problem);
    }
    m_draining = false;
    Q_EMIT settled();
}

QCoro::Task<bool> Keychain::flush()
{
    while (true) {
        bool idle;
        {
            std::lock_guard guard(m_lock);
            idle = m_loadsUnderWay == 0 && !m_draining && m_pending.isEmpty();
        }
        if (idle)
            co_return m_unsaved.isEmpty();
        co_await Settled{ this };
    }
}

void Keychain::updatePersistence()
{
    const bool persistent = m_loaded && m_available && m_unsaved.isEmpty();
    if (m_persistent == persistent)
        return;
    m_persistent = persistent;
    Q_EMIT persistenceChanged(persistent);
}

} // namespace corvane
