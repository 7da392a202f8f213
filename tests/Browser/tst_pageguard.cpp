/*
 * Runs PageGuard over saved page snapshots and small built pages, comparing the kind of obstacle
 * it reports with a table. Each row of the main table loads a fixture, may strip text boxes from
 * it, and may name a text to leave out before the check. The optional kind is turned into a short
 * word so that rows stay readable, and the phrase reported by PageGuard::why is compared
 * separately. A second table varies only the role and name of a single element, to pin down what
 * counts as a sign-in button.
 */
#include "Browser/PageGuard.h"
#include "SnapshotFixture.h"

#include <QTest>

using namespace corvane;

namespace {

// Kind names as the table writes them; "-" is a usable page.
QString shown(const std::optional<NeedsYou::Kind>& kind)
{
    // No kind means nothing stands in the way, which the tables write as "-".
    if (!kind)
        return QStringLiteral("-");
    switch (*kind) {
    case NeedsYou::Kind::captcha:
        return QStringLiteral("captcha");
    case NeedsYou::Kind::warning:
        return QStringLiteral("warning");
    case NeedsYou::Kind::login:
        return QStringLiteral("login");
    // No row expects "other", so a kind outside the three above fails its row instead of passing
    // as one of them.
    default:
        return QStringLiteral("other");
    }
}

// The same page with some of its text boxes gone.
PageSnapshot variant(PageSnapshot page, const QString& how)
{
    // The page is taken by value and only its refs shrink; address and text stay as loaded. An
    // empty `how`, or one not listed here, returns the page unchanged.
    if (how == QLatin1String("no text boxes"))
        page.refs.removeIf([](const PageRef& r) { return r.role == QLatin1String("textbox"); });
    else if (how == QLatin1String("search box only"))
        page.refs.removeIf([](const PageRef& r) {
            // A box without a name counts as having an empty one and is removed. Case is ignored,
            // so a box named "Search" stays.
            return r.role == QLatin1String("textbox") && !r.name.value_or(QString()).toLower().contains(u"search");
        });
    return page;
}

// Holds a warning phrase in mixed case, "Try Again Later", which the rows below expect to see
// reported in lower case. The rows that leave it out depend on its exact wording and breaks.
const char* const reply
    = "We had the same problem. If the signup page fails, Try Again Later - it was a deploy hiccup on our side.";

} // namespace

