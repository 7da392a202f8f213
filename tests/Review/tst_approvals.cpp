/*
 * Drives an ApprovalStore against a JSON file in a temporary folder and checks its answers, the
 * bytes on disk and what a second store or process reads back. A test that needs a store takes its
 * path from freshPath, so it begins with no file, while the in-process stores share one
 * StoreWatch. Approvals are tied to the SHA-256 of the draft text, so several tests approve one
 * text and then ask about another. setServerIsTruth changes what counts as approved, which makes
 * its place between approve and the questions matter.
 */
#include "ChildProcess.h"
#include "Core/StoreWatch.h"
#include "Review/ApprovalStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

// A missing file and an empty one both give an empty array, so a comparison with expected content
// fails in either case instead of crashing.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folder first, because freshPath only names it and QFile does not create
// folders. The file is flushed and closed when `f` goes out of scope, so a store opened after the
// call sees the full content.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// Fields not passed in keep the defaults of Lead. An absent status or draft stays nullopt, which
// the store treats differently from text, and approvedAt is in milliseconds since 1970, as
// reconcileAdoptsAndKeeps shows.
Lead lead(const QString& id, std::optional<QString> status, std::optional<QString> draft,
    std::optional<double> approvedAt = std::nullopt)
{
    Lead l;
    l.id = id;
    l.status = std::move(status);
    l.reply_draft = std::move(draft);
    l.approved_at = approvedAt;
    return l;
}

// Sixty seconds after the reference date, so the file must hold `"approvedAt":60`, a whole number
// without a fraction. The 0.5 used in childMain covers the fractional form.
const QDateTime t60 = dateFromReferenceSeconds(60);

// Body of the second process in survivesRestartWithExactBytes. The first argument is the store
// path, and the StoreWatch is its own, so the parent can learn of these approvals only through the
// file.
int childMain(const QStringList& args)
{
    ApprovalStore store(args.value(0), std::make_shared<StoreWatch>());
    store.approve(
        lead(QStringLiteral("L1"), QStringLiteral("new"), QStringLiteral("Hi there ")), QStringLiteral("app"), t60);
    // restore takes a finished Approval, so the hash is computed here and `via` is free to differ
    // from "app". L0 is added after L1 yet must come first in the file, which shows that entries
    // are ordered by key and not by time of insertion.
    store.restore({ QStringLiteral("L0"), sha256(QStringLiteral("Grüße\r\n")), dateFromReferenceSeconds(0.5),
        QStringLiteral("dialog") });
    return 0;
}

} // namespace

using OptText = std::optional<QString>;

