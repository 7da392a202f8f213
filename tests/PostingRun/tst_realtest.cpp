// The quality-check hook: a request file named by a setting is posted on the practice pages by
// an engine run started by "qa", and what happened is written beside it; only in practice mode,
// and only once.
#include "Core/Settings.h"
#include "Model/PostingState.h"
#include "PostingRig.h"
#include "Review/ApprovalStore.h"

#include <QFile>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// A practice-mode model with a request file holding `json` named by the setting.
struct HookRig : PostingRig {
    // The file is written and closed before the setting names it, so the hook finds the whole JSON
    // on disk. Nothing runs from here: a test starts the hook itself with runRealTestIfAsked.
    explicit HookRig(const QByteArray& json, bool practice = true)
    {
        make();
        ready();
        model().updatePrefs([practice](Prefs& prefs) { prefs.testMode = practice; });
        request = dir.filePath(QStringLiteral("request.json"));
        QFile file(request);
        file.open(QIODevice::WriteOnly);
        file.write(json);
        file.close();
        settings->setValue(QStringLiteral("CVRealTest"), request);
    }
    // Gives nullopt when there is no result file, so a test can tell a hook that wrote nothing
    // from one that wrote an empty text.
    std::optional<QString> result() const
    {
        QFile file(request + QStringLiteral(".result"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    }
    QString request;
};

} // namespace

// Each test awaits runRealTestIfAsked and then judges it by its traces: the result file, the
// approvals made for the qa leads, the setting that named the request, and the log version, which
// stays at 0 while nothing has been logged.
class TestRealTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void withoutARequestNothingHappens()
    {
        PostingRig rig;
        rig.make();
        await(rig.ports().driver->runRealTestIfAsked());
        QCOMPARE(rig.state().logVersion(), 0);
    }

    void onlyInPracticeMode()
    {
        // The entry itself is usable, so the mode alone can be what keeps it from running.
        HookRig rig(
            "[{\"site\":\"reddit\",\"url\":\"https://www.reddit.com/r/a/comments/1/\",\"text\":\"Hi\"}]", false);
        await(rig.ports().driver->runRealTestIfAsked());
        QCOMPARE(rig.result(), std::nullopt);
        // A lead of the hook is named by site, the clock's seconds and its place in the request,
        // as in qa_reddit_<seconds>_0. The rig's clock gives the same seconds here as it gave the
        // hook.
        const QString stamp = QString::number(rig.clock->now().toSecsSinceEpoch());
        QVERIFY(!rig->approvals().approval(QStringLiteral("qa_reddit_") + stamp + QStringLiteral("_0")));
        // Unlike after a run, the request stays in the settings.
        QVERIFY(rig.settings->contains(QStringLiteral("CVRealTest")));
        QVERIFY(!rig.posting().send().sender());
        QCOMPARE(rig.state().logVersion(), 0);
    }

    void aMalformedRequestLeavesNoTrace_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("[{");
        QTest::newRow("an object") << QByteArray("{\"site\":\"reddit\"}");
        // One value that is not a string spoils the whole request, even beside a usable site, url
        // and text. An extra string does not: see the "note" in eachUsableEntryIsALeadOfTheRun.
        QTest::newRow("a number among strings")
            << QByteArray("[{\"site\":\"reddit\",\"url\":\"u\",\"text\":\"t\",\"n\":1}]");
        QTest::newRow("not objects") << QByteArray("[\"reddit\"]");
    }
    void aMalformedRequestLeavesNoTrace()
    {
        QFETCH(QByteArray, json);
        HookRig rig(json);
        await(rig.ports().driver->runRealTestIfAsked());
        QCOMPARE(rig.result(), std::nullopt);
        QVERIFY(!rig.posting().send().sender());
    }

    void anEmptyRequestRunsNothingAndSaysSo()
    {
        HookRig rig("[]");
        await(rig.ports().driver->runRealTestIfAsked());
        // There are no lead lines, so the text opens with the line break that otherwise parts them
        // from END.
        QCOMPARE(rig.result(), std::optional(QStringLiteral("\nEND\tfinished(posted: 0, total: 0)\n")));
        QCOMPARE(rig.state().logVersion(), 1);
        // Done once: the request is cleared, so the next launch posts nothing again.
        QVERIFY(!rig.settings->contains(QStringLiteral("CVRealTest")));
    }

    void eachUsableEntryIsALeadOfTheRun()
    {
        // The second entry has no text and is skipped, but it still uses up its place: the third
        // lead ends in _2, not _1.
        HookRig rig(
            "[{\"site\":\"reddit\",\"url\":\"https://www.reddit.com/r/a/comments/1/\",\"text\":\"First\"}, "
            "{\"site\":\"hn\",\"url\":\"https://news.ycombinator.com/item?id=2\"}, "
            "{\"site\":\"hn\",\"url\":\"https://news.ycombinator.com/item?id=3\",\"text\":\"Third\",\"note\":\"x\"}]");
        await(rig.ports().driver->runRealTestIfAsked());
        const QString stamp = QString::number(rig.clock->now().toSecsSinceEpoch());
        const QString first = QStringLiteral("qa_reddit_") + stamp + QStringLiteral("_0");
        const QString third = QStringLiteral("qa_hn_") + stamp + QStringLiteral("_2");
        QVERIFY(rig->approvals().approval(first));
        QCOMPARE(rig->approvals().approval(first)->via, QStringLiteral("qa"));
        QVERIFY(rig->approvals().approval(third));
        QVERIFY(!rig.posting().send().sender());

        const QString result = *rig.result();
        const QStringList lines = result.split(u'\n');
        // The text ends in a line break, so split leaves an empty last piece and END is the one
        // before it. Two lead lines would give four pieces: END at index 2, and mid(0, 2) the
        // leads.
        QVERIFY2(lines.first().startsWith(first + u'\t'), qPrintable(result));
        QVERIFY2(lines.at(lines.size() - 2).startsWith(QStringLiteral("END\t")), qPrintable(result));
        QVERIFY(lines.last().isEmpty());
        for (const QString& line : lines.mid(0, lines.size() - 2))
            QVERIFY2(line.startsWith(first + u'\t') || line.startsWith(third + u'\t'), qPrintable(line));
        QVERIFY(!rig.settings->contains(QStringLiteral("CVRealTest")));
    }

    void anEngineThatCannotBeBuiltIsAnError()
    {
        const QByteArray path = qgetenv("PATH");
        // With neither a driver in the program folder nor a PATH to search, the engine cannot be
        // built.
        qputenv("PATH", "/nonexistent");
        HookRig rig("[]");
        rig.parts.applicationDir = rig.dir.filePath(QStringLiteral("nowhere"));
        // The model is built again so that it takes up the new applicationDir.
        rig.relaunch();
        await(rig.ports().driver->runRealTestIfAsked());
        // Put back before the checks: a failed QCOMPARE leaves the function at once, and the tests
        // after it would run without a PATH.
        qputenv("PATH", path);
        QCOMPARE(rig.result(),
            std::optional(QStringLiteral("ERROR\tThe browser driver isn't available at ")
                + rig.dir.filePath(QStringLiteral("nowhere/Driver/cua-driver")) + QStringLiteral(".\n")));
        QCOMPARE(rig.state().logVersion(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRealTest)
#include "tst_realtest.moc"
