/*
 * Checks how Settings reads an INI file: numbers in many spellings, values given on the command
 * line, and files that are empty or partly damaged. Most tests write the bytes themselves, open a
 * Settings on that path and compare its answers. Where saving matters, a first Settings is closed
 * in a block of its own before the file is looked at again.
 */
#include "Core/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

// Typed readings of what a settings file holds, hand-edited or damaged ones included.
class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<std::optional<qint64>>("read");
        QTest::newRow("whole") << QByteArray("5") << std::optional<qint64>(5);
        QTest::newRow("fraction cut toward zero") << QByteArray("-2.7") << std::optional<qint64>(-2);
        QTest::newRow("exponent") << QByteArray("1e3") << std::optional<qint64>(1000);
        // This is the largest qint64 and has to come back exactly. A double cannot hold it and
        // would round it up to one more, which is out of range.
        QTest::newRow("largest") << QByteArray("9223372036854775807") << std::optional<qint64>(9223372036854775807);
        // Numbers out of range give no value; they are not cut down to the nearest limit.
        QTest::newRow("beyond any whole number") << QByteArray("1e30") << std::optional<qint64>();
        QTest::newRow("below any whole number") << QByteArray("-1e19") << std::optional<qint64>();
        // nan and inf are spellings that number parsers often accept, so they need refusing apart
        // from plain words.
        QTest::newRow("not a number") << QByteArray("nan") << std::optional<qint64>();
        QTest::newRow("infinite") << QByteArray("inf") << std::optional<qint64>();
        QTest::newRow("words") << QByteArray("five") << std::optional<qint64>();
    }

    void wholeNumbers()
    {
        QFETCH(QByteArray, written);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Keys under [General] are asked for by their bare name. The file is closed before
        // Settings opens it, so the bytes are no longer in the buffer.
        file.write("[General]\nCVLimit=" + written + "\n");
        file.close();
        QTEST(Settings(path, nullptr).integer(QStringLiteral("CVLimit")), "read");
    }

    // A relaunch passes "-CVAfterUpdate YES": the flag holds for that process and is never saved.
    void commandLineValuesHoldForTheProcessOnly()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        {
            Settings settings(path, nullptr);
            settings.setValue(QStringLiteral("CVTestMode"), false);
            // Arguments are read as a name and the value after it. Names starting with CV or cv.
            // are taken, -style is passed over, and the last name has no value and is dropped. YES
            // and 1 both read as true, and the argument for CVTestMode hides the saved false.
            settings.takeArguments({ QStringLiteral("/opt/corvane/corvane"), QStringLiteral("-CVAfterUpdate"),
                QStringLiteral("YES"), QStringLiteral("-style"), QStringLiteral("fusion"),
                QStringLiteral("-CVTestMode"), QStringLiteral("1"), QStringLiteral("-cv.last-version"),
                QStringLiteral("2.0"), QStringLiteral("-CVDangling") });
            QCOMPARE(settings.boolean(QStringLiteral("CVAfterUpdate")), std::optional<bool>(true));
            QCOMPARE(settings.boolean(QStringLiteral("CVTestMode")), std::optional<bool>(true));
            QCOMPARE(settings.string(QStringLiteral("cv.last-version")), std::optional<QString>(QStringLiteral("2.0")));
            QVERIFY(!settings.contains(QStringLiteral("style")));
            QVERIFY(!settings.contains(QStringLiteral("CVDangling")));
        }
        // A second Settings on the same file stands for the next start: the saved false is back,
        // so the argument hid it without overwriting it.
        Settings next(path, nullptr);
        QVERIFY(!next.contains(QStringLiteral("CVAfterUpdate")));
        QCOMPARE(next.boolean(QStringLiteral("CVTestMode")), std::optional<bool>(false));
    }

    // An empty file is damage (a write cut short leaves one), so a file whose last key goes is
    // removed rather than left empty, and reads back as no damage.
    void theLastKeyGoneLeavesNoEmptyFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        {
            Settings settings(path, nullptr);
            settings.setValue(QStringLiteral("CVTestMode"), false);
            settings.remove(QStringLiteral("CVTestMode"));
        }
        QVERIFY(!QFile::exists(path));
        QVERIFY(!Settings(path, nullptr).damage());

        // Opening for writing and closing at once leaves a file of zero bytes, which has to count
        // as damage where the missing file above did not.
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        const Settings emptied(path, nullptr);
        QVERIFY(emptied.damage());
        QVERIFY(emptied.mayHaveLost(QStringLiteral("CVTestMode")));
    }

    // What a damaged file cost: each damaged line counts once, a value that is not UTF-8 is not
    // taken for what was written, and a key a junk line may have held counts as possibly lost.
    void damageIsCountedLineByLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("damaged");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("lost");
        QTest::addColumn<QStringList>("notLost");
        // With no damage, even CVProfile, a key the file never held, is not reported as possibly
        // lost.
        QTest::newRow("line ends, comments and blanks are no damage")
            << QByteArray("[General]\r\n; a note\r\na=1\r\n\r\n") << 0 << 1 << QStringList()
            << QStringList{ "a", "CVProfile" };
        // The same junk line appears twice and counts twice. Any of these lines could have held a
        // key that is now absent, so CVProfile may be lost, while a and c were read and are not.
        // The space after \xff ends the hex escape in the literal.
        QTest::newRow("three junk lines, one not UTF-8")
            << QByteArray("[General]\na=1\nb=2\njunk\n\x01\x02\xff junk\nc=3\njunk\n") << 3 << 3
            << QStringList{ "CVProfile", "CVTestMode" } << QStringList{ "a", "c" };
        // The key on the damaged line can still be read, so only that key is lost and CVProfile is
        // not in doubt. Keys outside [General] carry their section as a prefix.
        QTest::newRow("a value not UTF-8 in a section")
            << QByteArray("[General]\na=1\n[Posting]\nlimit=5\xff\n") << 1 << 1 << QStringList{ "Posting/limit" }
            << QStringList{ "a", "CVProfile" };
    }
    void damageIsCountedLineByLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, damaged);
        QFETCH(int, kept);
        QFETCH(QStringList, lost);
        QFETCH(QStringList, notLost);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const Settings settings(path, nullptr);
        // A failed comparison leaves the test here, so damage() is only dereferenced below when it
        // holds a value.
        QCOMPARE(settings.damage().has_value(), damaged > 0);
        if (damaged > 0) {
            QCOMPARE(settings.damage()->damagedRecords, damaged);
            QCOMPARE(settings.damage()->keptRecords, kept);
        }
        // A lost key must also read as absent, so that a damaged value is not handed out as if it
        // were sound.
        for (const QString& key : lost) {
            QVERIFY2(settings.mayHaveLost(key), qPrintable(key));
            QVERIFY2(!settings.contains(key), qPrintable(key));
        }
        for (const QString& key : notLost)
            QVERIFY2(!settings.mayHaveLost(key), qPrintable(key));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
