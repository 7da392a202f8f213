#include "Core/Keychain.h"

#include "Core/Settings.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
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

// What one Secret Service job came back with.
struct JobAnswer {
    QKeychain::Error error = QKeychain::NoError;
    QString problem;
    QByteArray data;
};

// The one thread every Secret Service job of the process runs on. A job only moves on while its
// thread's event loop turns, one answer of the Secret Service at a time, so on the main thread
// the reads at launch stood still for as long as the window was being built; here they go on
// meanwhile. QtKeychain runs its jobs one by one from a queue that belongs to the thread of its
// first job, so every job runs here, as long as the application runs.
class SecretServiceThread {
public:
    static QObject* home() { return instance().m_home; }

private:
    SecretServiceThread()
        : m_home(new QObject)
    {
        m_thread.setObjectName(QStringLiteral("secret service"));
        m_home->moveToThread(&m_thread);
        m_thread.start();
        qAddPostRoutine(&SecretServiceThread::stop);
    }

    // Made once and kept to the end of the process: QtKeychain's queue still points at it.
    static SecretServiceThread& instance()
    {
        static SecretServiceThread* const made = new SecretServiceThread;
        return *made;
    }

    // As the application ends. Every call into the Secret Service is asynchronous, so the thread
    // leaves its event loop at once; a job still waiting for an answer is dropped.
    static void stop()
    {
        instance().m_thread.quit();
        instance().m_thread.wait();
    }

    QThread m_thread;
    QObject* m_home;
};

template <class J> J* makeJob(const QString& service, const QString& account)
{
    auto* job = new J(service);
    job->setAutoDelete(false);
    // A plain file in place of the Secret Service would leave secrets readable on disk.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Starts `job` (on the Secret Service thread) and hands its answer to `done` there.
template <class Done> void runJob(QKeychain::Job* job, Done done)
{
    QObject::connect(
        job, &QKeychain::Job::finished, job,
        [job, done = std::move(done)]() mutable {
            JobAnswer answer;
            answer.error = job->error();
            answer.problem = job->errorString();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
                answer.data = read->binaryData();
            job->deleteLater();
            done(std::move(answer));
        },
        Qt::SingleShotConnection);
    job->start();
}

struct Reads {
    QString service;
    QStringList accounts;
    QList<JobAnswer> answers;
    QPromise<QList<JobAnswer>> promise;
};

// Reads the accounts one after another, all on the Secret Service thread, and stops after an
// answer that says the Secret Service is not there.
void readNext(std::shared_ptr<Reads> reads)
{
    const QString& account = reads->accounts.at(reads->answers.size());
    runJob(makeJob<QKeychain::ReadPasswordJob>(reads->service, account), [reads](JobAnswer answer) {
        const bool answered = answer.error == QKeychain::NoError || answer.error == QKeychain::EntryNotFound;
        reads->answers.append(std::move(answer));
        if (answered && reads->answers.size() < reads->accounts.size()) {
            readNext(reads);
            return;
        }
        reads->promise.addResult(reads->answers);
        reads->promise.finish();
    });
}

QFuture<QList<JobAnswer>> readAll(const QString& service, const QStringList& accounts)
{
    auto reads = std::make_shared<Reads>();
    reads->service = service;
    reads->accounts = accounts;
    reads->promise.start();
    QFuture<QList<JobAnswer>> answers = reads->promise.future();
    if (accounts.isEmpty()) {
        reads->promise.addResult(QList<JobAnswer>());
        reads->promise.finish();
        return answers;
    }
    QMetaObject::invokeMethod(
        SecretServiceThread::home(), [reads] { readNext(reads); }, Qt::QueuedConnection);
    return answers;
}

// Writes the account's secret, or removes it when `value` is absent.
QFuture<JobAnswer> writeOne(const QString& service, const QString& account, const std::optional<QByteArray>& value)
{
    auto promise = std::make_shared<QPromise<JobAnswer>>();
    promise->start();
    QFuture<JobAnswer> answer = promise->future();
    QMetaObject::invokeMethod(
        SecretServiceThread::home(),
        [promise, service, account, value] {
            QKeychain::Job* job;
            if (value) {
                auto* write = makeJob<QKeychain::WritePasswordJob>(service, account);
                write->setBinaryData(*value);
                job = write;
            } else {
                job = makeJob<QKeychain::DeletePasswordJob>(service, account);
            }
            runJob(job, [promise](JobAnswer done) {
                promise->addResult(std::move(done));
                promise->finish();
            });
        },
        Qt::QueuedConnection);
    return answer;
}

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
    const QList<JobAnswer> answers = co_await readAll(m_service, accounts);
    if (!self)
        co_return;
    bool available = true;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const JobAnswer& answer = answers.at(i);
        const QString& account = accounts.at(i);
        if (answer.error == QKeychain::EntryNotFound)
            continue;
        if (answer.error != QKeychain::NoError) {
            qWarning("Keychain: the Secret Service is not available (%s); secrets stay in memory for this run",
                qUtf8Printable(answer.problem));
            available = false;
            break;
        }
        const std::optional<QString> secret = decodeSecret(answer.data);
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
        std::optional<QByteArray> bytes;
        if (value)
            bytes = value->toUtf8();
        const JobAnswer answer = co_await writeOne(m_service, account, bytes);
        if (!self)
            co_return;
        QKeychain::Error error = answer.error;
        // Nothing to delete is a removal that already holds.
        if (!value && error == QKeychain::EntryNotFound)
            error = QKeychain::NoError;
        const QString& problem = answer.problem;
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