// Qt Test runs the slots and their data rows on one object, so `dir`, `n` and `watch` carry over
// from test to test. Separate paths are what keep the tests apart.
class TestApprovals : public QObject {
    Q_OBJECT
    const std::shared_ptr<StoreWatch> watch = std::make_shared<StoreWatch>();
    QTemporaryDir dir;
    int n = 0;
    // Counts up before use, giving s1/approvals.json, then s2/approvals.json. A folder per store
    // matters to the test that lists the files set aside, since a shared folder would mix in those
    // of other tests.
    QString freshPath() { return dir.filePath(QStringLiteral("s%1/approvals.json").arg(++n)); }

private Q_SLOTS:
    // The first digest is the well-known one for "abc". The second needs UTF-8 and an untouched
    // line ending: ü and ß take two bytes each, so the input is 7 bytes of text plus CR and LF, 9
    // in total.
    void sha256OfExactUtf8()
    {
        QCOMPARE(sha256(QStringLiteral("abc")),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(sha256(QStringLiteral("Grüße\r\n")),
            QStringLiteral("fadad47a2f205c1a8dbba79490634ae2c99111580466db960031ef6db9e95210"));
        QVERIFY(sha256(QStringLiteral("Hi there ")) != sha256(QStringLiteral("Hi there")));
    }

    void survivesRestartWithExactBytes()
    {
        const QString path = freshPath();
        // Looking up an approval before there is a file gives nothing and must not create one, as
        // the next line checks.
        QVERIFY(!ApprovalStore(path, watch).approval(QStringLiteral("L1")));
        QVERIFY(!QFile::exists(path));

        QCOMPARE(test::runChild({ path }), 0);

        // The comparison covers the whole file: compact JSON with keys sorted at both levels. A
        // change of key order, spacing or number format breaks it even if the data still loads.
        QCOMPARE(fileBytes(path),
            QByteArray("{\"L0\":{\"approvedAt\":0.5,\"leadID\":\"L0\",\"textHash\":"
                       "\"fadad47a2f205c1a8dbba79490634ae2c99111580466db960031ef6db9e95210\",\"via\":\"dialog\"},"
                       "\"L1\":{\"approvedAt\":60,\"leadID\":\"L1\",\"textHash\":"
                       "\"718a69be0dcdafe07ad43a847506810d75d331554c60bdd44b8a1daf51979016\",\"via\":\"app\"}}"));
        ApprovalStore store(path, watch);
        QCOMPARE(store.approval(QStringLiteral("L1")),
            (Approval{ QStringLiteral("L1"), sha256(QStringLiteral("Hi there ")), t60, QStringLiteral("app") }));
        // The approval covers the exact text: dropping the trailing space voids it.
        store.setServerIsTruth(false);
        // With the switch off, a matching text is enough although the status is still "new". With
        // it on, this same lead would be refused, as the first row of
        // isApprovedAndNeedsReapproval_data shows.
        QVERIFY(store.isApproved(lead(QStringLiteral("L1"), QStringLiteral("new"), QStringLiteral("Hi there "))));
        QVERIFY(!store.isApproved(lead(QStringLiteral("L1"), QStringLiteral("new"), QStringLiteral("Hi there"))));
    }

    // A draft of nothing but whitespace and an absent draft are both ignored by approve: no entry
    // is made, and the file is not even created.
    void blankDraftIsNotApproved()
    {
        const QString path = freshPath();
        ApprovalStore store(path, watch);
        store.approve(
            lead(QStringLiteral("L"), QStringLiteral("new"), QStringLiteral(" \n\t\r\n ")), QStringLiteral("app"), t60);
        store.approve(lead(QStringLiteral("L"), QStringLiteral("new"), std::nullopt), QStringLiteral("app"), t60);
        QVERIFY(!store.approval(QStringLiteral("L")));
        QVERIFY(!QFile::exists(path));
    }

    void entryMissingAKeyIsKeptAsideAndTheRestKept()
    {
        const QString path = freshPath();
        // B lacks "via" and is otherwise like A, so the missing key alone decides that it is
        // dropped.
        const QByteArray bytes = "{\"A\":{\"approvedAt\":1,\"leadID\":\"A\",\"textHash\":\"h\",\"via\":\"app\"},"
                                 "\"B\":{\"approvedAt\":1,\"leadID\":\"B\",\"textHash\":\"h\"}}";
        writeFile(path, bytes);
        ApprovalStore store(path, watch);
        QVERIFY(store.approval(QStringLiteral("A")));
        QVERIFY(!store.approval(QStringLiteral("B")));
        // The whole file as it was is kept beside the store as soon as it is found.
        const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({ QStringLiteral("*.unreadable-*") });
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(QFileInfo(path).absoluteDir().filePath(aside.first())), bytes);
        // A second store on the same path still finds A, so setting a copy aside does not cost the
        // next start its good entries.
        QVERIFY(ApprovalStore(path, watch).approval(QStringLiteral("A")));
    }

