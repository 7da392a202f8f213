// The Sent screen: one row per reply that went out, from the send log and the web service's sent
// leads; its summary, sorting, links that open only web pages, and the proof screenshot.
#include "Core/SendLog.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ProductPages.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ReviewQueue.h"
#include "ScreensRig.h"
#include "Screenshots.h"
#include "Views/Sent/SentTableModel.h"
#include "Views/Sent/SentView.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/ScreenshotSheet.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QTableView>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Fixed and in UTC, so the expected dates do not depend on the day or the time zone of the
// machine. The tests state their other times as offsets from it.
const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// A lead that the service reports as sent. Times are milliseconds since the epoch, held as double
// because JSON numbers are. Its title starts with "Thread" while record() uses "Logged", so a
// row's title tells which of the two sources it came from.
QJsonObject sentLead(const QString& id, const QString& product, std::optional<double> sentAt,
    std::optional<double> createdAt, qint64 visitors = 0, qint64 signups = 0)
{
    QJsonObject lead = FakeAccount::lead(id, product, QStringLiteral("reddit"), QStringLiteral("sent"));
    lead.insert(QStringLiteral("title"), QStringLiteral("Thread ") + id);
    lead.insert(QStringLiteral("url"), QStringLiteral("https://www.reddit.com/r/x/comments/") + id);
    // The key is removed first, so that std::nullopt really leaves the lead without a creation
    // date instead of keeping one from the base lead.
    lead.remove(QStringLiteral("created_at"));
    if (sentAt)
        lead.insert(QStringLiteral("sent_at"), *sentAt);
    if (createdAt)
        lead.insert(QStringLiteral("created_at"), *createdAt);
    lead.insert(QStringLiteral("visitors"), visitors);
    lead.insert(QStringLiteral("signups"), signups);
    return lead;
}

// A log entry for a lead on reddit, by default a real post for product p1. Its thread address is
// built in the same way as in sentLead(), so a record and a lead with the same id describe the
// same thread.
SendRecord record(const QString& leadID, const QDateTime& at, SendRecord::Outcome outcome = SendRecord::Outcome::posted,
    bool practice = false, std::optional<QString> product = QStringLiteral("p1"))
{
    SendRecord made = SendRecord::made(outcome, leadID, Site::reddit,
        QStringLiteral("https://www.reddit.com/r/x/comments/") + leadID, QStringLiteral("Logged ") + leadID,
        QStringLiteral("reply"), at);
    // These three fields are not arguments of SendRecord::made(), so they are set afterwards. A
    // product of std::nullopt gives a record that names no product, which the filter test needs.
    made.testMode = practice;
    made.productID = product;
    made.by = QStringLiteral("claude");
    return made;
}

// Products are numbered from 1, so a count of 2 gives p1 "Product 1" and p2 "Product 2". The count
// matters beyond the data: the who-line names the product only when there are several. The leads
// are captured by value so that they outlive the caller's list.
std::function<void(FakeAccount&)> account(const QList<QJsonObject>& leads, int productCount = 1)
{
    return [leads, productCount](FakeAccount& account) {
        for (int i = 1; i <= productCount; ++i)
            account.addProduct(FakeAccount::product(QStringLiteral("p%1").arg(i), QStringLiteral("Product %1").arg(i)));
        for (const QJsonObject& lead : leads)
            account.addLead(lead);
    };
}

// Keeps the order of the rows, so one comparison checks both which rows there are and how they are
// sorted.
QStringList ids(const QList<SentRow>& rows)
{
    QStringList result;
    for (const SentRow& row : rows)
        result.append(row.id);
    return result;
}

// The records go straight into the log, so the log version is raised by hand, once and only after
// the whole batch is in. Raised earlier, it could lead a reader to a log that is half filled.
void addRecords(ScreensRig& rig, const QList<SendRecord>& records)
{
    for (const SendRecord& one : records)
        rig->log().add(one);
    rig->posting().bumpLogVersion();
    rig.settle();
}

