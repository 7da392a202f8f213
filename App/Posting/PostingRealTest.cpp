// The quality-check hook: when a setting names a request file, the replies listed there are
// posted on the practice pages by a normal engine run, and what happened is written beside it.
#include "Core/Settings.h"
#include "Model/Fetch.h"
#include "Model/PostingState.h"
#include "Model/StillCurrent.h"
#include "Posting/PostingContext.h"
#include "Posting/PostingEngine.h"
#include "Review/ApprovalStore.h"
#include "Sender/Sender.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace corvane {

namespace {

// The setting's value is the path of the request file. It doubles as the mark that work is still
// to do: it is removed once the request has been dealt with.
const QString requestKey = QStringLiteral("CVRealTest");

// Stands in for the lead lookup a run is given: these leads are built from the request file, so
// each is handed back as it came. Taken by value, so the coroutine owns its copy.
QCoro::Task<Lead> unchanged(Lead lead)
{
    co_return lead;
}

// A phase as one piece of text for the result file. The record of a posted phase and the item of a
// needsYou phase are read without a check, so both must be set for those kinds.
QString rendered(const SendPhase& phase)
{
    switch (phase.kind) {
    case SendPhase::Kind::waiting:
        // In UTC, so the text does not depend on the computer's time zone.
        return QStringLiteral("waiting(until: ") + phase.until.toUTC().toString(Qt::ISODate) + u')';
    case SendPhase::Kind::step:
        return QStringLiteral("step(") + QString::number(phase.number) + QStringLiteral(", ") + phase.text + u')';
    case SendPhase::Kind::posted:
        return QStringLiteral("posted(site: ") + id(phase.record->site) + QStringLiteral(", thread: ")
            + phase.record->threadURL + QStringLiteral(", test mode: ")
            + (phase.record->testMode ? QStringLiteral("true") : QStringLiteral("false")) + u')';
    case SendPhase::Kind::needsYou:
        return QStringLiteral("needsYou(kind: ") + rawValue(phase.item->kind) + QStringLiteral(", detail: ")
            + phase.item->detail + u')';
    // Leaves the switch for the return below it, so the function still ends in a return if a kind
    // matches no case.
    case SendPhase::Kind::skipped:
        break;
    }
    return QStringLiteral("skipped(") + phase.text + u')';
}

QString rendered(const RunEnd& end)
{
    if (end.kind == RunEnd::Kind::stopped)
        return QStringLiteral("stopped(") + end.reason + u')';
    return QStringLiteral("finished(posted: ") + QString::number(end.posted) + QStringLiteral(", total: ")
        + QString::number(end.total) + u')';
}

// QSaveFile writes to a temporary file and puts it in place at commit, so whoever waits for the
// result does not read half of it. The caller is not told when opening or writing fails.
void writeWhole(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

// The request: an array of objects whose values are all strings; none otherwise.
std::optional<QJsonArray> readRequest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray entries = document.array();
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject object = entry.toObject();
        // One value that is not a string, even under a key nobody reads, refuses the whole
        // request. An empty array passes and gives a run without items.
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!it.value().isString())
                return std::nullopt;
    }
    return entries;
}

} // namespace

QCoro::Task<void> PostingEngine::runRealTestIfAsked()
{
    const PostingContext& m = m_context;
    const std::optional<QString> path = m_context.settings->string(requestKey);
    // Only ever on the practice pages: a request left in place must never post for real.
    if (!path || !m.prefs().testMode)
        co_return;
    // A file that cannot be read or has the wrong shape ends the call with the setting kept, so a
    // later call reads it again.
    const std::optional<QJsonArray> entries = readRequest(*path);
    if (!entries)
        co_return;

    // One stamp serves the whole request, and the index keeps its ids apart: the third entry for
    // site "x" at second 1700000000 becomes qa_x_1700000000_2. Entries passed over below still use
    // up their index, so an id points back to its place in the file.
    const qint64 stamp = m.now().toSecsSinceEpoch();
    QList<SendItem> items;
    for (qsizetype index = 0; index < entries->size(); ++index) {
        const QJsonObject entry = entries->at(index).toObject();
        const QString site = entry.value(QLatin1String("site")).toString();
        const QString url = entry.value(QLatin1String("url")).toString();
        const QString text = entry.value(QLatin1String("text")).toString();
        // Only a missing key passes an entry over; an empty text under a key that is there goes
        // through.
        if (!entry.contains(QLatin1String("site")) || !entry.contains(QLatin1String("url"))
            || !entry.contains(QLatin1String("text")))
            continue;
        Lead lead;
        lead.id = QStringLiteral("qa_") + site + u'_' + QString::number(stamp) + u'_' + QString::number(index);
        lead.source = site;
        lead.url = url;
        lead.title = QStringLiteral("Real test on ") + site;
        lead.status = rawValue(LeadStatus::approved);
        lead.reply_draft = text;
        m.approvals().approve(lead, QStringLiteral("qa"), m.now());
        items.append(SendItem{ lead });
    }

    // The suffix is added to the full name: request.json gives request.json.result.
    const QString resultPath = *path + QStringLiteral(".result");
    std::shared_ptr<Sender> sender;
    try {
        sender = makeSender(QStringLiteral("qa"));
    } catch (const std::exception& error) {
        // The request counts as dealt with here too: the error is its result, and the setting goes
        // so that the next launch does not repeat it.
        writeWhole(resultPath, QStringLiteral("ERROR\t") + describe(error) + u'\n');
        m_context.settings->remove(requestKey);
        m_context.posting().bumpLogVersion();
        co_return;
    }
    // The engine calls back on this thread, so the lines need no lock.
    auto lines = std::make_shared<QStringList>();
    // Taken before the wait, because the engine may be gone when the run ends.
    const StillCurrent still = StillCurrent(this);
    // Named, not made inside the await: GCC 12 destroys closures made there twice.
    const Sender::LeadFetcher fetch = unchanged;
    // Holds the list by shared pointer, so a copy of the handler can outlive this coroutine's own
    // hold on it.
    const Sender::EventHandler collect
        = [lines](const SendEvent& event) { lines->append(event.leadID + u'\t' + rendered(event.phase)); };
    const RunEnd end = co_await sender->run(items, fetch, collect);
    // Written before the check below, since it needs only locals of this coroutine: the outcome is
    // kept even when the engine is gone.
    writeWhole(resultPath, lines->join(u'\n') + QStringLiteral("\nEND\t") + rendered(end) + u'\n');
    if (!still || !m_context.attached())
        co_return;
    // Done once: the request would otherwise post again at every launch.
    m_context.settings->remove(requestKey);
    m_context.posting().bumpLogVersion();
}

} // namespace corvane
