/*
 * Checks fixed addresses and two decisions made from plain values: whether one version is newer
 * than another, and what state follows from three optional auto-post values. The expected results
 * stand in tables; QtTest pairs each _data function with the test of the same name and runs that
 * test once per row. The tests share no state, so rows can be added or moved freely.
 */
#include "Core/AutoPostSetting.h"
#include "Core/UpdateFeed.h"

#include <QTest>

using namespace corvane;

using OptBool = std::optional<bool>;
// Registers the optional with the meta-type system, through which addColumn and QFETCH pass the
// values.
Q_DECLARE_METATYPE(OptBool)

class TestUpdateFeed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addresses()
    {
        QCOMPARE(AppUpdate::feed(), QUrl(QStringLiteral("https://corvane.app/mac/latest.json")));
        QCOMPARE(AppUpdate::installCommand(), QStringLiteral("curl -fsSL https://corvane.app/install.sh | sh"));
        // The address is quoted here because the shell would otherwise treat the question mark as
        // a wildcard.
        QCOMPARE(
            AppUpdate::updateCommand(), QStringLiteral("curl -fsSL 'https://corvane.app/install.sh?via=update' | sh"));
    }

    // The rows fix these rules: split at dots, drop empty parts, read each part as a signed 64-bit
    // number or 0 if that fails, and treat missing parts as 0. The first difference decides, and
    // equal versions are not newer.
    void isNewer_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        // As numbers 10 is above 9, while as text "1.10" would sort before "1.9".
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9" << true;
        QTest::newRow("older") << "1.9"
                               << "1.10" << false;
        QTest::newRow("missing part is 0") << "1.2"
                                           << "1.2.0" << false;
        QTest::newRow("extra zero part") << "1.2.0"
                                         << "1.2" << false;
        QTest::newRow("extra part") << "1.2.1"
                                    << "1.2" << true;
        QTest::newRow("same") << "1.4.2"
                              << "1.4.2" << false;
        QTest::newRow("suffix part counts 0") << "2.0-beta"
                                              << "1.9" << true;
        QTest::newRow("letter first counts 0") << "v2"
                                               << "1" << false;
        QTest::newRow("empty than 0") << ""
                                      << "0" << false;
        QTest::newRow("1 than empty") << "1"
                                      << "" << true;
        // Becomes 1, 3 against 1, 2. If the empty part were kept as 0, the second part would lose
        // to 2 and the answer would be false.
        QTest::newRow("empty parts dropped") << "1..3"
                                             << "1.2" << true;
        QTest::newRow("leading dot") << ".2"
                                     << "1" << true;
        QTest::newRow("signs") << "+3"
                               << "2" << true;
        // False whether the part is read as -1 or as 0, since neither is above 0.
        QTest::newRow("negative part") << "1.-1"
                                       << "1.0" << false;
        // The space is not trimmed: " 5" counts 0 and loses to 1, where 5 would win.
        QTest::newRow("space counts 0") << "1. 5"
                                        << "1.1" << false;
        // These differ by one at the top of the range. Compared as doubles they would round to the
        // same value and the answer would be false.
        QTest::newRow("largest 64-bit") << "9223372036854775807"
                                        << "9223372036854775806" << true;
        // One past the largest value fails to parse and counts 0. Clamping it to the maximum would
        // make it newer than 1.
        QTest::newRow("too large counts 0") << "9223372036854775808"
                                            << "1" << false;
    }

    void isNewer()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        QCOMPARE(AppUpdate::isNewer(a, b), newer);
    }

    // The result is on only if both saved and chosen are true, and absent counts as false for
    // these two. The note follows noteSaved when that is present; otherwise it shows when saved is
    // true but chosen is not.
    void resolve_data()
    {
        QTest::addColumn<OptBool>("saved");
        QTest::addColumn<OptBool>("chosen");
        QTest::addColumn<OptBool>("noteSaved");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("isChosen");
        QTest::addColumn<bool>("showOffNote");
        const OptBool absent;
        QTest::newRow("on and chosen") << OptBool(true) << OptBool(true) << absent << true << true << false;
        QTest::newRow("on, not chosen") << OptBool(true) << OptBool(false) << absent << false << false << true;
        QTest::newRow("on, choice absent") << OptBool(true) << absent << absent << false << false << true;
        QTest::newRow("off, chosen") << OptBool(false) << OptBool(true) << absent << false << true << false;
        QTest::newRow("absent, chosen") << absent << OptBool(true) << absent << false << true << false;
        QTest::newRow("off, not chosen") << OptBool(false) << OptBool(false) << absent << false << false << false;
        QTest::newRow("nothing stored") << absent << absent << absent << false << false << false;
        // Reading back what was stored after turning it off keeps the note shown.
        QTest::newRow("stored after turning off")
            << OptBool(false) << OptBool(false) << OptBool(true) << false << false << true;
        QTest::newRow("stored note wins") << OptBool(true) << OptBool(true) << OptBool(true) << true << true << true;
        // Same first two values as "on, choice absent", but the stored false hides the note, so
        // absent and false differ for noteSaved.
        QTest::newRow("note dismissed") << OptBool(true) << absent << OptBool(false) << false << false << false;
    }

    void resolve()
    {
        QFETCH(OptBool, saved);
        QFETCH(OptBool, chosen);
        QFETCH(OptBool, noteSaved);
        QFETCH(bool, on);
        QFETCH(bool, isChosen);
        QFETCH(bool, showOffNote);
        const AutoPostSetting::Resolved result = AutoPostSetting::resolve(saved, chosen, noteSaved);
        QCOMPARE(result.on, on);
        QCOMPARE(result.chosen, isChosen);
        QCOMPARE(result.showOffNote, showOffNote);
    }
};

// Supplies a main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestUpdateFeed)
#include "tst_updatefeed.moc"