    // `approvedText` is the draft at the time of approval and `draft` the one the lead has now.
    // Approval needs the two to match. With the switch on, the status must also be "approved";
    // with it off, an absent, new or unknown status will do, but a finished one will not.
    void isApprovedAndNeedsReapproval_data()
    {
        QTest::addColumn<OptText>("status");
        QTest::addColumn<OptText>("draft");
        QTest::addColumn<OptText>("approvedText"); // absent: no local approval
        QTest::addColumn<bool>("serverIsTruth");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("reapprove");
        const OptText none;
        const OptText draft = QStringLiteral("Reply text");
        const OptText edited = QStringLiteral("Reply text, edited on the web");
        const auto s = [](const char* text) { return OptText(QString::fromUtf8(text)); };

        QTest::newRow("on: still new at the server") << s("new") << draft << draft << true << false << false;
        QTest::newRow("on: server says approved") << s("approved") << draft << draft << true << true << false;
        QTest::newRow("on: no status") << none << draft << draft << true << false << false;
        QTest::newRow("off: new is enough") << s("new") << draft << draft << false << true << false;
        QTest::newRow("off: no status") << none << draft << draft << false << true << false;
        QTest::newRow("off: unknown status") << s("weird") << draft << draft << false << true << false;
        // These statuses mean the lead is over and done with, so a matching local approval does
        // not count even with the switch off.
        for (const char* finished : { "sent", "replied", "converted", "skipped", "opted_out" }) {
            QTest::newRow(qPrintable(QStringLiteral("off: %1").arg(QLatin1String(finished))))
                << s(finished) << draft << draft << false << false << false;
        }
        // The server's word alone is not enough: without a local approval there is no hash to
        // compare, and nothing to approve again either.
        QTest::newRow("on: approved, no local approval") << s("approved") << draft << none << true << false << false;
        // The one row that asks for a new approval. It takes the switch on, status "approved" and
        // a local approval for a different text; the rows after it remove one of these conditions
        // at a time.
        QTest::newRow("on: approved, draft edited") << s("approved") << edited << draft << true << false << true;
        QTest::newRow("off: approved, draft edited") << s("approved") << edited << draft << false << false << false;
        QTest::newRow("on: new, draft edited") << s("new") << edited << draft << true << false << false;
        QTest::newRow("on: approved, draft gone") << s("approved") << none << draft << true << false << false;
    }

    void isApprovedAndNeedsReapproval()
    {
        QFETCH(OptText, status);
        QFETCH(OptText, draft);
        QFETCH(OptText, approvedText);
        QFETCH(bool, serverIsTruth);
        QFETCH(bool, approved);
        QFETCH(bool, reapprove);
        ApprovalStore store(freshPath(), watch);
        // The approval is made with status "new" whatever the row says, so the row's status
        // affects only the questions asked below.
        if (approvedText)
            store.approve(lead(QStringLiteral("L"), QStringLiteral("new"), approvedText), QStringLiteral("app"), t60);
        store.setServerIsTruth(serverIsTruth);
        const Lead l = lead(QStringLiteral("L"), status, draft);
        QCOMPARE(store.isApproved(l), approved);
        QCOMPARE(store.needsReapproval(l), reapprove);
    }

    void pushThenReconcile()
    {
        ApprovalStore store(freshPath(), watch);
        const QString text = QStringLiteral("Reply");
        QList<Lead> leads{ lead(QStringLiteral("new"), QStringLiteral("new"), text),
            lead(QStringLiteral("nostatus"), std::nullopt, text),
            lead(QStringLiteral("drafted"), QStringLiteral("drafted"), text),
            lead(QStringLiteral("approved"), QStringLiteral("approved"), text),
            lead(QStringLiteral("stale"), QStringLiteral("new"), text),
            lead(QStringLiteral("unapproved"), QStringLiteral("new"), text) };
        // Approves the leads up to "stale" and leaves out the last. The draft of "stale" is then
        // changed, so its stored hash no longer fits.
        for (const Lead& l : leads.first(5))
            store.approve(l, QStringLiteral("app"), t60);
        leads[4].reply_draft = QStringLiteral("Reply, changed");
        store.setServerIsTruth(false); // toPush ignores the switch

        QStringList pushed;
        for (const Lead& l : store.toPush(leads))
            pushed << l.id;
        // Left out are "approved", which the server already has, "stale", whose text differs, and
        // "unapproved", which has no approval. The rest come in the order of the input.
        QCOMPARE(pushed, (QStringList{ QStringLiteral("new"), QStringLiteral("nostatus"), QStringLiteral("drafted") }));

        // The service took the first two; "drafted" was refused and stays drafted.
        store.setServerIsTruth(true);
        // The statuses must be updated before reconcile runs. A lead the server still shows as
        // "drafted" loses its local approval even though the text matches.
        leads[0].status = QStringLiteral("approved");
        leads[1].status = QStringLiteral("approved");
        QVERIFY(!store.isApproved(leads[2]));
        const int changes = store.reconcile(leads, t60);
        // "drafted" and "stale" lose their local approvals.
        QCOMPARE(changes, 2);
        QVERIFY(store.isApproved(leads[0]) && store.isApproved(leads[1]) && store.isApproved(leads[3]));
        QVERIFY(!store.approval(QStringLiteral("drafted")));
        QVERIFY(!store.approval(QStringLiteral("stale")));
    }

