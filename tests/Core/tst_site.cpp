/*
 * Checks the fixed facts about the six supported sites, how a site is told from a source name and
 * a link, and how the length of a post on X is counted. Qt Test calls the private slots; one whose
 * name ends in _data fills a table, which the slot of the same name then reads row by row with
 * QFETCH. The expected values are spelled out in full, so a changed label, limit, address or host
 * list has to be changed in the table too. The tests share no state and need no particular order.
 */
#include "Core/Site.h"

#include <QTest>

using namespace corvane;

// Makes both value types known to Qt's meta type system, which carries them through addColumn,
// newRow and QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(corvane::Site)
Q_DECLARE_METATYPE(std::optional<corvane::Site>)

namespace {

// Appends the piece as a whole each time, so a piece of two UTF-16 units, such as an emoji, is
// never split. Zero or fewer times gives a null text.
QString repeated(QStringView piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

class TestSite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per site. A site added to allSites needs its own row here, since nothing in this
    // table is derived from that list.
    void siteTable_data()
    {
        QTest::addColumn<Site>("site");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<bool>("autoPost");
        QTest::addColumn<QString>("signIn");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QStringList>("hosts");
        QTest::newRow("reddit") << Site::reddit << "reddit"
                                << "Reddit" << 10000 << true << "https://www.reddit.com/login/"
                                << "https://www.reddit.com/"
                                << QStringList{ "reddit.com", "www.reddit.com", "old.reddit.com", "new.reddit.com" };
        QTest::newRow("x") << Site::x << "x"
                           << "X" << 280 << false << "https://x.com/i/flow/login"
                           << "https://x.com/home"
                           << QStringList{ "x.com", "www.x.com", "twitter.com", "www.twitter.com", "mobile.x.com" };
        QTest::newRow("linkedin") << Site::linkedin << "linkedin"
                                  << "LinkedIn" << 1250 << true << "https://www.linkedin.com/login"
                                  << "https://www.linkedin.com/feed/"
                                  << QStringList{ "linkedin.com", "www.linkedin.com" };
        QTest::newRow("instagram") << Site::instagram << "instagram"
                                   << "Instagram" << 2200 << true << "https://www.instagram.com/accounts/login/"
                                   << "https://www.instagram.com/"
                                   << QStringList{ "instagram.com", "www.instagram.com" };
        QTest::newRow("hn") << Site::hn << "hn"
                            << "Hacker News" << 10000 << true << "https://news.ycombinator.com/login"
                            << "https://news.ycombinator.com/" << QStringList{ "news.ycombinator.com" };
        QTest::newRow("youtube") << Site::youtube << "youtube"
                                 << "YouTube" << 10000 << true
                                 << "https://accounts.google.com/ServiceLogin?service=youtube"
                                 << "https://www.youtube.com/"
                                 << QStringList{ "youtube.com", "www.youtube.com", "m.youtube.com" };
    }

    // Takes each fact of a site from its own function, then goes the other way, from the raw text
    // back to the site, so that what is written to storage can be read again.
    void siteTable()
    {
        QFETCH(Site, site);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(int, maxLength);
        QFETCH(bool, autoPost);
        QFETCH(QString, signIn);
        QFETCH(QString, home);
        QFETCH(QStringList, hosts);
        QCOMPARE(id(site), raw);
        // The namespace is needed here and for maxLength: QFETCH has just declared local variables
        // with these names, and they hide the functions.
        QCOMPARE(corvane::label(site), label);
        QCOMPARE(corvane::maxLength(site), maxLength);
        QCOMPARE(autoPostAllowed(site), autoPost);
        QCOMPARE(signInURL(site), signIn);
        QCOMPARE(homeURL(site), home);
        QCOMPARE(allowedHosts(site), hosts);
        QCOMPARE(siteFromRawValue(raw), std::optional<Site>(site));
        // Raw values are matched with their case. Even "X" is refused for "x", although
        // siteFromSource accepts it as a source name.
        QVERIFY(!siteFromRawValue(raw.toUpper()));
        QCOMPARE(decodeJson<Site>(QJsonValue(raw)), site);
        // Only X is never posted to automatically, and only X says why.
        QCOMPARE(noAutoPostReason(site).has_value(), !autoPost);
    }

    // Pins the order of allSites, the exact sentence shown for X, and that raw values are taken
    // neither trimmed nor in another case nor under a former name.
    void declarationOrderAndStrictRawValues()
    {
        QStringList raws;
        for (const Site site : allSites)
            raws << id(site);
        // The inner parentheses keep the commas of the list from being read as separators between
        // the macro's arguments.
        QCOMPARE(raws, (QStringList{ "reddit", "x", "linkedin", "instagram", "hn", "youtube" }));
        QCOMPARE(noAutoPostReason(Site::x),
            std::optional<QString>(QStringLiteral("Off for your safety. X suspends accounts that post replies with "
                                                  "tools, so Corvane never posts on X. Copy the reply and post it "
                                                  "yourself.")));
        // The last entry is a null text, which must give no site and not a default one. The
        // message of QVERIFY2 names the entry that failed.
        for (const QString& raw : { QStringLiteral("X"), QStringLiteral("Reddit"), QStringLiteral(" hn"),
                 QStringLiteral("twitter"), QString() })
            QVERIFY2(!siteFromRawValue(raw), qPrintable(raw));
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<Site>(QJsonValue(QStringLiteral("YouTube"))));
        // A number is refused and not taken as a position in the list, where 3 would be instagram
        // when counting from zero.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<Site>(QJsonValue(3)));
    }