SentView* sentView(ScreensRig& rig)
{
    AppModel& model = rig.model();
    return new SentView(model.review(), model.posting(), model.preferences(), model.services(), model.reviewQuery());
}

} // namespace

// The tests look at the rows at two levels: sentRows() in the order the model collects them, and
// the table's rows after sorting. An index into one is not valid for the other.
class TestSent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyScreen()
    {
        ScreensRig rig(account({}));
        auto& view = rig.show(sentView(rig));
        QVERIFY(view.showsEmptyState());
        // Zero takes the plural, "0 signups"; only exactly one signup is singular.
        QCOMPARE(view.subtitle(), QStringLiteral("0 posted \u00B7 0 visits \u00B7 0 signups"));
        test::screenshot(view, QStringLiteral("sent-empty"), theme());
    }

    // Visits stay plural even for one, so "1 visits" is the expected text. In the second row the
    // sums are 4 + 3 = 7 visits and 0 + 2 = 2 signups over two rows.
    void summary_data()
    {
        QTest::addColumn<QList<qint64>>("visits");
        QTest::addColumn<QList<qint64>>("signups");
        QTest::addColumn<QString>("text");
        QTest::newRow("one signup") << QList<qint64>{ 1 } << QList<qint64>{ 1 }
                                    << QStringLiteral("1 posted \u00B7 1 visits \u00B7 1 signup");
        QTest::newRow("several") << QList<qint64>{ 4, 3 } << QList<qint64>{ 0, 2 }
                                 << QStringLiteral("2 posted \u00B7 7 visits \u00B7 2 signups");
    }
    void summary()
    {
        QFETCH(QList<qint64>, visits);
        QFETCH(QList<qint64>, signups);
        QFETCH(QString, text);
        QList<SentRow> rows;
        // One row is made for each entry of visits, and signups is read at the same index, so both
        // lists in a data row must have the same length. The number of rows becomes the "posted"
        // count.
        for (int i = 0; i < visits.size(); ++i) {
            SentRow row;
            row.visits = visits[i];
            row.signups = signups[i];
            rows.append(row);
        }
        QCOMPARE(sentSummary(rows), text);
    }

    void rowsFromTheLogAndTheServer()
    {
        const double ms = double(t0.toMSecsSinceEpoch());
        // The four leads cover the choice of date: "both" is also in the log, "server" has a sent
        // time one minute after t0, "undated" has no time at all, and "created" has only a
        // creation time one hour before t0.
        ScreensRig rig(account({ sentLead(QStringLiteral("both"), QStringLiteral("p1"), ms, ms, 5, 1),
            sentLead(QStringLiteral("server"), QStringLiteral("p1"), ms + 60'000, std::nullopt, 2, 0),
            sentLead(QStringLiteral("undated"), QStringLiteral("p1"), std::nullopt, std::nullopt),
            sentLead(QStringLiteral("created"), QStringLiteral("p1"), std::nullopt, ms - 3'600'000) }));
        const QString proof = rig.dir.filePath(QStringLiteral("proof.png"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(proof));
        SendRecord first = record(QStringLiteral("both"), t0.addSecs(-7200));
        first.proofPath = proof;
        first.commentURL = QStringLiteral("https://www.reddit.com/r/x/comments/both/c1");
        // Of these seven records only three may give rows: the two for "both" and the one for
        // "gone". The failed, skipped and needs-you outcomes are not posts, and the practice
        // record is left out while practice mode is off.
        addRecords(rig,
            { first, record(QStringLiteral("both"), t0.addSecs(-60)), record(QStringLiteral("gone"), t0.addSecs(-300)),
                record(QStringLiteral("failed"), t0, SendRecord::Outcome::failed),
                record(QStringLiteral("skipped"), t0, SendRecord::Outcome::skipped),
                record(QStringLiteral("needs"), t0, SendRecord::Outcome::needsYou),
                record(QStringLiteral("practice"), t0, SendRecord::Outcome::posted, true) });

        const QList<SentRow> rows = rig.model().reviewQuery().sentRows();
        // Two rows come from the log, "both" and "gone", and three from the service. The lead
        // "both" is not added a second time from the service's list.
        QCOMPARE(rows.size(), 5);
        // The log's rows first, oldest first: a lead posted twice gives one row, from its first record.
        QCOMPARE(rows[0].id, first.id);
        // The title is the record's, not the loaded lead's "Thread both", and the date is the
        // record's too. Only the visits and signups below come from the lead, since the log cannot
        // know them.
        QCOMPARE(rows[0].title, QStringLiteral("Logged both"));
        QCOMPARE(rows[0].date, t0.addSecs(-7200));
        QCOMPARE(rows[0].proof, std::optional(proof));
        // The address of the comment is preferred to that of the thread. The "gone" row below has
        // no comment address and so opens its thread.
        QCOMPARE(rows[0].open, first.commentURL);
        QCOMPARE(rows[0].visits, 5);
        QCOMPARE(rows[0].signups, 1);
        // A record whose lead is not loaded still gives a row, from the record alone.
        QCOMPARE(rows[1].title, QStringLiteral("Logged gone"));
        QCOMPARE(rows[1].visits, 0);
        QCOMPARE(rows[1].source, QStringLiteral("reddit"));
        QCOMPARE(rows[1].open, std::optional(QStringLiteral("https://www.reddit.com/r/x/comments/gone")));
        // Then the server's sent leads that the log did not list.
        QCOMPARE(ids(rows.mid(2)),
            (QStringList{ QStringLiteral("server"), QStringLiteral("undated"), QStringLiteral("created") }));
        // The three dates follow a fixed preference: the sent time, here 60 s after t0, then the
        // creation time, 3600 s before t0, and with neither of them the current time of the rig's
        // clock.
        QCOMPARE(rows[2].date, t0.addSecs(60));
        QCOMPARE(rows[3].date, rig.clock->now());
        QCOMPARE(rows[4].date, t0.addSecs(-3600));
        QCOMPARE(rows[2].title, QStringLiteral("Thread server"));

        auto& view = rig.show(sentView(rig), { 1000, 500 });
        // The visits are 5 for "both" and 2 for "server", and the rest have none, which makes 7.
        QCOMPARE(view.subtitle(), QStringLiteral("5 posted \u00B7 7 visits \u00B7 1 signup"));
        // Newest first by default: the undated lead is dated now.
        SentTableModel& table = view.table();
        QCOMPARE(table.row(0).id, QStringLiteral("undated"));
        // The account has a single product, so naming it on each row would tell the reader
        // nothing.
        QCOMPARE(table.whoLine(table.row(0)).contains(QStringLiteral("Product")), false);
        // The table is sorted by date, so rows[0] is not its first row: as the oldest it is at the
        // end. Its position is therefore looked up before an index is made.
        const QModelIndex signups = table.index(table.rows().indexOf(rows[0]), SentTableModel::signups);
        QCOMPARE(table.data(signups, Qt::FontRole).value<QFont>().weight(), QFont::DemiBold);
        // Row 0 is the undated lead, which has no signups, so its number keeps the normal weight.
        // Only the row with a signup is set in demi-bold.
        const QModelIndex none = table.index(0, SentTableModel::signups);
        QCOMPARE(table.data(none, Qt::FontRole).value<QFont>().weight(), QFont::Normal);
        test::screenshot(view, QStringLiteral("sent"), theme());
    }

    void practiceModeAndProductFilter()
    {
        ScreensRig rig(account({ sentLead(QStringLiteral("s1"), QStringLiteral("p1"), 1000, 1000),
                                   sentLead(QStringLiteral("s2"), QStringLiteral("p2"), 2000, 2000) },
            2));
        QJsonObject orphan = sentLead(QStringLiteral("s3"), QString(), 3000, 3000);
        orphan.remove(QStringLiteral("product_id"));
        // All three records share one time and differ only in what the filters look at: a practice
        // post, a real post without a product, and a real post for p2.
        addRecords(rig,
            { record(QStringLiteral("practice"), t0, SendRecord::Outcome::posted, true),
                record(QStringLiteral("real"), t0, SendRecord::Outcome::posted, false, std::nullopt),
                record(QStringLiteral("other"), t0, SendRecord::Outcome::posted, false, QStringLiteral("p2")) });
        auto& view = rig.show(sentView(rig));
        // Two products and no filter: the who-line names the product.
        const SentRow otherRow = rig.model().reviewQuery().sentRows()[1];
        QVERIFY(view.table().whoLine(otherRow).endsWith(QStringLiteral(" \u00B7 Product 2")));

        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        rig.settle();
        QList<SentRow> rows = rig.model().reviewQuery().sentRows();
        // With practice mode on, the log's part of the list turns around: the practice record is
        // shown and the two real ones are hidden.
        QCOMPARE(rows.first().title, QStringLiteral("Logged practice"));
        QVERIFY(view.table().whoLine(rows.first()).contains(QStringLiteral(" \u00B7 practice page")));
        // The server's sent leads are listed in practice mode too.
        QCOMPARE(rows.size(), 3);

        // Practice mode goes off and the filter goes on before a single settle, so the rows
        // checked next reflect both changes.
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = false; });
        rig->review().setProductFilter(QStringLiteral("p2"));
        rig.settle();
        rows = rig.model().reviewQuery().sentRows();
        // The record without a product and without a loaded lead is hidden, as is p1's lead.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].title, QStringLiteral("Logged other"));
        QCOMPARE(rows[1].id, QStringLiteral("s2"));
        // Every row now belongs to the filtered product, so the who-line leaves its name out
        // although the account still has two.
        QVERIFY(!view.table().whoLine(rows[0]).contains(QStringLiteral("Product 2")));
    }

    // The place column is as wide as its names: "Hacker News" is not cut to "Hacker N…".
    void placeNamesShowWhole()
    {
        QJsonObject hn = sentLead(QStringLiteral("hn"), QStringLiteral("p1"), double(t0.toMSecsSinceEpoch()), {});
        // sentLead() makes reddit leads, so the source is replaced here, together with the address
        // below it.
        hn.insert(QStringLiteral("source"), QStringLiteral("hn"));
        hn.insert(QStringLiteral("url"), QStringLiteral("https://news.ycombinator.com/item?id=1"));
        ScreensRig rig(account({ hn }));
        auto& view = rig.show(sentView(rig));
        QCOMPARE(view.table().rows().size(), 1);
        QCOMPARE(ReviewQueue::sourceName(view.table().row(0).source), QStringLiteral("Hacker News"));
        // The name is measured in the body font at run time, so the check follows the font of the
        // machine. The column must then hold this width and 34 pixels more.
        const int name = QFontMetrics(corvane::font(TextStyle::body)).horizontalAdvance(QStringLiteral("Hacker News"));
        // The cell's margins, the logo and the gap after it come before the name.
        QVERIFY(view.tableView()->horizontalHeader()->sectionSize(SentTableModel::where) >= 6 + 15 + 7 + name + 6);
    }

    void sorting()
    {
        const double ms = double(t0.toMSecsSinceEpoch());
        // b, a and c are sent one second apart, with c the newest, and have 5, 5 and 1 visits. The
        // equal visits of a and b show what happens to ties.
        ScreensRig rig(account({ sentLead(QStringLiteral("b"), QStringLiteral("p1"), ms, ms, 5),
            sentLead(QStringLiteral("a"), QStringLiteral("p1"), ms + 1000, ms, 5),
            sentLead(QStringLiteral("c"), QStringLiteral("p1"), ms + 2000, ms, 1) }));
        auto& view = rig.show(sentView(rig));
        SentTableModel& table = view.table();
        // Reads the table anew at each call, so it gives the order after the latest click.
        const auto order = [&] { return ids(table.rows()); };
        QCOMPARE(order(), (QStringList{ QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b") }));
        // The header is a scroll area and takes its mouse events on its viewport. The click below
        // lands 10 pixels inside the section, clear of the edge where a drag would resize the
        // column.
        QHeaderView* header = view.tableView()->horizontalHeader();
        // Visits ascending; equal visits keep the date order before them (newest first).
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(SentTableModel::visits) + 10, header->height() / 2));
        QCOMPARE(order(), (QStringList{ QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b") }));
        table.clickHeader(SentTableModel::visits);
        // The second click turns the visits around, 5, 5, 1, but not the ties: a is still before b
        // because it is newer. Reversing the whole list would have given b, a, c.
        QCOMPARE(order(), (QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
        // Titles by plain text order.
        table.clickHeader(SentTableModel::thread);
        QCOMPARE(order(), (QStringList{ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
        table.clickHeader(SentTableModel::thread);
        QCOMPARE(order(), (QStringList{ QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a") }));
        // Four clicks leave three keys: the date from the start, the visits and the title.
        // Clicking the same column again changes its direction and adds no key.
        QCOMPARE(table.sortOrder().size(), 3);
    }

    void openOnlyWebPages()
    {
        // The sent times fall from 3000 to 500, so that newest first gives the order web, script,
        // file, bare, and the row numbers used below stay fixed.
        QJsonObject web = sentLead(QStringLiteral("web"), QStringLiteral("p1"), 3000, 0);
        QJsonObject script = sentLead(QStringLiteral("script"), QStringLiteral("p1"), 2000, 0);
        script.insert(QStringLiteral("url"), QStringLiteral("javascript:alert(1)"));
        QJsonObject file = sentLead(QStringLiteral("file"), QStringLiteral("p1"), 1000, 0);
        // This lead still has its https thread address. The comment's address comes first, and
        // when it is not a web page the row opens nothing; it does not go back to the thread.
        file.insert(
            QStringLiteral("comment"), QJsonObject{ { QStringLiteral("url"), QStringLiteral("file:///etc/passwd") } });
        QJsonObject bare = sentLead(QStringLiteral("bare"), QStringLiteral("p1"), 500, 0);
        bare.remove(QStringLiteral("url"));
        ScreensRig rig(account({ web, script, file, bare }));
        auto& view = rig.show(sentView(rig));
        SentTableModel& table = view.table();
        QCOMPARE(ids(table.rows()),
            (QStringList{
                QStringLiteral("web"), QStringLiteral("script"), QStringLiteral("file"), QStringLiteral("bare") }));
        QVERIFY(SentTableModel::openURL(table.row(0)));
        for (int i = 1; i < 4; ++i)
            QVERIFY(!SentTableModel::openURL(table.row(i)));

        // The menu and the primary action act on the first selected row in the table's order.
        std::unique_ptr<QMenu> menu(view.contextMenu({ 2, 0 }));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Open Post"));
        menu->actions().first()->trigger();
        QCOMPARE(rig.desktop->opened, QList<QUrl>{ QUrl(QStringLiteral("https://www.reddit.com/r/x/comments/web")) });
        // Row 1 has a script address and row 3 has none, and neither has a proof, so the menu
        // comes out empty rather than with disabled entries.
        std::unique_ptr<QMenu> none(view.contextMenu({ 1, 3 }));
        QVERIFY(none->isEmpty());
        // Row 2 alone is selected, and its address is not a web page, so the number of opened
        // pages stays at 1.
        view.tableView()->selectRow(2);
        view.openSelection();
        QCOMPARE(rig.desktop->opened.size(), 1);
        // Select without Clear adds row 0 to the selection and keeps row 2. Row 0 is now the first
        // selected row, so the same action opens its page and the count becomes 2.
        view.tableView()->selectionModel()->select(
            table.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view.openSelection();
        QCOMPARE(rig.desktop->opened.size(), 2);

        // The Open link in the row opens the page; double-clicking the row does too.
        const QRect cell = view.tableView()->visualRect(table.index(0, SentTableModel::actions));
        // The click goes to the viewport, whose coordinates visualRect() uses, at a point 4 pixels
        // inside the left edge of the link.
        QTest::mouseClick(view.tableView()->viewport(), Qt::LeftButton, {},
            SentView::openRect(cell, false).topLeft() + QPoint(4, cell.height() / 2));
        QCOMPARE(rig.desktop->opened.size(), 3);
    }

    void proofScreenshot()
    {
        ScreensRig rig(account({}));
        const QString proof = rig.dir.filePath(QStringLiteral("proof.png"));
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(proof));
        const QString notImage = rig.dir.filePath(QStringLiteral("proof.txt"));
        QFile text(notImage);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        // Closing writes the buffered text to disk, so the file has its contents before the view
        // looks at it.
        text.close();
        SendRecord shown = record(QStringLiteral("a"), t0);
        shown.proofPath = proof;
        // The records are one minute apart, so that newest first puts the good picture in row 0,
        // the missing file in row 1 and the text file in row 2.
        SendRecord missing = record(QStringLiteral("b"), t0.addSecs(-60));
        missing.proofPath = rig.dir.filePath(QStringLiteral("gone.png"));
        SendRecord broken = record(QStringLiteral("c"), t0.addSecs(-120));
        broken.proofPath = notImage;
        addRecords(rig, { shown, missing, broken });
        auto& view = rig.show(sentView(rig));
        SentTableModel& table = view.table();
        QVERIFY(SentView::proofShown(table.row(0)));
        QVERIFY(!SentView::proofShown(table.row(1)));

        // The proof button in the row opens the zoom sheet; "Done" closes it.
        const QRect cell = view.tableView()->visualRect(table.index(0, SentTableModel::actions));
        QTest::mouseClick(view.tableView()->viewport(), Qt::LeftButton, {}, SentView::proofRect(cell).center());
        rig.settle();
        QVERIFY(view.proofSheet());
        QVERIFY(view.proofSheet()->hasImage());
        // The picture is only 300 by 200, so the sheet keeps a least size of its own and does not
        // shrink to fit a small picture.
        QVERIFY(view.proofSheet()->minimumWidth() >= 820 && view.proofSheet()->minimumHeight() >= 620);
        test::screenshot(*view.proofSheet(), QStringLiteral("sent-proof"), theme());
        QTest::mouseClick(view.proofSheet()->closeButton(), Qt::LeftButton);
        rig.settle();
        QVERIFY(!view.proofSheet());

        // A missing file: no button, but the menu still offers the sheet, which shows only its bar.
        std::unique_ptr<QMenu> menu(view.contextMenu({ 1 }));
        // The row also has a thread address that can be opened, so the proof entry is looked for
        // at the end of the menu and not at the start.
        QCOMPARE(menu->actions().last()->text(), QStringLiteral("Show Proof Screenshot"));
        menu->actions().last()->trigger();
        rig.settle();
        QVERIFY(view.proofSheet() && !view.proofSheet()->hasImage());
        view.proofSheet()->close();
        // This file exists but cannot be read as a picture. The sheet must open all the same and
        // report no image, just as for a missing file. The previous sheet is closed first, so that
        // the check looks at the new one.
        view.showProof(notImage);
        QVERIFY(!view.proofSheet()->hasImage());
    }
};

QTEST_MAIN(TestSent)
#include "tst_sent.moc"