    void reconcileAdoptsAndKeeps()
    {
        const QString path = freshPath();
        ApprovalStore store(path, watch);
        // This is 1714557600000 ms since 1970. The server time given to "withTime" is 123 ms
        // later, so the test can tell which of the two times was stored.
        const QDateTime at = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        store.approve(lead(QStringLiteral("edited"), QStringLiteral("new"), QStringLiteral("old text")),
            QStringLiteral("app"), at);
        store.approve(
            lead(QStringLiteral("keep"), QStringLiteral("new"), QStringLiteral("t")), QStringLiteral("app"), at);
        const QList<Lead> leads{
            lead(QStringLiteral("withTime"), QStringLiteral("approved"), QStringLiteral("A"), 1714557600123.0),
            lead(QStringLiteral("noTime"), QStringLiteral("approved"), QStringLiteral("B")),
            lead(QStringLiteral("blank"), QStringLiteral("approved"), QStringLiteral("  \n")),
            lead(QStringLiteral("edited"), QStringLiteral("approved"), QStringLiteral("new text")),
        };
        // The two changes are the adoption of "withTime" and "noTime". A blank draft is not
        // adopted, and "edited" keeps its older approval, so neither counts.
        QCOMPARE(store.reconcile(leads, at), 2);
        QCOMPARE(store.approval(QStringLiteral("withTime")),
            (Approval{ QStringLiteral("withTime"), sha256(QStringLiteral("A")),
                QDateTime::fromMSecsSinceEpoch(1714557600123, Qt::UTC), QStringLiteral("server") }));
        // Without a server time, the time passed to reconcile is used.
        QCOMPARE(store.approval(QStringLiteral("noTime"))->approvedAt, at);
        QVERIFY(!store.approval(QStringLiteral("blank")));
        // The service shows it approved but its draft changed there: kept, and flagged.
        QCOMPARE(store.approval(QStringLiteral("edited"))->textHash, sha256(QStringLiteral("old text")));
        QVERIFY(!store.isApproved(leads[3]));
        QVERIFY(store.needsReapproval(leads[3]));
        QVERIFY(store.approval(QStringLiteral("keep"))); // not in the list: untouched

        // Nothing to change still rewrites the file; with the switch off nothing is written.
        QFile::remove(path);
        QCOMPARE(store.reconcile(leads, at), 0);
        QVERIFY(QFile::exists(path));
        QFile::remove(path);
        store.setServerIsTruth(false);
        // With the switch on, status "drafted" would drop this approval, as in pushThenReconcile.
        // Off, the list is ignored, and the approval is still found although its file has been
        // removed.
        QCOMPARE(
            store.reconcile({ lead(QStringLiteral("keep"), QStringLiteral("drafted"), QStringLiteral("t")) }, at), 0);
        QVERIFY(!QFile::exists(path));
        QVERIFY(store.approval(QStringLiteral("keep")));
    }

    void revokeAndRestore()
    {
        const QString path = freshPath();
        ApprovalStore store(path, watch);
        // Revoking an unknown id still writes the file, here an empty object, unlike approving a
        // blank draft.
        store.revoke(QStringLiteral("nobody"));
        QCOMPARE(fileBytes(path), QByteArray("{}"));
        const Approval saved{ QStringLiteral("L"), sha256(QStringLiteral("x")), t60, QStringLiteral("app") };
        store.restore(saved);
        // A second restore for the same lead replaces the first, so one approval is held per id.
        store.restore({ QStringLiteral("L"), sha256(QStringLiteral("y")), t60, QStringLiteral("qa") });
        QCOMPARE(store.approval(QStringLiteral("L"))->via, QStringLiteral("qa"));
        store.revoke(QStringLiteral("L"));
        // Asks a new store, so the removal must have reached the file and not just the memory of
        // `store`.
        QVERIFY(!ApprovalStore(path, watch).approval(QStringLiteral("L")));
    }
};

// Hands over childMain along with the test class, so that test::runChild has a body to run. The
// moc output is included below because the Q_OBJECT class is declared in this .cpp.
CORVANE_TEST_MAIN_WITH_CHILD(TestApprovals, childMain)
#include "tst_approvals.moc"
