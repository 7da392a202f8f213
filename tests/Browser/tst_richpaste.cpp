/*
 * Checks how reply text is turned into clipboard content and put back afterwards. Two data tables
 * cover the text-to-HTML conversion and the hosts that get plain text only; the other slots run
 * put and restore against the application's clipboard. That clipboard is state shared by those
 * slots and outlives each of them, so each one sets or clears it before its first put. What put
 * returns, the earlier text or nullopt, is what restore expects later.
 */
#include "Browser/RichPaste.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using namespace corvane;

class TestRichPaste : public QObject {
    Q_OBJECT

    QClipboard* clipboard() const { return QGuiApplication::clipboard(); }

private Q_SLOTS:
    // Comparison is exact, so the expected HTML has no whitespace between tags. A blank line ends
    // a block; a single break becomes a br tag inside a paragraph but a space inside a list item.
    void html_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only blank lines") << "\n \n\t\n\n"
                                          << "";
        QTest::newRow("paragraph then numbered list")
            << "Thanks for asking!\nWe built this for that.\n\n1. Sign up\n2. Connect your account"
            << "<p>Thanks for asking!<br>We built this for that.</p><ol><li>Sign up</li><li>Connect your "
               "account</li></ol>";
        QTest::newRow("single break vs blank line") << "a\nb\n\nc"
                                                    << "<p>a<br>b</p><p>c</p>";
        QTest::newRow("crlf and three breaks") << "a\r\n\r\n\r\nb"
                                               << "<p>a</p><p>b</p>";
        // Only a truly empty line splits. The line of three spaces is dropped whole, so it adds no
        // second break tag either.
        QTest::newRow("spaces-only line does not split") << "a\n   \nb"
                                                         << "<p>a<br>b</p>";
        QTest::newRow("paragraph lines keep their spaces") << "  indented\nnext "
                                                           << "<p>  indented<br>next </p>";
        QTest::newRow("mixed bullets, one list") << "- one\n\u2022 two\n  * three"
                                                 << "<ul><li>one</li><li>two</li><li>three</li></ul>";
        // The typed 7 and 2 are thrown away; the browser numbers the items 1 and 2.
        QTest::newRow("numbered with both markers, renumbered") << "7. a\n2) b"
                                                                << "<ol><li>a</li><li>b</li></ol>";
        // A number marker needs a space after it, and three digits are too many, or an ordinary
        // sentence opening with a figure would become a list.
        QTest::newRow("three digits and no space are plain") << "100. a\n1.a"
                                                             << "<p>100. a<br>1.a</p>";
        QTest::newRow("numbered right after bullets") << "- a\n- b\n1. c"
                                                      << "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>";
        // Item text is trimmed and joined with single spaces, unlike paragraph lines: b, still b
        // and the indented line become one item.
        QTest::newRow("plain lines fold into the last item") << "- a\n- b\nstill b\n  and more"
                                                             << "<ul><li>a</li><li>b still b and more</li></ul>";
        QTest::newRow("blank line ends a list") << "Steps:\n- a\n\nThat's it."
                                                << "<p>Steps:</p><ul><li>a</li></ul><p>That's it.</p>";
        QTest::newRow("escapes, not the apostrophe") << "Tom & \"Jerry\" <3 it's\n- a<b> & c"
                                                     << "<p>Tom &amp; &quot;Jerry&quot; &lt;3 it's</p>"
                                                        "<ul><li>a&lt;b&gt; &amp; c</li></ul>";
        QTest::newRow("ampersand entity escaped once") << "&lt;"
                                                       << "<p>&amp;lt;</p>";
        QTest::newRow("links stay plain") << "See https://example.com/a?b=1&c=2"
                                          << "<p>See https://example.com/a?b=1&amp;c=2</p>";
    }
    void html()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(RichPaste::html(text), expected);
    }

    void plainOnly_data()
    {
        QTest::addColumn<QString>("host"); // "-" for no host
        QTest::addColumn<bool>("expected");
        QTest::newRow("no host") << "-" << false;
        QTest::newRow("x") << "x.com" << true;
        QTest::newRow("x in capitals") << "X.COM" << true;
        QTest::newRow("x subdomain") << "mobile.x.com" << true;
        QTest::newRow("former domain") << "twitter.com" << true;
        // The former domain matches as a bare suffix. The short one needs a whole host or a dot
        // before it, since fax.com also ends in x.com.
        QTest::newRow("former domain, any prefix") << "mobiletwitter.com" << true;
        QTest::newRow("ends in x.com without a dot") << "fax.com" << false;
        QTest::newRow("reddit") << "www.reddit.com" << false;
        QTest::newRow("x.com elsewhere in host") << "x.com.example.net" << false;
    }
    void plainOnly()
    {
        QFETCH(QString, host);
        QFETCH(bool, expected);
        QCOMPARE(
            RichPaste::plainOnly(host == QLatin1String("-") ? std::nullopt : std::optional<QString>(host)), expected);
    }

    // The user's text goes back after the paste; the HTML of the reply does not linger.
    void richPutThenRestore()
    {
        clipboard()->setText(QStringLiteral("the user's own clipboard"));
        const QString reply = QStringLiteral("Hi!\n\n- one\n- two");

        const std::optional<QString> saved = RichPaste::put(reply, true, clipboard());
        QCOMPARE(saved, std::optional<QString>(QStringLiteral("the user's own clipboard")));
        // The clipboard owns this object and may delete it when the content changes, so each read
        // of it comes before restore.
        const QMimeData* data = clipboard()->mimeData();
        QCOMPARE(data->text(), reply);
        QVERIFY(data->hasHtml());
        // put adds the meta tag in front; html() itself returns only the blocks.
        QCOMPARE(data->html(), QStringLiteral("<meta charset=\"utf-8\"><p>Hi!</p><ul><li>one</li><li>two</li></ul>"));

        RichPaste::restore(saved, clipboard());
        QCOMPARE(clipboard()->text(), QStringLiteral("the user's own clipboard"));
        QVERIFY(!clipboard()->mimeData()->hasHtml());
    }

    void plainPutCarriesNoHtml()
    {
        clipboard()->setText(QStringLiteral("before"));
        const QString reply = QStringLiteral("Line one\nLine <two>");
        QCOMPARE(RichPaste::put(reply, false, clipboard()), std::optional<QString>(QStringLiteral("before")));
        QCOMPARE(clipboard()->text(), reply);
        QVERIFY(!clipboard()->mimeData()->hasHtml());
    }

    void emptyClipboardLeavesTheReply()
    {
        clipboard()->clear();
        // An empty reply converts to no blocks at all, which leaves the meta tag alone. The
        // nullopt comes from the cleared clipboard.
        const std::optional<QString> saved = RichPaste::put(QString(), true, clipboard());
        QCOMPARE(saved, std::nullopt);
        QCOMPARE(clipboard()->mimeData()->html(), QStringLiteral("<meta charset=\"utf-8\">"));

        RichPaste::put(QStringLiteral("reply"), false, clipboard());
        // With nothing saved, restore must leave the clipboard as it is; clearing it would lose
        // the reply.
        RichPaste::restore(saved, clipboard());
        QCOMPARE(clipboard()->text(), QStringLiteral("reply"));
    }

    // Only text survives a paste; an image the user had copied is gone, as the caller expects.
    void onlyPlainTextIsSaved()
    {
        // setMimeData takes ownership, so the object has no parent and is not deleted here.
        auto* image = new QMimeData;
        image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
        clipboard()->setMimeData(image);
        QCOMPARE(RichPaste::put(QStringLiteral("reply"), false, clipboard()), std::nullopt);
        QVERIFY(!clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
    }
};

// QGuiApplication::clipboard() needs a GUI application, which QTEST_MAIN creates when Qt Gui is
// linked in.
QTEST_MAIN(TestRichPaste)
#include "tst_richpaste.moc"