    // Each row gives a source, a link and the expected site. Rows with "" have a source that is
    // present but empty, which differs from the absent one; both must fall through to the link.
    void fromSourceAndLink_data()
    {
        QTest::addColumn<QString>("source"); // a null text is an absent source
        QTest::addColumn<QString>("url"); // likewise
        QTest::addColumn<std::optional<Site>>("site");
        const std::optional<Site> none;
        const QString absent;
        // A known source name wins over any link.
        QTest::newRow("source reddit, X link") << "reddit"
                                               << "https://x.com/a/status/1" << std::optional(Site::reddit);
        // Source and link disagree here on purpose: the link alone would give reddit, so the
        // result X proves that the name was looked at first and without regard to case.
        QTest::newRow("capitalised twitter") << "Twitter"
                                             << "https://www.reddit.com/r/a/" << std::optional(Site::x);
        QTest::newRow("source X") << "X" << absent << std::optional(Site::x);
        QTest::newRow("source ig") << "ig" << absent << std::optional(Site::instagram);
        QTest::newRow("source hacker_news") << "hacker_news" << absent << std::optional(Site::hn);
        QTest::newRow("source HackerNews") << "HackerNews" << absent << std::optional(Site::hn);
        QTest::newRow("source yt") << "yt" << absent << std::optional(Site::youtube);
        QTest::newRow("source linkedin") << "LinkedIn" << absent << std::optional(Site::linkedin);
        // Only whole names count; anything else falls through to the link.
        QTest::newRow("source with a blank") << "reddit "
                                             << "https://news.ycombinator.com/item?id=1" << std::optional(Site::hn);
        QTest::newRow("unknown source, no link") << "mastodon" << absent << none;
        QTest::newRow("unknown source, not a link") << "mastodon"
                                                    << "not a link at all" << none;
        QTest::newRow("unknown source, no host") << "mastodon"
                                                 << "mailto:sam@example.com" << none;
        // With neither text there is nothing to go by, and the answer is no site and not an error.
        QTest::newRow("no source, no link") << absent << absent << none;
        // The host rules, in their order.
        QTest::newRow("old reddit") << ""
                                    << "https://old.reddit.com/r/SaaS/comments/1/" << std::optional(Site::reddit);
        QTest::newRow("reddit as a plain suffix") << ""
                                                  << "https://notreddit.com/r/a" << std::optional(Site::reddit);
        QTest::newRow("host in capitals") << ""
                                          << "https://WWW.REDDIT.COM/r/a" << std::optional(Site::reddit);
        QTest::newRow("x itself") << ""
                                  << "https://x.com/sam/status/1" << std::optional(Site::x);
        QTest::newRow("x mobile") << ""
                                  << "https://mobile.x.com/sam/status/1" << std::optional(Site::x);
        // Shows why x.com can't be matched as a plain ending like reddit.com or twitter.com:
        // "fox.com" ends in "x.com" as well. It has to be the whole host or follow a dot.
        QTest::newRow("x needs its dot") << ""
                                         << "https://fox.com/sam/status/1" << none;
        QTest::newRow("former twitter domain") << ""
                                               << "https://twitter.com/sam/status/1" << std::optional(Site::x);
        QTest::newRow("twitter as a plain suffix") << ""
                                                   << "https://mytwitter.com/sam" << std::optional(Site::x);
        QTest::newRow("linkedin") << ""
                                  << "https://www.linkedin.com/feed/update/1" << std::optional(Site::linkedin);
        QTest::newRow("instagram") << ""
                                   << "https://instagram.com/p/abc/" << std::optional(Site::instagram);
        QTest::newRow("forum host exactly") << ""
                                            << "https://news.ycombinator.com/item?id=1" << std::optional(Site::hn);
        // The forum is only one host of its domain, so the parent domain must not count as hn.
        QTest::newRow("forum's parent domain") << ""
                                               << "https://ycombinator.com/companies" << none;
        QTest::newRow("youtube mobile") << ""
                                        << "https://m.youtube.com/watch?v=1" << std::optional(Site::youtube);
        // This mapping is wider than allowedHosts: youtu.be leads to youtube here, yet it isn't
        // among the hosts listed for youtube above.
        QTest::newRow("youtube short link") << ""
                                            << "https://youtu.be/abc" << std::optional(Site::youtube);
        QTest::newRow("short link's subdomain") << ""
                                                << "https://www.youtu.be/abc" << none;
        QTest::newRow("other host") << ""
                                    << "https://example.com/thread" << none;
    }

