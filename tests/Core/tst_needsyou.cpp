#include "ChildProcess.h"
#include "Core/NeedsYouStore.h"
#include "Core/StoreWatch.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

// Test data columns carry their values through QVariant, which needs these declarations for types
// Qt does not know. They have to stand at global scope, ahead of the first addColumn or QFETCH
// that uses the types.
Q_DECLARE_METATYPE(corvane::NeedsYou::Kind)
Q_DECLARE_METATYPE(std::optional<corvane::NeedsYou::Kind>)

namespace {

using Kind = NeedsYou::Kind;

// A file that cannot be opened gives empty bytes, the same as an empty file, so a comparison
// proves something only when the expected bytes are not empty.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates, so the old content is replaced as a whole. The folder must
// already exist: a test that plants a file before a store has written there calls mkpath first.
// Failure to open aborts the run, since later checks would mean nothing.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// Every item, resolved ones included, as they are on disk.
QList<NeedsYou> stored(const QString& path)
{
    // Goes round the store because open() leaves resolved items out. The box gets a watch of its
    // own and lives only for this one read.
    return FileBox<QList<NeedsYou>>(path, {}, std::make_shared<StoreWatch>()).value();
}

// A fixed UTC moment keeps results free of the clock and the time zone. Items built by item()
// share it, so a test about order must set `at` itself.
const QDateTime madeAt = QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);

// An empty detail becomes "d", so callers that do not care about the text can leave it out. No URL
// or screenshot is set. Tests tell the results apart by the id the constructor gives, so two calls
// with equal arguments still make two different items.
NeedsYou item(Kind kind, std::optional<QString> leadID, std::optional<Site> site, const QString& detail = {})
{
    NeedsYou i(kind, std::move(leadID), site, std::nullopt, detail.isEmpty() ? QStringLiteral("d") : detail, madeAt);
    return i;
}

QStringList ids(const QList<NeedsYou>& items)
{
    QStringList result;
    for (const NeedsYou& i : items)
        result << i.id;
    return result;
}

// Runs in the child process with the store path as its first argument. Ids and times are fixed by
// hand so that the parent can predict the file to the byte. ITEM-1 has all its optional members
// and ends resolved; ITEM-2 has none of them and stays open, and its time has a fraction, to show
// that 90.25 is not rounded.
int childMain(const QStringList& args)
{
    NeedsYouStore store(args.value(0), std::make_shared<StoreWatch>());
    NeedsYou captcha(Kind::captcha, QStringLiteral("L1"), Site::reddit,
        QStringLiteral("https://www.reddit.com/r/saas/comments/1/"), QStringLiteral("Captcha on page"),
        dateFromReferenceSeconds(60), QStringLiteral("/shots/1.png"));
    captcha.id = QStringLiteral("ITEM-1");
    NeedsYou driver(Kind::driver, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("No browser"),
        dateFromReferenceSeconds(90.25));
    driver.id = QStringLiteral("ITEM-2");
    store.add(captcha);
    store.add(driver);
    store.resolve(QStringLiteral("ITEM-1"));
    return 0;
}

} // namespace

