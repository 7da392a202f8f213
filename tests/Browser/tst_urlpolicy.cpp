/*
 * Checks which address a lead leads to and which addresses a run may open. Each row's text becomes
 * a Lead, goes through a policy built for live or practice mode, and comes back as text for an
 * exact comparison, with a dash for an absent value both ways. Live mode returns the lead's own
 * https link or nothing; practice mode maps links onto a local server. The practice slot also
 * sends each resulting link through allowed(), so the two methods cannot drift apart unnoticed.
 */
#include "Browser/URLPolicy.h"

#include <QTest>

using namespace corvane;

// Lets a Site be stored in a QVariant, which is how a test table holds its cells. The macro must
// stand at global scope, hence the full name.
Q_DECLARE_METATYPE(corvane::Site)

namespace {

// Optional lead fields in the tables: "-" stands for absent.
std::optional<QString> field(const QString& text)
{
    // Table cells are plain strings and cannot hold nullopt. An empty string stays a present,
    // empty field.
    return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
}

Lead lead(const QString& source, const QString& url, const QString& author = QStringLiteral("-"),
    const QString& title = QStringLiteral("-"))
{
    Lead l;
    // A fixed id, because practice links carry it when the lead's own link names no thread:
    // comments/ld_42.
    l.id = QStringLiteral("ld_42");
    l.source = field(source);
    l.url = field(url);
    l.author = field(author);
    l.title = field(title);
    return l;
}

URLPolicy policy(bool testMode)
{
    // The base is set in live mode too, so a live policy that turns the practice server away does
    // so because of its mode.
    return URLPolicy{ testMode, URLPolicy::practiceBase() };
}

QString shown(const std::optional<QUrl>& url)
{
    // FullyEncoded keeps %20 visible; the default form would print a plain space and hide whether
    // a piece had been encoded.
    return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("-");
}

} // namespace

class TestURLPolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A live target is the lead's link with query and fragment kept, or nothing. It needs https
    // and a host listed for the site; the source alone does not vouch for a link.
    void liveTarget_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");

        const QString thread = QStringLiteral("https://www.reddit.com/r/SaaS/comments/1abc/first_users/?sort=new#c1");
        QTest::newRow("reddit thread kept whole") << "reddit" << thread << thread;
        QTest::newRow("site from host alone") << "-" << thread << thread;
        QTest::newRow("capital host") << "reddit"
                                      << "https://WWW.Reddit.com/r/a/comments/1/b/"
                                      << "https://www.reddit.com/r/a/comments/1/b/";
        QTest::newRow("plain http") << "reddit"
                                    << "http://www.reddit.com/r/a/comments/1/b/"
                                    << "-";
        // Hosts are matched against a list, not by their ending, so a reddit.com suffix is not
        // enough.
        QTest::newRow("other subdomain") << "reddit"
                                         << "https://evil.reddit.com/r/a/comments/1/b/"
                                         << "-";
        QTest::newRow("source says x, link elsewhere") << "x"
                                                       << "https://x.com.example.net/jdoe/status/1"
                                                       << "-";
        QTest::newRow("x former domain") << "x"
                                         << "https://twitter.com/jdoe/status/1"
                                         << "https://twitter.com/jdoe/status/1";
        QTest::newRow("unknown site") << "mastodon"
                                      << "https://mastodon.social/@a/1"
                                      << "-";
        QTest::newRow("no link") << "reddit"
                                 << "-"
                                 << "-";
        QTest::newRow("no host") << "reddit"
                                 << "https:///r/a"
                                 << "-";
        // QUrl's tolerant parser would turn the space into %20 and call the link valid, so this
        // row asks for a stricter reading.
        QTest::newRow("not a link") << "hn"
                                    << "https://news.ycombinator.com/item?id=1 2"
                                    << "-";
        QTest::newRow("hn item") << "hn"
                                 << "https://news.ycombinator.com/item?id=40123456"
                                 << "https://news.ycombinator.com/item?id=40123456";
    }
    void liveTarget()
    {
        QFETCH(QString, source);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(shown(policy(false).target(lead(source, url))), expected);
    }

    // Practice links are rebuilt for reddit and x from pieces of the real link, with fixed words
    // for what is missing. A lead from the other sites listed here gets a target only when its
    // link is on the practice server already.
    void practiceTarget_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");

        // Five path pieces survive: r, SaaS, comments, 1abc and first_users. The sixth, the query
        // and the fragment go.
        QTest::newRow("reddit thread path kept, rest dropped")
            << "reddit"
            << "https://www.reddit.com/r/SaaS/comments/1abc/first_users/extra/?sort=new#c1"
            << "-"
            << "-"
            << "http://127.0.0.1:8799/r/SaaS/comments/1abc/first_users";
        QTest::newRow("reddit thread without slug") << "reddit"
                                                    << "https://www.reddit.com/r/SaaS/comments/1abc"
                                                    << "-"
                                                    << "-"
                                                    << "http://127.0.0.1:8799/r/SaaS/comments/1abc/thread";
        // The title wins over the link: startups is used though the link says other. With no
        // comments piece in the link, the lead's id serves as thread id.
        QTest::newRow("reddit community from title") << "reddit"
                                                     << "https://www.reddit.com/r/other/"
                                                     << "-"
                                                     << "r/startups: Who uses cold email?"
                                                     << "http://127.0.0.1:8799/r/startups/comments/ld_42/thread";
        QTest::newRow("reddit community from link") << "reddit"
                                                    << "https://www.reddit.com/r/webdev/top/"
                                                    << "-"
                                                    << "Best stack?"
                                                    << "http://127.0.0.1:8799/r/webdev/comments/ld_42/thread";
        // Last resort after title and link: the community named test.
        QTest::newRow("reddit no community anywhere") << "reddit"
                                                      << "https://www.reddit.com/user/someone/"
                                                      << "-"
                                                      << "-"
                                                      << "http://127.0.0.1:8799/r/test/comments/ld_42/thread";
        // A comments piece with nothing after it names no thread, so this is handled like a
        // community link.
        QTest::newRow("reddit comments as last piece") << "reddit"
                                                       << "https://www.reddit.com/r/SaaS/comments"
                                                       << "-"
                                                       << "-"
                                                       << "http://127.0.0.1:8799/r/SaaS/comments/ld_42/thread";
        // Decoded pieces are encoded again: they cannot grow a query or extra path pieces.
        QTest::newRow("reddit slug with encoded ? and /") << "reddit"
                                                          << "https://www.reddit.com/r/a/comments/1/what%3Fnot%2Fthis"
                                                          << "-"
                                                          << "-"
                                                          << "http://127.0.0.1:8799/r/a/comments/1/what%3Fnot";
        // The name runs from r/ to the colon, spaces included, and the space is encoded in the
        // path.
        QTest::newRow("reddit title with space") << "reddit"
                                                 << "https://reddit.com/"
                                                 << "-"
                                                 << "r/Small Biz: help"
                                                 << "http://127.0.0.1:8799/r/Small%20Biz/comments/ld_42/thread";
        // This id is above 2^53, so its last digits would change if it ever passed through a
        // double; it has to stay text or a 64-bit integer.
        QTest::newRow("x status") << "x"
                                  << "https://x.com/jdoe/status/1790000000000000001?s=20"
                                  << "jdoe"
                                  << "-"
                                  << "http://127.0.0.1:8799/x/jdoe/status/1790000000000000001";
        QTest::newRow("x without status, author") << "x"
                                                  << "https://x.com/jdoe"
                                                  << "jdoe"
                                                  << "-"
                                                  << "http://127.0.0.1:8799/x/jdoe/status/1";
        // The piece home is not taken for a user name; without an author the path says someone.
        QTest::newRow("x without status or author") << "x"
                                                    << "https://x.com/home"
                                                    << "-"
                                                    << "-"
                                                    << "http://127.0.0.1:8799/x/someone/status/1";
        // A link already on the server is passed through whole, even for a site that is otherwise
        // not rewritten, and its query stays.
        QTest::newRow("already on the practice server") << "linkedin"
                                                        << "http://127.0.0.1:8799/linkedin/post/7?x=1"
                                                        << "-"
                                                        << "-"
                                                        << "http://127.0.0.1:8799/linkedin/post/7?x=1";
        // Port 9000 gives way to the base's 8799 while the path stays, because allowed() compares
        // the port as well.
        QTest::newRow("practice host, other port") << "x"
                                                   << "http://127.0.0.1:9000/x/a/status/2"
                                                   << "-"
                                                   << "-"
                                                   << "http://127.0.0.1:8799/x/a/status/2";
        QTest::newRow("linkedin is not rewritten") << "linkedin"
                                                   << "https://www.linkedin.com/feed/update/urn:li:activity:7/"
                                                   << "-"
                                                   << "-"
                                                   << "-";
        QTest::newRow("hn is not rewritten") << "hn"
                                             << "https://news.ycombinator.com/item?id=1"
                                             << "-"
                                             << "-"
                                             << "-";
        QTest::newRow("youtube is not rewritten") << "youtube"
                                                  << "https://www.youtube.com/watch?v=a"
                                                  << "-"
                                                  << "-"
                                                  << "-";
        QTest::newRow("instagram is not rewritten") << "instagram"
                                                    << "https://www.instagram.com/p/C6/"
                                                    << "-"
                                                    << "-"
                                                    << "-";
    }
    void practiceTarget()
    {
        QFETCH(QString, source);
        QFETCH(QString, url);
        QFETCH(QString, author);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        const URLPolicy practice = policy(true);
        const std::optional<QUrl> target = practice.target(lead(source, url, author, title));
        // A mismatch returns here, so the gate check runs only on an expected link. That check
        // dereferences siteFromSource directly, thus a row expecting a link needs a source or host
        // that names a site.
        QCOMPARE(shown(target), expected);
        // Whatever a practice run opens must pass its own gate.
        if (target)
            QVERIFY(practice.allowed(*target, *siteFromSource(field(source), field(url))));
    }

    // Live mode checks scheme and host against the given site. Practice mode looks for the
    // practice host and port, whatever the site.
    void allowed_data()
    {
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<QString>("url");
        QTest::addColumn<Site>("site");
        QTest::addColumn<bool>("expected");

        QTest::newRow("live: own host") << false << "https://old.reddit.com/r/a" << Site::reddit << true;
        QTest::newRow("live: capital host") << false << "https://NEWS.ycombinator.com/item?id=1" << Site::hn << true;
        QTest::newRow("live: plain http") << false << "http://www.reddit.com/r/a" << Site::reddit << false;
        QTest::newRow("live: another site's host") << false << "https://x.com/a" << Site::reddit << false;
        QTest::newRow("live: subdomain not listed") << false << "https://api.x.com/a" << Site::x << false;
        QTest::newRow("live: practice server") << false << "http://127.0.0.1:8799/r/a" << Site::reddit << false;
        QTest::newRow("practice: any site on the server")
            << true << "http://127.0.0.1:8799/anything" << Site::youtube << true;
        QTest::newRow("practice: other port") << true << "http://127.0.0.1:8800/r/a" << Site::reddit << false;
        // Without an explicit port QUrl reports -1, not 8799, so the link fails.
        QTest::newRow("practice: no port") << true << "http://127.0.0.1/r/a" << Site::reddit << false;
        QTest::newRow("practice: real site") << true << "https://www.reddit.com/r/a" << Site::reddit << false;
        // The host is compared as text and never resolved, so another name for the same machine
        // does not count.
        QTest::newRow("practice: localhost by name") << true << "http://localhost:8799/r/a" << Site::reddit << false;
    }
    void allowed()
    {
        QFETCH(bool, testMode);
        QFETCH(QString, url);
        QFETCH(Site, site);
        QFETCH(bool, expected);
        QCOMPARE(policy(testMode).allowed(QUrl(url), site), expected);
    }
};

QTEST_GUILESS_MAIN(TestURLPolicy)
#include "tst_urlpolicy.moc"
