/*
 * Pins the labels, equality, hashing and JSON form of the two kinds of BrowserChoice, and the text
 * a BrowserError carries. Values go out through toJson and come back through fromJson, and
 * JSONEncoder::sorted gives bytes that can be compared exactly. Malformed input comes from a table
 * whose rows must each end in a DecodingError. The slots share no state, so their order doesn't
 * matter.
 */
#include "Browser/BrowserChoice.h"
#include "Browser/BrowserError.h"
#include "Browser/BrowserSession.h"
#include "Core/Error.h"
#include "Core/JSONEncoder.h"

#include <QJsonDocument>
#include <QTest>

using namespace corvane;

namespace {

QJsonValue parsed(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestBrowserSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choiceLabels()
    {
        QCOMPARE(BrowserChoice::existing(QStringLiteral("Arc")).label(), QStringLiteral("Arc \u00B7 your profile"));
        // The name "Work" stays out of this label, while an existing browser's label starts with
        // its app.
        QCOMPARE(BrowserChoice::corvaneProfile(QStringLiteral("Work")).label(), QStringLiteral("Corvane profile"));
        const QStringList apps{ QStringLiteral("Brave Browser"), QStringLiteral("Google Chrome"), QStringLiteral("Arc"),
            QStringLiteral("Microsoft Edge"), QStringLiteral("Chromium") };
        QCOMPARE(BrowserChoice::chromiumApps(), apps);
    }

    void choiceEquality()
    {
        // Both hold the text "Arc", so only the kind can tell them apart.
        const auto profile = BrowserChoice::corvaneProfile(QStringLiteral("Arc"));
        const auto existing = BrowserChoice::existing(QStringLiteral("Arc"));
        QVERIFY(!(profile == existing));
        QVERIFY(qHash(profile) != qHash(existing));
        QVERIFY(existing == BrowserChoice::existing(QStringLiteral("Arc")));
        // Equal values must hash alike, or a QHash lookup would miss an entry that is there.
        QCOMPARE(qHash(existing), qHash(BrowserChoice::existing(QStringLiteral("Arc"))));
    }

    void choiceEncodes()
    {
        QCOMPARE(JSONEncoder::sorted(BrowserChoice::corvaneProfile(QStringLiteral("Corvane")).toJson()),
            QByteArray(R"({"corvaneProfile":{"name":"Corvane"}})"));
        QCOMPARE(JSONEncoder::sorted(BrowserChoice::existing(QStringLiteral("Google Chrome")).toJson()),
            QByteArray(R"({"existing":{"app":"Google Chrome"}})"));
        for (const auto& choice :
            { BrowserChoice::corvaneProfile(QStringLiteral("X")), BrowserChoice::existing(QStringLiteral("Y")) })
            QVERIFY(BrowserChoice::fromJson(choice.toJson()) == choice);
        // Keys that are not case names are ignored.
        QVERIFY(BrowserChoice::fromJson(parsed(R"({"existing":{"app":"Arc"},"extra":1})"))
            == BrowserChoice::existing(QStringLiteral("Arc")));
    }

    void choiceRefusesBadJson_data()
    {
        // An empty problem checks the exception type alone; a filled one must match the message
        // too. No known key and two known keys share one message.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("problem");
        const QString keys = QStringLiteral("Invalid number of keys found, expected one.");
        QTest::newRow("empty") << QByteArray("{}") << keys;
        QTest::newRow("both") << QByteArray(R"({"existing":{"app":"A"},"corvaneProfile":{"name":"B"}})") << keys;
        QTest::newRow("no payload") << QByteArray(R"({"existing":null})") << QString();
        QTest::newRow("no app") << QByteArray(R"({"existing":{"name":"A"}})") << QString();
        QTest::newRow("no name") << QByteArray(R"({"corvaneProfile":{}})") << QString();
    }

    void choiceRefusesBadJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, problem);
        try {
            BrowserChoice::fromJson(QJsonDocument::fromJson(json).object());
            // Reached only when nothing was thrown. An exception of another type isn't caught
            // below, so it fails the row as well.
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            if (!problem.isEmpty())
                QCOMPARE(error.problem(), problem);
        }
    }

    void errorTextIsItsMessage()
    {
        const QString text = QStringLiteral("Arc isn't open. Open it, then try again.");
        QCOMPARE(BrowserError::notFound(text).errorDescription(), text);
        // The message must survive the trip through what() as UTF-8.
        QCOMPARE(QString::fromUtf8(BrowserError::refused(text).what()), text);
    }
};

QTEST_GUILESS_MAIN(TestBrowserSession)
#include "tst_browsersession.moc"