class TestNeedsYou : public QObject {
    Q_OBJECT
    const std::shared_ptr<StoreWatch> watch = std::make_shared<StoreWatch>();
    // Removes the folder and the files in it when the test object is destroyed.
    QTemporaryDir dir;
    int n = 0;
    // The counter goes up before use, so the first path lies in "s1", the next in "s2", and no two
    // calls share a file, even between rows of one data-driven test. Only the name is made here:
    // the folder does not exist yet. A store creates it on its first write, but writeFile does
    // not.
    QString freshPath() { return dir.filePath(QStringLiteral("s%1/needs-you.json").arg(++n)); }

private Q_SLOTS:
    void survivesRestartWithExactBytes()
    {
        const QString path = freshPath();
        // Reading a store that has no file gives an empty list and must not create one.
        QVERIFY(NeedsYouStore(path, watch).open().isEmpty());
        QVERIFY(!QFile::exists(path));

        // The writing happens in another process, so nothing held in memory here can make the
        // checks below pass. The child must end before the file is read.
        QCOMPARE(test::runChild({ path }), 0);

        // The exact text matters because saved files have to stay readable. Keys stand in
        // alphabetical order, absent members are left out and not written as null, and the
        // resolved ITEM-1 is still there with its flag set.
        QCOMPARE(fileBytes(path),
            QByteArray("[{\"at\":60,\"detail\":\"Captcha on page\",\"id\":\"ITEM-1\",\"kind\":\"captcha\","
                       "\"leadID\":\"L1\",\"resolved\":true,\"screenshotPath\":\"/shots/1.png\",\"site\":\"reddit\","
                       "\"url\":\"https://www.reddit.com/r/saas/comments/1/\"},"
                       "{\"at\":90.25,\"detail\":\"No browser\",\"id\":\"ITEM-2\",\"kind\":\"driver\","
                       "\"resolved\":false}]"));
        // Of the two stored items only ITEM-2 is open, and its time comes back equal, quarter
        // second included.
        const QList<NeedsYou> open = NeedsYouStore(path, watch).open();
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().id, QStringLiteral("ITEM-2"));
        QCOMPARE(open.first().at, dateFromReferenceSeconds(90.25));
    }

    // Raw names are case-sensitive: "Captcha" is not "captcha", so B cannot be read. One
    // unreadable item must not cost the user the rest of the list, so A still comes through.
    void unknownKindDropsOnlyThatItem()
    {
        const QString path = freshPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        writeFile(path,
            "[{\"at\":1,\"detail\":\"d\",\"id\":\"A\",\"kind\":\"driver\",\"resolved\":false},"
            "{\"at\":1,\"detail\":\"d\",\"id\":\"B\",\"kind\":\"Captcha\",\"resolved\":false}]");
        const NeedsYouStore store(path, watch);
        QCOMPARE(store.open().size(), 1);
        QCOMPARE(store.open().first().id, QStringLiteral("A"));
        // A kind it does not know could be one that holds a reply, about a lead it cannot tell.
        QCOMPARE(store.lostHolds(), std::nullopt);
    }

    // A hold after the press keeps what the page showed beside it. A file of an earlier version,
    // without it, reads as the plain hold; what a later version writes there and this one does not
    // know leaves the hold standing.
    void aHoldKeepsWhatThePageShowed_data()
    {
        QTest::addColumn<QByteArray>("seen"); // the member as the file has it, none when empty
        QTest::addColumn<std::optional<Kind>>("read");
        QTest::newRow("a captcha") << QByteArray(",\"seen\":\"captcha\"") << std::optional(Kind::captcha);
        QTest::newRow("an earlier version's hold") << QByteArray() << std::optional<Kind>();
        QTest::newRow("a later version's finding") << QByteArray(",\"seen\":\"slowDown\"") << std::optional<Kind>();
    }
    void aHoldKeepsWhatThePageShowed()
    {
        QFETCH(QByteArray, seen);
        QFETCH(std::optional<Kind>, read);
        const QString path = freshPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // The `seen` fragment brings its own leading comma. With the captcha row the object ends
        // in "resolved":false,"seen":"captcha"}, and with an empty fragment it ends right after
        // false, so both are valid JSON.
        const QByteArray bytes = "[{\"at\":1,\"detail\":\"d\",\"id\":\"A\",\"kind\":\"interrupted\",\"leadID\":\"L1\","
                                 "\"resolved\":false"
            + seen + "}]";
        writeFile(path, bytes);
        NeedsYouStore store(path, std::make_shared<StoreWatch>());
        QCOMPARE(store.open().size(), 1);
        const NeedsYou hold = store.open().first();
        QCOMPARE(hold.kind, Kind::interrupted);
        QCOMPARE(hold.leadID, std::optional(QStringLiteral("L1")));
        QCOMPARE(hold.seen, read);
        // The cause is what the page showed, if that is known, and otherwise the kind of the hold
        // itself: captcha for the first row, interrupted for the other two.
        QCOMPARE(hold.cause(), read.value_or(Kind::interrupted));
        // No item has this id, so nothing may change. On the captcha row the bytes are compared
        // afterwards, which shows that `seen` is still in the file after the call.
        store.resolve(QStringLiteral("nothing"));
        if (read)
            QCOMPARE(fileBytes(path), bytes);
    }

    // Eight items go in first and three follow, each of which takes the place of an open one:
    // captcha for tooLong, loginReddit2 for loginReddit, claudeNoSite2 for claudeNoSite. That
    // leaves 8 - 3 + 3 = 8 open and 8 + 3 = 11 on disk, since a replaced item is marked resolved
    // and kept. The two driver items have neither lead nor site and are of the same kind, yet both
    // stay: kinds that are not sign-ins do not merge without a lead.
    void addMerges()
    {
        const QString path = freshPath();
        NeedsYouStore store(path, watch);
        const NeedsYou tooLong = item(Kind::tooLong, QStringLiteral("L"), Site::reddit);
        const NeedsYou loginReddit = item(Kind::login, std::nullopt, Site::reddit);
        const NeedsYou loginLinkedIn = item(Kind::login, std::nullopt, Site::linkedin);
        const NeedsYou loginNoSite = item(Kind::login, std::nullopt, std::nullopt);
        const NeedsYou claudeNoSite = item(Kind::claude, std::nullopt, std::nullopt);
        const NeedsYou claudeOnX = item(Kind::claude, std::nullopt, Site::x);
        const NeedsYou driver1 = item(Kind::driver, std::nullopt, std::nullopt);
        const NeedsYou driver2 = item(Kind::driver, std::nullopt, std::nullopt);
        for (const NeedsYou& i :
            { tooLong, loginReddit, loginLinkedIn, loginNoSite, claudeNoSite, claudeOnX, driver1, driver2 })
            store.add(i);

        // A new item of the lead replaces its open one, whatever the kinds.
        const NeedsYou captcha = item(Kind::captcha, QStringLiteral("L"), Site::reddit);
        store.add(captcha);
        // One open sign-in item per kind and site; an absent site is a site of its own.
        const NeedsYou loginReddit2 = item(Kind::login, std::nullopt, Site::reddit);
        store.add(loginReddit2);
        const NeedsYou claudeNoSite2 = item(Kind::claude, std::nullopt, std::nullopt);
        store.add(claudeNoSite2);

        // All these items carry the same time, so their order is not what is tested here. Both
        // lists are sorted by id to compare them as sets.
        QStringList open = ids(store.open());
        open.sort();
        QStringList expected{ loginLinkedIn.id, loginNoSite.id, claudeOnX.id, driver1.id, driver2.id, captcha.id,
            loginReddit2.id, claudeNoSite2.id };
        expected.sort();
        QCOMPARE(open, expected);
        QCOMPARE(stored(path).size(), 11); // nothing is ever removed
    }

    // The offsets 0, 10, 10, 5 must come out as items 1, 2, 3, 0. The two at 10 seconds are a tie
    // and keep the order in which they were added, so a sort that is not stable, or a plain
    // reversal of the list, would fail. The kind and the missing lead keep add() from merging
    // them.
    void openIsNewestFirstAndStable()
    {
        NeedsYouStore store(freshPath(), watch);
        const QDateTime t = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
        QList<NeedsYou> items;
        for (int secs : { 0, 10, 10, 5 }) {
            NeedsYou i = item(Kind::unknown, std::nullopt, std::nullopt);
            i.at = t.addSecs(secs);
            items << i;
            store.add(i);
        }
        QCOMPARE(ids(store.open()), (QStringList{ items[1].id, items[2].id, items[3].id, items[0].id }));
    }

    // Follows the open count through each way of resolving: five added and one planted make 6, an
    // unknown id leaves 6, and the lead of `a` takes two, leaving 4. Those are the three sign-ins
    // and the driver item, which the calls by kind then reduce to the driver alone.
    void resolving()
    {
        const QString path = freshPath();
        NeedsYouStore store(path, watch);
        const NeedsYou a = item(Kind::tooLong, QStringLiteral("L1"), Site::reddit);
        const NeedsYou loginReddit = item(Kind::login, std::nullopt, Site::reddit);
        const NeedsYou loginX = item(Kind::login, std::nullopt, Site::x);
        const NeedsYou loginNone = item(Kind::login, std::nullopt, std::nullopt);
        const NeedsYou driver = item(Kind::driver, std::nullopt, std::nullopt);
        for (const NeedsYou& i : { a, loginReddit, loginX, loginNone, driver })
            store.add(i);
        // An item of the same lead stored before `add` resolved the earlier ones: plant one by hand.
        FileBox<QList<NeedsYou>>(path, {}, watch).update([&](QList<NeedsYou>& items) {
            NeedsYou twin = a;
            twin.id = QStringLiteral("TWIN");
            items.append(twin);
        });
        // A second store on the same path has to see both what the first one added and the twin
        // that was written past it.
        NeedsYouStore reopened(path, watch);
        QCOMPARE(reopened.open().size(), 6);

        const QByteArray before = fileBytes(path);
        // An id that matches nothing is no error and leaves the file as it was, byte for byte.
        reopened.resolve(QStringLiteral("NOT-THERE"));
        QCOMPARE(reopened.open().size(), 6);
        QCOMPARE(fileBytes(path), before);

        reopened.resolve(a.id); // the lead's other item goes with it
        QCOMPARE(reopened.open().size(), 4);

        // With a site given, only the sign-in for that site closes. The item without a site does
        // not count as a match for reddit.
        reopened.resolve(Kind::login, Site::reddit);
        QCOMPARE(ids(reopened.open()).contains(loginNone.id), true);
        QCOMPARE(ids(reopened.open()).contains(loginReddit.id), false);

        // Without a site the call covers the kind on whatever site: loginX and loginNone both
        // close. This differs from add(), where an absent site is matched only with another absent
        // one.
        reopened.resolve(Kind::login, std::nullopt);
        QCOMPARE(ids(reopened.open()), QStringList{ driver.id });

        // Resolving by lead closes the item of L2, does nothing for L3, which has no items, and
        // must leave the driver item alone although it has no lead at all.
        reopened.add(item(Kind::unknown, QStringLiteral("L2"), std::nullopt));
        reopened.resolveLead(QStringLiteral("L2"));
        reopened.resolveLead(QStringLiteral("L3"));
        QCOMPARE(ids(reopened.open()), QStringList{ driver.id });
    }

    // Claude sign-in trouble filed as a site login is recognised by its detail, whatever the case
    // of the letters. The first such item is turned into the Claude item and the other is
    // resolved, so one problem ends up as one open row. The third item is a real site login and
    // must stay as it is. Three different leads and sites keep add() from merging them beforehand.
    void fixMislabeledClaudeSignIns()
    {
        const QString path = freshPath();
        NeedsYouStore store(path, watch);
        const QDateTime t = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
        NeedsYou older(Kind::login, QStringLiteral("L1"), Site::reddit, QStringLiteral("https://r/1"),
            QStringLiteral("Driver said: CLAUDE CODE ISN'T SIGNED IN"), t, QStringLiteral("/s.png"));
        NeedsYou newer
            = item(Kind::login, QStringLiteral("L2"), Site::x, QStringLiteral("claude's saved code expired"));
        newer.at = t.addSecs(5);
        NeedsYou plain = item(Kind::login, QStringLiteral("L3"), Site::hn, QStringLiteral("signed out of HN"));
        for (const NeedsYou& i : { older, newer, plain })
            store.add(i);

        store.fixMislabeledClaudeSignIns();
        const QList<NeedsYou> all = stored(path);
        // Starting from a copy of `older` shows what the repair must keep: id, time and
        // screenshot. Lead, site and URL go, because the trouble belongs to the whole computer and
        // not to one reply.
        NeedsYou expected = older;
        expected.kind = Kind::claude;
        expected.site.reset();
        expected.leadID.reset();
        expected.url.reset();
        expected.detail = QStringLiteral(
            "The Claude sign-in on this computer ran out. Your Reddit and other site sign-ins are fine.");
        QCOMPARE(all.at(0), expected);
        QVERIFY(all.at(1).resolved);
        QVERIFY(!all.at(2).resolved);
        QCOMPARE(all.at(2).kind, Kind::login);

        // Nothing left to repair (the resolved one is not touched): the file is not written.
        writeFile(path, fileBytes(path).replace(",{", ", {"));
        // The space put between the items is valid JSON, but the store does not write it. If the
        // second run saved the list, even unchanged, the space would vanish and the comparison
        // below would fail.
        const QByteArray before = fileBytes(path);
        NeedsYouStore again(path, watch);
        again.fixMislabeledClaudeSignIns();
        QCOMPARE(fileBytes(path), before);
    }

    // The rows to close are found by their detail and not by their kind: one is unknown, the other
    // driver. Letter case counts here, so "no brain could run" stays open while "No brain could
    // run" closes.
    void closeMissingBrainRows()
    {
        const QString path = freshPath();
        NeedsYouStore store(path, watch);
        const NeedsYou missing = item(Kind::unknown, std::nullopt, std::nullopt,
            QStringLiteral("No brain could run: neither Claude nor the backup"));
        const NeedsYou lower = item(Kind::unknown, std::nullopt, std::nullopt, QStringLiteral("no brain could run"));
        const NeedsYou installed
            = item(Kind::driver, std::nullopt, std::nullopt, QStringLiteral("Claude Code isn't installed here"));
        for (const NeedsYou& i : { missing, lower, installed })
            store.add(i);
        store.closeMissingBrainRows();
        QCOMPARE(ids(store.open()), QStringList{ lower.id });

        // Spacing that the store would not produce shows up a needless write: the only row still
        // open does not match, so the bytes must stay.
        writeFile(path, fileBytes(path).replace(",{", ", {"));
        const QByteArray before = fileBytes(path);
        NeedsYouStore(path, watch).closeMissingBrainRows();
        QCOMPARE(fileBytes(path), before);
    }

    // The two markers follow different rules. The missing marker must match in its exact case,
    // while the sign-in marker also counts in capitals. A sign-in marker further into the text
    // does not count. Sign-in trouble is also known by two phrases, for texts that carry no
    // marker.
    void claudeMarkers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<bool>("signIn");
        QTest::newRow("missing marker") << NeedsYou::claudeMissingMarker + NeedsYou::claudeMissingDetail << true
                                        << false;
        QTest::newRow("missing marker in capitals") << QStringLiteral("[CLAUDE-MISSING] x") << false << false;
        QTest::newRow("sign-in marker") << NeedsYou::claudeSignInMarker + NeedsYou::claudeSignInDetail << false << true;
        QTest::newRow("sign-in marker in capitals") << QStringLiteral("[CLAUDE-SIGN-IN] x") << false << true;
        QTest::newRow("marker not at start") << QStringLiteral("x [claude-sign-in] y") << false << false;
        QTest::newRow("not signed in phrase") << QStringLiteral("Claude Code isn't signed in") << false << true;
        QTest::newRow("saved code phrase") << QStringLiteral("Claude's saved code is old") << false << true;
    }

    // Both questions are asked of each text, so a row also proves that one trouble is not taken
    // for the other.
    void claudeMarkers()
    {
        QFETCH(QString, text);
        QFETCH(bool, missing);
        QFETCH(bool, signIn);
        QCOMPARE(NeedsYou::isClaudeMissing(text), missing);
        QCOMPARE(NeedsYou::isClaudeSignIn(text), signIn);
    }

    // A Claude trouble is an item about the whole computer: no lead, site or link, and a kind that
    // stops sending and counts as setup.
    void claudeTroubles_data()
    {
        // The enums travel as int, which needs no metatype declaration for ClaudeTrouble, and they
        // are cast back where they are used.
        QTest::addColumn<int>("trouble"); // NeedsYou::ClaudeTrouble
        QTest::addColumn<int>("kind");
        QTest::newRow("missing") << int(NeedsYou::ClaudeTrouble::missing) << int(Kind::claudeSetup);
        QTest::newRow("sign-in") << int(NeedsYou::ClaudeTrouble::signIn) << int(Kind::claude);
    }
    void claudeTroubles()
    {
        QFETCH(int, trouble);
        QFETCH(int, kind);
        const NeedsYou item = NeedsYou::aboutClaude(static_cast<NeedsYou::ClaudeTrouble>(trouble),
            QStringLiteral("the detail"), QDateTime::currentDateTimeUtc());
        QCOMPARE(int(item.kind), kind);
        QCOMPARE(item.detail, QStringLiteral("the detail"));
        QVERIFY(!item.leadID && !item.site && !item.url && !item.screenshotPath && !item.resolved);
        QVERIFY(blocksSending(item.kind) && isSetup(item.kind));
    }

    void claudeBrief()
    {
        // No lead and no screenshot are set, so the brief must leave those lines out and not print
        // empty ones. "What happened" is the headline of the kind with a full stop added, and the
        // name passed in goes into the first sentence.
        NeedsYou captcha(Kind::captcha, std::nullopt, Site::hn,
            QStringLiteral("https://news.ycombinator.com/item?id=1"), QStringLiteral("A puzzle covered the page"),
            madeAt);
        QCOMPARE(captcha.claudeBrief(QStringLiteral("Corvane for Mac")),
            QStringLiteral("I use Corvane for Mac to post replies I've approved. It stopped and needs help.\n\n"
                           "What happened: A captcha appeared.\n"
                           "Details: A puzzle covered the page\n"
                           "Site: Hacker News\n"
                           "Thread: https://news.ycombinator.com/item?id=1\n\n"
                           "Please help me decide what to do. If the corvane-desktop MCP is connected, you can "
                           "call `status` and `proof` to look. Don't post anything and don't approve anything "
                           "for me: approvals happen only in the app, by me."));
        // The opposite case: no site and no URL, but a lead and a screenshot. It fixes the order
        // of these lines and the blank line before the closing request.
        NeedsYou full(Kind::tooLong, QStringLiteral("L7"), std::nullopt, std::nullopt, QStringLiteral("d"), madeAt,
            QStringLiteral("/s.png"));
        QVERIFY(full.claudeBrief(QStringLiteral("A"))
                    .contains(QStringLiteral("Details: d\nLead id: L7\nScreenshot: /s.png\n\nPlease")));
    }

    // Every text a card shows, as it stands; the Linux wordings ("this computer" for the Mac, no
    // System Settings steps) included.
    void kindTexts_data()
    {
        // A new kind needs a row here, as these rows are written out by hand and nothing checks
        // that the list is complete. The raw name is also what the file stores under "kind", so
        // changing one makes the items already saved under it unreadable.
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("advice");
        QTest::addColumn<bool>("blocks");
        QTest::addColumn<bool>("setup");
        QTest::newRow("captcha") << Kind::captcha << "captcha"
                                 << "A captcha appeared"
                                 << "Sending stopped. Solve it yourself in the browser, then press Send again. "
                                    "Corvane never solves captchas."
                                 << true << false;
        QTest::newRow("login") << Kind::login << "login"
                               << "You're not signed in"
                               << "Sending stopped. Sign in to this site in your browser, then press Check Sign-ins "
                                  "and Send again."
                               << true << false;
        QTest::newRow("warning") << Kind::warning << "warning"
                                 << "The site showed a warning"
                                 << "Sending stopped for the day to protect your account. Read the warning before "
                                    "posting again."
                                 << true << false;
        QTest::newRow("recipeBroken") << Kind::recipeBroken << "recipeBroken"
                                      << "Post this one yourself"
                                      << "Corvane couldn't reply on this page. Copy the reply and post it yourself."
                                      << false << false;
        QTest::newRow("tooLong") << Kind::tooLong << "tooLong"
                                 << "Reply is too long for this site"
                                 << "Shorten the reply, approve it again, and it will go in the next run." << false
                                 << false;
        QTest::newRow("notAllowed") << Kind::notAllowed << "notAllowed"
                                    << "That link isn't on an allowed site"
                                    << "Corvane only opens sites you switched on." << false << false;
        QTest::newRow("driver") << Kind::driver << "driver"
                                << "Corvane couldn't open your browser"
                                << "Press Open Posting Settings to check which browser it posts from, then try again."
                                << true << false;
        QTest::newRow("unknown") << Kind::unknown << "unknown"
                                 << "Check this one"
                                 << "It may already be posted. Open the thread to check." << false << false;
        // This kind holds back one reply and does not stop the others, so `blocks` is false.
        QTest::newRow("interrupted")
            << Kind::interrupted << "interrupted"
            << "Check if this one posted"
            << "Corvane stopped in the middle of posting this one (the app closed, or the computer slept, restarted "
               "or lost power). Open the thread to see if it went up, then press It Posted or Post Again. It isn't "
               "retried by itself, so it can't go up twice."
            << false << false;
        // This row and the two after it are the only ones that are both blocking and setup.
        // Captcha, login, warning and driver block without being setup.
        QTest::newRow("claude") << Kind::claude << "claude"
                                << "Claude needs you to sign in again"
                                << "Your sites are fine: you're still signed in to them. The Claude sign-in that "
                                   "Corvane posts with ran out. Corvane opens claude.ai for you: press Authorize and "
                                   "sending carries on by itself. Your approvals are kept."
                                << true << true;
        QTest::newRow("claudeSetup") << Kind::claudeSetup << "claudeSetup"
                                     << "Set up Claude to start posting"
                                     << "Corvane posts your approved replies with Claude, on your own Claude plan. "
                                        "Claude isn't on this computer yet. Press Set Up Claude: Corvane installs it "
                                        "(about a minute), opens claude.ai so you can sign in, then sends your "
                                        "approved replies by itself. Your approvals are kept."
                                     << true << true;
        QTest::newRow("macAccess") << Kind::macAccess << "macAccess"
                                   << "Allow Corvane to use your browser"
                                   << "To post the replies you approve, this computer must let Corvane click and type "
                                      "in your browser. Press Allow Access, let Corvane use your browser, then come "
                                      "back. Your approvals are kept."
                                   << true << true;
    }

    // The fetched variables `headline` and `advice` hide the functions of the same names, so those
    // two calls need the namespace in front.
    void kindTexts()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, raw);
        QFETCH(QString, headline);
        QFETCH(QString, advice);
        QFETCH(bool, blocks);
        QFETCH(bool, setup);
        QCOMPARE(rawValue(kind), raw);
        QCOMPARE(corvane::headline(kind), headline);
        QCOMPARE(corvane::advice(kind), advice);
        QCOMPARE(blocksSending(kind), blocks);
        QCOMPARE(isSetup(kind), setup);
    }

    // The texts are spelled out here because the marker tests build their input from the constants
    // themselves and would not notice a change. Both markers end in a space, which is part of the
    // constant.
    void fixedDetailTexts()
    {
        QCOMPARE(NeedsYou::claudeSignInMarker, u"[claude-sign-in] ");
        QCOMPARE(NeedsYou::claudeMissingMarker, u"[claude-missing] ");
        QCOMPARE(NeedsYou::claudeMissingDetail,
            u"Claude isn't installed on this computer yet, so nothing was posted. Your approvals are kept.");
        QCOMPARE(NeedsYou::claudeSignInDetail,
            u"The Claude sign-in on this computer ran out. Your Reddit and other site sign-ins are fine.");
    }

    // Walks the enum by number, which relies on its values running from 0 without gaps and on
    // macAccess being the last. A kind added after it would be skipped until the bound is moved.
    void kindTable()
    {
        int blocking = 0;
        for (int k = 0; k <= static_cast<int>(Kind::macAccess); ++k) {
            const auto kind = static_cast<Kind>(k);
            QCOMPARE(needsYouKindFromRawValue(rawValue(kind)), kind);
            QVERIFY(!headline(kind).isEmpty() && !advice(kind).isEmpty());
            // The flag adds 1 or 0, so the sum is the number of kinds that stop sending: captcha,
            // login, warning, driver, claude, claudeSetup and macAccess make 7.
            blocking += blocksSending(kind);
        }
        QCOMPARE(blocking, 7);
        QVERIFY(isSetup(Kind::claudeSetup) && !isSetup(Kind::driver));
        QVERIFY(advice(Kind::claude).contains(u"Corvane opens claude.ai for you"));
        // A name in the wrong case gives no value at all and does not fall back to a kind such as
        // unknown.
        QVERIFY(!needsYouKindFromRawValue(u"Captcha"));
    }
};

// childMain is handed over beside the test class so that runChild can reach it in a second
// process. The moc file has to be included below because the Q_OBJECT class is declared in a
// source file and not in a header.
CORVANE_TEST_MAIN_WITH_CHILD(TestNeedsYou, childMain)
#include "tst_needsyou.moc"
