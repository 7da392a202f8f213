/*
 * Checks which elements the site recipes pick on a page and how they lay out a reply text.
 * recipe(site) gives the recipe, and its composer(), opener() and submit() searches run on
 * snapshots loaded from recorded pages, with submit() taking the box composer() found. format() is
 * checked for rich and plain boxes, and paragraphs(), which splits a text into trimmed lines, on
 * its own.
 */
#include "Browser/Recipes.h"
#include "SnapshotFixture.h"

#include <QTest>

using namespace corvane;

// Needed for the table columns of type Site; the macro must stand outside the namespaces.
Q_DECLARE_METATYPE(corvane::Site)

namespace {

// Gives the handle of a search result, or "-" for no match, so a table can state both outcomes as
// plain strings.
QString handle(const std::optional<PageRef>& ref)
{
    return ref ? ref->ref : QStringLiteral("-");
}

} // namespace

class TestRecipes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Guards the mapping from site to recipe: a site wired to another one's recipe would report
    // the wrong site() here.
    void everySiteHasItsOwnRecipe()
    {
        for (Site site : allSites)
            QCOMPARE(recipe(site)->site(), site);
    }

    // Each row is a recorded page: which element each search picks ("-" for none). The submit
    // search runs below the composer found on the same page.
    void controls_data()
    {
        QTest::addColumn<Site>("site");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("composer");
        QTest::addColumn<QString>("opener");
        // With "-" as composer, submit() gets no box and searches the whole page. A "-" in this
        // column of such a row therefore means that the page has no matching button at all.
        QTest::addColumn<QString>("submit");

        // The Reply button above the box is not the submit; a disabled Comment button still is.
        QTest::newRow("reddit open box") << Site::reddit << "reddit-thread.json"
                                         << "e4"
                                         << "e4"
                                         << "e6";
        // Only a search box: no composer; the padded opener name still matches.
        QTest::newRow("reddit closed box") << Site::reddit << "reddit-thread-closed-box.json"
                                           << "-"
                                           << "e3"
                                           << "-";
        // A padded "Comment" box wins over an earlier Title box; one that cannot be typed in never does.
        QTest::newRow("reddit markdown box") << Site::reddit << "reddit-old-markdown.json"
                                             << "e3"
                                             << "-"
                                             << "e5";
        // e2 would match as a submit too, but it stands above the box e3;
        // submitWithoutBoxSearchesWholePage() shows it being picked.
        QTest::newRow("x reply box") << Site::x << "x-status.json"
                                     << "e3"
                                     << "-"
                                     << "e5";
        // "Post your reply now" and an element without click are not openers.
        QTest::newRow("x no box") << Site::x << "x-status-no-box.json"
                                  << "-"
                                  << "e4"
                                  << "-";
        // The add comment button above the box is not the submit.
        QTest::newRow("hn item") << Site::hn << "hn-item.json"
                                 << "e3"
                                 << "-"
                                 << "e5";
        // Disabled Comment after the box: the enabled Post button is next in preference.
        QTest::newRow("linkedin post") << Site::linkedin << "linkedin-post.json"
                                       << "e3"
                                       << "e2"
                                       << "e4";
        // Box, opener and submit are three separate elements here, while in the first reddit row
        // the box is its own opener.
        QTest::newRow("instagram post") << Site::instagram << "instagram-post.json"
                                        << "e4"
                                        << "e3"
                                        << "e5";
        // The comment placeholder is a text box that cannot be typed in: it is not the opener either.
        QTest::newRow("youtube closed box") << Site::youtube << "youtube-watch.json"
                                            << "-"
                                            << "e4"
                                            << "-";
        // A box named "Write a message" is never taken; a blank-named one is.
        QTest::newRow("youtube open box") << Site::youtube << "youtube-watch-open-box.json"
                                          << "e3"
                                          << "-"
                                          << "e5";
    }
    void controls()
    {
        QFETCH(Site, site);
        QFETCH(QString, fixture);
        QFETCH(QString, composer);
        QFETCH(QString, opener);
        QFETCH(QString, submit);

        const PageSnapshot page = test::loadSnapshot(fixture);
        const auto r = recipe(site);
        // The result is handed on to submit(), so a wrong box would upset that search as well.
        // QCOMPARE leaves the test at the first mismatch, and comparing the box first makes the
        // cause show.
        const std::optional<PageRef> box = r->composer(page);
        QCOMPARE(handle(box), composer);
        QCOMPARE(handle(r->opener(page)), opener);
        QCOMPARE(handle(r->submit(page, box)), submit);
        // The address of the page itself is passed in, yet it must not come back as the permalink:
        // none of these pages yields one.
        QCOMPARE(r->permalink(page, page.url), std::nullopt);
    }

    // Uses pages from controls() without the box as a starting point. hn now gives e1 and x gives
    // e2, both above the box, where controls() expects e5. The reddit page gives e5 either way.
    void submitWithoutBoxSearchesWholePage_data()
    {
        QTest::addColumn<Site>("site");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("submit");
        QTest::newRow("hn") << Site::hn << "hn-item.json"
                            << "e1";
        QTest::newRow("reddit") << Site::reddit << "reddit-old-markdown.json"
                                << "e5";
        QTest::newRow("x") << Site::x << "x-status.json"
                           << "e2";
    }
    void submitWithoutBoxSearchesWholePage()
    {
        QFETCH(Site, site);
        QFETCH(QString, fixture);
        QFETCH(QString, submit);
        QCOMPARE(handle(recipe(site)->submit(test::loadSnapshot(fixture), std::nullopt)), submit);
    }

    void linkedInPrefersAnEnabledCommentButton()
    {
        PageSnapshot page = test::loadSnapshot(QStringLiteral("linkedin-post.json"));
        // Changes the loaded snapshot, not the fixture. Index 4 holds the element e5.
        page.refs[4].disabled = false; // the Comment button below the Post button
        const LinkedInRecipe r;
        // e5 wins over the enabled Post button e4, which comes earlier on the page, so the name
        // counts before the position. With Comment disabled, controls() expects e4.
        QCOMPARE(handle(r.submit(page, r.composer(page))), QStringLiteral("e5"));
    }

    void paragraphs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("crlf, blank lines, padding")
            << "  Hi there\t\r\n\r\n\r\n\tSecond line \r\nThird" << QStringList{ "Hi there", "Second line", "Third" };
        // Lines that are blank after trimming are dropped, so the result is an empty list and not
        // a list of empty strings.
        QTest::newRow("only blank lines") << " \n\t\n\r\n" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
        // A carriage return is part of a line break just in front of a line feed. In " c \r" the
        // leading space goes, but the final return stays and so does the space before it: trimming
        // takes spaces and tabs, not "\r". QString::trimmed() would give "c" instead.
        QTest::newRow("lone carriage return stays") << "a\rb\n c \r" << QStringList{ "a\rb", "c \r" };
    }
    void paragraphs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(corvane::paragraphs(text), expected);
    }

    // Expected gaps between paragraphs: reddit, x and linkedin put a single line feed in a rich
    // box and a blank line in a plain one. hn has the blank line in both, instagram and youtube
    // the single line feed in both.
    void format_data()
    {
        QTest::addColumn<Site>("site");
        QTest::addColumn<bool>("richText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        const QString twoParas = QStringLiteral("First line.\n\nSecond line.");
        // Two rows for each site: a text without paragraphs, whether empty or just blank lines,
        // must give an empty string. addRow() puts the site into the row name, so a failure shows
        // which one it was.
        for (Site site : allSites) {
            QTest::addRow("%s empty, rich", qPrintable(id(site))) << site << true << ""
                                                                  << "";
            QTest::addRow("%s empty, plain", qPrintable(id(site))) << site << false << " \n\n "
                                                                   << "";
        }
        QTest::newRow("reddit rich") << Site::reddit << true << twoParas << "First line.\nSecond line.";
        QTest::newRow("reddit plain") << Site::reddit << false << twoParas << "First line.\n\nSecond line.";
        // In a plain reddit box the coming line decides the gap: one line feed before a list item,
        // a blank line before a paragraph. So "- one" follows Intro directly, the blank line
        // between the two items goes, and Outro is set apart.
        QTest::newRow("reddit plain list stays together") << Site::reddit << false << "Intro\n- one\n\n- two\nOutro"
                                                          << "Intro\n- one\n- two\n\nOutro";
        // Digits with ")" or ".", and the signs "+" and "*", start an item when a space follows.
        // The four items here get one line feed before them, so the text comes out unchanged.
        QTest::newRow("reddit plain numbered items")
            << Site::reddit << false << "Steps:\n1) first\n12. twelfth\n+ plus\n* star"
            << "Steps:\n1) first\n12. twelfth\n+ plus\n* star";
        // No space follows the marker in "1.5", "-item" or "3.no", so these lines are paragraphs
        // and a blank line goes before each of them.
        QTest::newRow("reddit plain look-alikes are paragraphs")
            << Site::reddit << false << "Pour\n1.5 litres\n-item\n3.no space"
            << "Pour\n\n1.5 litres\n\n-item\n\n3.no space";
        QTest::newRow("x rich") << Site::x << true << twoParas << "First line.\nSecond line.";
        // A single line feed in the text already separates paragraphs, and it becomes a blank line
        // in a plain box.
        QTest::newRow("x plain") << Site::x << false << "First line.\nSecond line."
                                 << "First line.\n\nSecond line.";
        QTest::newRow("linkedin rich") << Site::linkedin << true << twoParas << "First line.\nSecond line.";
        QTest::newRow("linkedin plain") << Site::linkedin << false << "First line.\nSecond line."
                                        << "First line.\n\nSecond line.";
        QTest::newRow("hn rich") << Site::hn << true << "First line.\nSecond line."
                                 << "First line.\n\nSecond line.";
        QTest::newRow("hn plain") << Site::hn << false << twoParas << "First line.\n\nSecond line.";
        QTest::newRow("instagram plain") << Site::instagram << false << twoParas << "First line.\nSecond line.";
        QTest::newRow("instagram rich") << Site::instagram << true << twoParas << "First line.\nSecond line.";
        QTest::newRow("youtube plain") << Site::youtube << false << twoParas << "First line.\nSecond line.";
        QTest::newRow("youtube rich") << Site::youtube << true << twoParas << "First line.\nSecond line.";
    }
    void format()
    {
        QFETCH(Site, site);
        QFETCH(bool, richText);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(recipe(site)->format(text, richText), expected);
    }
};

QTEST_GUILESS_MAIN(TestRecipes)
#include "tst_recipes.moc"