    void fromSourceAndLink()
    {
        QFETCH(QString, source);
        QFETCH(QString, url);
        QFETCH(std::optional<Site>, site);
        // Turns the table's null texts into absent options. It tests isNull and not isEmpty,
        // otherwise the rows with "" would no longer try an empty source.
        const auto optionalText
            = [](const QString& text) { return text.isNull() ? std::nullopt : std::optional<QString>(text); };
        QCOMPARE(siteFromSource(optionalText(source), optionalText(url)), site);
    }

    // The rule behind the rows: a link counts 23 whatever its real length, and other text counts
    // one per visible character.
    void xLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        const QString link42 = QStringLiteral("https://example.com/threads/needs-a-crm-12");
        // Guards the row built from this link: at 42 characters it is well over 23, so counting
        // its real length would be noticed.
        QVERIFY(link42.size() == 42);
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("no links") << "Try a smaller plan first." << 25;
        // 4 for "See " with its blank, 23 for the link and 6 for " done." make 33; counted in full
        // it would be 52.
        QTest::newRow("long link counts 23") << "See " + link42 + " done." << 33;
        QTest::newRow("short bare domain still 23") << "See abc.io" << 27;
        QTest::newRow("capitals") << "ABCDEFG.COM" << 23;
        // The link ends after "abc.com", which counts 23, and the remaining "pany" adds 4, making
        // 27.
        QTest::newRow("no boundary on the right") << "abc.company" << 27;
        // Each link is counted by itself: 23 + 5 for " and " + 23 = 51.
        QTest::newRow("two links") << "https://a.io/x and b.dev/y" << 51;
        QTest::newRow("short full link") << "http://x" << 23;
        // 4 + 23 = 27. Were the full stop left out of the link, the result would be 28.
        QTest::newRow("trailing full stop is part of the link") << "see https://a.io/x." << 27;
        // Four code points, but each thumb and its skin tone form one visible character, hence 2.
        QTest::newRow("emoji with skin tone") << "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD" << 2;
        QTest::newRow("family emoji") << "\U0001F468\u200D\U0001F469\u200D\U0001F467" << 1;
        QTest::newRow("CJK counts one each") << "\u65E5\u672C\u8A9E\u3067\u3059" << 5;
        // The emoji belongs to the link and adds nothing to its 23; the blank and "ok" add 3.
        QTest::newRow("emoji inside a link") << "https://a.io/\U0001F44D\U0001F3FD ok" << 26;
        QTest::newRow("ending not in the list") << "abc.xyz" << 7;
    }

    // The call needs its namespace, because this slot has the same name as the function under test
    // and hides it inside the class.
    void xLength()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QCOMPARE(corvane::xLength(text), length);
    }

    void xLimitBoundary()
    {
        // 256 letters, a blank and a link: 256 + 1 + 23 = 280, X's limit exactly; one more is over.
        const QString atLimit = repeated(u"a", 256) + QStringLiteral(" https://example.com/a-long-path-here");
        QCOMPARE(corvane::xLength(atLimit), 280);
        QVERIFY(corvane::xLength(atLimit) <= maxLength(Site::x));
        const QString overLimit = QStringLiteral("a") + atLimit;
        QCOMPARE(corvane::xLength(overLimit), 281);
        QVERIFY(corvane::xLength(overLimit) > maxLength(Site::x));
        // Wide characters do not count double.
        QCOMPARE(corvane::xLength(repeated(u"\u4E2D", 280)), 280);
        // Each of these emoji takes two UTF-16 units, so the text has 562 of them and still counts
        // 281.
        QCOMPARE(corvane::xLength(repeated(u"\U0001F600", 281)), 281);
    }
};

// Runs the tests with a core application only, so no display is needed. The include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSite)
#include "tst_site.moc"