class TestPageGuard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void check_data()
    {
        // Values are streamed in the order of these columns. `kind` is the verdict with `ignoring`
        // applied; `why` is taken from the page alone, so a row can expect "-" and still name a
        // phrase.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("ignoring"); // "-" for nothing to leave out
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");

        QTest::newRow("ordinary thread") << "reddit-thread.json"
                                         << ""
                                         << "-"
                                         << "-"
                                         << "";
        QTest::newRow("human check in capitals") << "cloudflare-check.json"
                                                 << ""
                                                 << "-"
                                                 << "captcha"
                                                 << " (saw \"verify you are human\")";
        QTest::newRow("captcha beats warning") << "google-sorry.json"
                                               << ""
                                               << "-"
                                               << "captcha"
                                               << " (saw \"unusual traffic\")";
        // The address alone gives it away; `why` has nothing to name.
        QTest::newRow("challenge address") << "instagram-challenge.json"
                                           << ""
                                           << "-"
                                           << "captcha"
                                           << "";
        QTest::newRow("rate limit") << "reddit-too-much.json"
                                    << ""
                                    << "-"
                                    << "warning"
                                    << " (saw \"you're doing that too much\")";
        // A page can show several signs at once. The expected order is captcha, then warning, then
        // login.
        QTest::newRow("warning beats login") << "reddit-multi-warning.json"
                                             << ""
                                             << "-"
                                             << "warning"
                                             << " (saw \"has been suspended\")";
        // A thread about captchas is fine while it has a reply box...
        QTest::newRow("captcha talk beside a reply box") << "reddit-captcha-thread.json"
                                                         << ""
                                                         << "-"
                                                         << "-"
                                                         << " (saw \"captcha\")";
        // ...but not once the box is gone, and a search box is no reply box.
        QTest::newRow("captcha talk, no box") << "reddit-captcha-thread.json"
                                              << "no text boxes"
                                              << "-"
                                              << "captcha"
                                              << " (saw \"captcha\")";
        // The remaining box doesn't change the outcome from the row above, so the box must be one
        // to reply in.
        QTest::newRow("captcha talk, search box only") << "reddit-captcha-thread.json"
                                                       << "search box only"
                                                       << "-"
                                                       << "captcha"
                                                       << " (saw \"captcha\")";
        QTest::newRow("login flow address") << "x-login-flow.json"
                                            << ""
                                            << "-"
                                            << "login"
                                            << "";
        QTest::newRow("authwall address") << "linkedin-authwall.json"
                                          << ""
                                          << "-"
                                          << "login"
                                          << "";
        QTest::newRow("padded log in link, no text box") << "reddit-signed-out-home.json"
                                                         << ""
                                                         << "-"
                                                         << "login"
                                                         << "";
        // Unlike the captcha talk above, here a search box is enough: a log in link counts as a
        // login page only when there is no text box.
        QTest::newRow("log in link beside a search box") << "reddit-signed-out-with-search.json"
                                                         << ""
                                                         << "-"
                                                         << "-"
                                                         << "";
        // The reply just posted says "try again later" itself.
        QTest::newRow("own reply left out") << "reddit-after-post.json"
                                            << "" << reply << "-"
                                            << " (saw \"try again later\")";
        // The control for the row above: same page, nothing left out, so the phrase in the reply
        // counts as a warning.
        QTest::newRow("own reply not left out") << "reddit-after-post.json"
                                                << ""
                                                << "-"
                                                << "warning"
                                                << " (saw \"try again later\")";
        // Turns "problem. If" into "problem.\nIf". The words are the same but the line break
        // differs, so the text isn't found on the page and the warning stands.
        QTest::newRow("own reply shown with other breaks")
            << "reddit-after-post.json"
            << "" << QString::fromUtf8(reply).replace(". If", ".\nIf") << "warning"
            << " (saw \"try again later\")";
        // An empty text is passed on as a value, not as nothing, and must leave the page text as
        // it is.
        QTest::newRow("empty text left out") << "reddit-after-post.json"
                                             << ""
                                             << ""
                                             << "warning"
                                             << " (saw \"try again later\")";
    }
    void check()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, how);
        QFETCH(QString, ignoring);
        QFETCH(QString, kind);
        QFETCH(QString, why);

        const PageSnapshot page = variant(test::loadSnapshot(fixture), how);
        // Only "-" becomes nullopt. An empty string stays a set optional, which is what the "empty
        // text left out" row relies on.
        const std::optional<QString> leftOut
            = ignoring == QLatin1String("-") ? std::nullopt : std::optional<QString>(ignoring);
        QCOMPARE(shown(PageGuard::check(page, leftOut)), kind);
        // Gets no `leftOut`, so for "own reply left out" it still names "try again later" although
        // the check found the page usable.
        QCOMPARE(PageGuard::why(page), why);
    }

    // A sign-in button only counts when its name is nothing but the words, spaces and tabs aside.
    void signInButtonNames_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("button Sign in") << "button"
                                        << "Sign in"
                                        << "login";
        // Capitals and the one-word spelling count too, and a link serves as well as a button.
        QTest::newRow("link LOGIN") << "link"
                                    << "LOGIN"
                                    << "login";
        // The words alone aren't enough: the same name on a generic element doesn't count.
        QTest::newRow("generic Log in") << "generic"
                                        << "Log in"
                                        << "-";
        QTest::newRow("Log in with Google") << "button"
                                            << "Log in with Google"
                                            << "-";
        // Line breaks aren't stripped the way spaces and tabs are, so this name is more than the
        // words.
        QTest::newRow("line break around") << "button"
                                           << "\nLog in\n"
                                           << "-";
    }
    void signInButtonNames()
    {
        QFETCH(QString, role);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        // One element, no text box and plain text, so the role and name from the row alone decide
        // the result.
        const PageSnapshot page{ QStringLiteral("https://news.ycombinator.com/news"), QStringLiteral("Hacker News"),
            { PageRef{ QStringLiteral("e1"), role, name, std::nullopt, { QStringLiteral("click") }, false, false } },
            QStringLiteral("1. Show HN: A tiny CRM") };
        QCOMPARE(shown(PageGuard::check(page, std::nullopt)), kind);
    }
};

// Snapshots are plain data, so a core application without a GUI is enough to run these.
QTEST_GUILESS_MAIN(TestPageGuard)
#include "tst_pageguard.moc"
