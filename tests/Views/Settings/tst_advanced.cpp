// The Advanced page: daily caps with their spacing, practice mode, sharing usage counts, and the
// copied line that connects Claude Code elsewhere to the running local MCP server.
#include "Core/Keychain.h"
#include "Core/Telemetry.h"
#include "MCP/LocalMCPServer.h"
#include "Model/ModelStores.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/ServerAccess.h"
#include "Model/StartupController.h"
#include "PrivateKeyring.h"
#include "Screenshots.h"
#include "SettingsRig.h"
#include "Views/Settings/AdvancedSettings.h"
#include "Views/Settings/DayStepper.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Theme/Theme.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Anchored at both ends, so words before or after the command fail the match. Group 1 is the port
// and group 2 the token with its cvm_ prefix, which copy() reads by those numbers.
const QString linePattern = QStringLiteral(
    R"re(^claude mcp add --transport http corvane-desktop http://127\.0\.0\.1:(\d+)/mcp --header "Authorization: Bearer (cvm_[A-Za-z0-9_-]+)"$)re");

// When the line does not match linePattern, port stays 0 and token stays empty while line keeps
// the raw text, so a test can check the token first and print the line if it fails.
struct Copied {
    QString line;
    quint16 port = 0;
    QString token;
    bool secretHint = false;
};

// Presses the page's Copy button, waits for the page to say it has copied, then takes the
// clipboard's text apart. It returns a value, so QVERIFY, which does a bare return on failure,
// cannot be used in here; the checks are left to the caller.
Copied copy(SettingsRig& rig)
{
    QTest::mouseClick(rig.view<AdvancedSettings>().copyButton(), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return rig.view<AdvancedSettings>().copied(); });
    rig.settle();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    Copied copied;
    copied.line = data->text();
    // The hint travels as a format of its own beside the text. If the format is missing, data()
    // gives an empty array and this is false.
    copied.secretHint = data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
    const QRegularExpressionMatch match = QRegularExpression(linePattern).match(copied.line);
    if (match.hasMatch()) {
        copied.port = quint16(match.captured(1).toUInt());
        copied.token = match.captured(2);
    }
    return copied;
}

} // namespace

// The tests that need the page each build their own SettingsRig on the stack, so the window and
// model go when the test returns, also when a check fails halfway. The one TestHome is shared by
// them all.
class TestAdvanced : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test runs this once before the first test, so the home is in place when the first rig is
    // built.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // Spacing and jitter are in seconds. A data column here is a plain double, so a negative
    // jitter stands for a limit that has none.
    void spacingNote_data()
    {
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("jitter");
        QTest::addColumn<QString>("note");
        // The longest wait is spacing plus jitter: 300 + 600 = 900 seconds, so the range runs from
        // 5 to 15 minutes.
        QTest::newRow("at random") << 300.0 << 600.0 << "5 to 15 minutes apart, at random";
        // 300 + 30 = 330 seconds is still 5 whole minutes, so there is no range to show and the
        // note falls back to "At least".
        QTest::newRow("jitter under a minute") << 300.0 << 30.0 << "At least 5 minutes apart";
        // Minutes are cut, not rounded: 90 seconds is 1.5 minutes and shows as 1. The word
        // "minutes" stays the same for one.
        QTest::newRow("no plural") << 90.0 << -1.0 << "At least 1 minutes apart";
        // 30 seconds is cut to 0 minutes, and the note is still given.
        QTest::newRow("under a minute") << 30.0 << -1.0 << "At least 0 minutes apart";
        QTest::newRow("reddit default") << 180.0 << 180.0 << "3 to 6 minutes apart, at random";
        // Neither this value nor the next fits a whole number of minutes, and converting such a
        // double to an integer is undefined in C++. The expected result is no note at all.
        QTest::newRow("not a number") << qQNaN() << -1.0 << "";
        QTest::newRow("too large") << 1e300 << -1.0 << "";
    }

    void spacingNote()
    {
        QFETCH(double, spacing);
        QFETCH(double, jitter);
        QFETCH(QString, note);
        // Turns the negative marker back into a missing jitter. The 5 is the daily cap, which none
        // of the expected notes mention.
        SiteLimit limit{ 5, spacing, jitter < 0 ? std::nullopt : std::optional(jitter) };
        // The corvane:: prefix is needed: inside this class the plain name finds the test slot
        // instead. A missing note becomes an empty string, which is what the last two rows expect.
        QCOMPARE(corvane::spacingNote(limit).value_or(QString()), note);
    }

    void rowsShowTheLimitsInForce()
    {
        SettingsRig rig;
        rig.open(SettingsTab::advanced);
        auto& page = rig.view<AdvancedSettings>();
        // With fresh preferences the defaults are in force. Reddit alone shows a range, 180 to 360
        // seconds; the other sites show only their least spacing.
        const QList<std::pair<Site, QString>> rows{ { Site::reddit, QStringLiteral("3 to 6 minutes apart, at random") },
            { Site::x, QStringLiteral("At least 2 minutes apart") },
            { Site::linkedin, QStringLiteral("At least 5 minutes apart") },
            { Site::instagram, QStringLiteral("At least 5 minutes apart") },
            { Site::hn, QStringLiteral("At least 10 minutes apart") },
            { Site::youtube, QStringLiteral("At least 4 minutes apart") } };
        for (const auto& [site, note] : rows) {
            QCOMPARE(page.limitRow(site)->title(), label(site));
            QCOMPARE(page.limitRow(site)->note(), note);
            // A divider parts a row from the next one, so the last site in the list goes without.
            // A site added after YouTube would change this check.
            QCOMPARE(page.limitRow(site)->hasDivider(), site != Site::youtube);
            QCOMPARE(page.stepper(site)->value(), Limits::defaults().limit(site).perDay);
        }
        QCOMPARE(page.stepper(Site::reddit)->text(), QStringLiteral("20 a day"));
        QVERIFY(!page.practiceSwitch()->isOn());
        QVERIFY(page.usageSwitch()->isOn());
    }

    // Practice mode posts under caps of its own: the page shows those, which cannot be changed,
    // and the user's come back untouched when it is off.
    void practiceModeShowsItsOwnCaps()
    {
        SettingsRig rig;
        // Set before the page is built, so this covers opening the page in practice mode. The
        // click further down covers leaving that mode while the page is up.
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        rig.open(SettingsTab::advanced);
        auto& page = rig.view<AdvancedSettings>();
        for (const Site site : allSites) {
            QCOMPARE(page.stepper(site)->value(), Limits::test().limit(site).perDay);
            QVERIFY(!page.stepper(site)->isEnabled());
        }
        QCOMPARE(page.stepper(Site::reddit)->text(), QStringLiteral("5 a day"));
        // Its posts are seconds apart, which a count of minutes would show as none.
        QCOMPARE(page.limitRow(Site::reddit)->note(), QStringLiteral("At least 4 seconds apart"));
        QCOMPARE(page.limitRow(Site::hn)->note(), QStringLiteral("At least 3 seconds apart"));
        // isVisibleTo asks whether the note would show if the page did, so the answer does not
        // depend on the window being on screen.
        QVERIFY(page.practiceLimitsNote()->isVisibleTo(&page));

        QTest::mouseClick(page.practiceSwitch(), Qt::LeftButton);
        rig.settle();
        // The caps checked next come from the user's own limits, which practice mode covered but
        // did not overwrite: reddit goes from 5 back to 20.
        QVERIFY(!rig->preferences().prefs().testMode);
        QCOMPARE(page.stepper(Site::reddit)->text(), QStringLiteral("20 a day"));
        QCOMPARE(page.limitRow(Site::reddit)->note(), QStringLiteral("3 to 6 minutes apart, at random"));
        QVERIFY(page.stepper(Site::reddit)->isEnabled());
        QVERIFY(!page.practiceLimitsNote()->isVisibleTo(&page));
    }

    // Disabled in practice mode, a stepper still shows where it is: its face stands apart from the
    // page and its arrows from the face.
    void practiceSteppersStayVisible()
    {
        SettingsRig rig;
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        rig.open(SettingsTab::advanced);
        // The appearance belongs to theme(), not to the rig, so it would outlast this test. That
        // is why light is put back at the end.
        theme().setAppearance(Theme::Appearance::dark);
        rig.settle();
        DayStepper& stepper = *rig.view<AdvancedSettings>().stepper(Site::reddit);
        QVERIFY(!stepper.isEnabled());
        const QImage image = rig.window().grab().toImage();
        // arrowsFace() is in the stepper's own coordinates while the picture is of the whole
        // window, so the corner is mapped across first. Pixels are then read at these same
        // coordinates, which needs a device pixel ratio of 1.
        const QRect face(stepper.mapTo(&rig.window(), stepper.arrowsFace().topLeft()), stepper.arrowsFace().size());
        const QColor page = Brand::color(Brand::Color::bg, Scheme::dark);
        const QColor surface = Brand::color(Brand::Color::surface, Scheme::dark);
        // Samples the left edge of the face at half its height and compares it with the page
        // colour around it.
        QVERIFY(contrast(image.pixelColor(face.left(), face.center().y()), page) >= 1.3);
        // Looks for the strongest contrast with the surface colour inside the face, so a single
        // clear arrow pixel is enough. The loops stay two pixels in from each side, which keeps
        // the edge of the face from counting as an arrow.
        double arrows = 1;
        for (int y = face.top() + 2; y < face.bottom() - 1; ++y)
            for (int x = face.left() + 2; x < face.right() - 1; ++x)
                arrows = std::max(arrows, contrast(image.pixelColor(x, y), surface));
        QVERIFY2(arrows >= 2, qPrintable(QString::number(arrows)));
        theme().setAppearance(Theme::Appearance::light);
    }

    void steppingStoresTheCapAndKeepsTheSpacing()
    {
        SettingsRig rig;
        // Takes away the entry for x, so the page has to fall back on the limit in force for that
        // site.
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.limits.sites.remove(Site::x); });
        rig.open(SettingsTab::advanced);
        auto& page = rig.view<AdvancedSettings>();
        QTest::mouseClick(page.stepper(Site::reddit)->up(), Qt::LeftButton);
        QCOMPARE(page.stepper(Site::reddit)->text(), QStringLiteral("21 a day"));
        // Only perDay moves, from 20 to 21. The entry is stored whole, so a step that wrote just
        // the cap would lose the 180 second spacing and jitter.
        const SiteLimit reddit = rig->preferences().prefs().limits.sites.value(Site::reddit);
        QCOMPARE(reddit.perDay, 21);
        QCOMPARE(reddit.spacing, 180.0);
        QCOMPARE(reddit.jitter, std::optional(180.0));

        // A site without its own entry gets one from the limit in force.
        const qint64 xBefore = page.stepper(Site::x)->value();
        QTest::mouseClick(page.stepper(Site::x)->down(), Qt::LeftButton);
        QVERIFY(rig->preferences().prefs().limits.sites.contains(Site::x));
        QCOMPARE(rig->preferences().prefs().limits.sites.value(Site::x).perDay, xBefore - 1);
        // 120 seconds is the spacing behind "At least 2 minutes apart", and it comes with no
        // jitter. Both must be carried into the new entry.
        QCOMPARE(rig->preferences().prefs().limits.sites.value(Site::x).spacing, 120.0);
        QCOMPARE(rig->preferences().prefs().limits.sites.value(Site::x).jitter, std::nullopt);
    }

    // The site goes through the table as an int and is cast back to Site in the test.
    void steppersStopAtTheirEnds_data()
    {
        QTest::addColumn<int>("site");
        QTest::addColumn<int>("maximum");
        QTest::newRow("reddit") << int(Site::reddit) << 30;
        QTest::newRow("hacker news") << int(Site::hn) << 5;
    }

    void steppersStopAtTheirEnds()
    {
        QFETCH(int, site);
        QFETCH(int, maximum);
        SettingsRig rig;
        // A stored cap beyond the maximum shows as the maximum.
        rig->preferences().updatePrefs([&](Prefs& prefs) { prefs.limits.sites[Site(site)].perDay = 99; });
        rig.open(SettingsTab::advanced);
        DayStepper& stepper = *rig.view<AdvancedSettings>().stepper(Site(site));
        // The stored 99 is limited for display: reddit shows 30 and Hacker News 5.
        QCOMPARE(stepper.value(), maximum);
        QVERIFY(!stepper.up()->isEnabled());
        QTest::mouseClick(stepper.down(), Qt::LeftButton);
        // The step counts from the value shown, not the one stored: for reddit 99 shows as 30, and
        // one step down stores 29, not 98.
        QCOMPARE(rig->preferences().prefs().limits.sites.value(Site(site)).perDay, maximum - 1);
        // Changed in the model while the page is open, and the stepper follows at once with no
        // settle(). Zero is a valid cap, and the lowest one.
        rig->preferences().updatePrefs([&](Prefs& prefs) { prefs.limits.sites[Site(site)].perDay = 0; });
        QVERIFY(!stepper.down()->isEnabled());
        QCOMPARE(stepper.text(), QStringLiteral("0 a day"));
    }

    void practiceModeAndUsageSwitches()
    {
        SettingsRig rig;
        rig.open(SettingsTab::advanced);
        auto& page = rig.view<AdvancedSettings>();
        QTest::mouseClick(page.practiceSwitch(), Qt::LeftButton);
        rig.settle();
        QVERIFY(rig->preferences().prefs().testMode);
        QVERIFY(page.practiceSwitch()->isOn());
        // Changing practice mode also has to reset the posting driver, which the fake records by
        // name.
        QVERIFY(rig.posting->calls.contains(QStringLiteral("resetDriver")));

        QVERIFY(rig.telemetry->enabled());
        QTest::mouseClick(page.usageSwitch(), Qt::LeftButton);
        // Stored first; telemetry hears of it on its own turn.
        QVERIFY(!rig->preferences().prefs().shareUsage);
        QVERIFY(rig.telemetry->enabled());
        rig.settle();
        QVERIFY(!rig.telemetry->enabled());
        QVERIFY(!page.usageSwitch()->isOn());
    }

    void copyGivesALineTheRunningServerTakes()
    {
        SettingsRig rig;
        // The port must be stored before startMCP(), since both the server and the copied line
        // take it from the preferences.
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.mcpPort = freePort(); });
        rig->startupController().startMCP();
        QVERIFY(rig->stores().mcpServer());
        // Starting the server may already have prepared the workspace, so the later check compares
        // with this count instead of with zero.
        const int prepared = rig.assistant->prepared.size();
        rig.open(SettingsTab::advanced);
        QCOMPARE(rig.view<AdvancedSettings>().copyButton()->text(), QStringLiteral("Copy"));

        const Copied first = copy(rig);
        QVERIFY2(!first.token.isEmpty(), qPrintable(first.line));
        QVERIFY(first.secretHint);
        QCOMPARE(first.port, rig->preferences().prefs().mcpPort);
        // Proves the copied line by using it: a ping to its port with its token has to get 200.
        QCOMPARE(mcpStatus(first.port, first.token), 200);
        QCOMPARE(rig.view<AdvancedSettings>().copyButton()->text(), QStringLiteral("Copied"));
        QVERIFY(rig.view<AdvancedSettings>().copyButton()->isEnabled());
        // The token was already there: the workspace is left as it is.
        QCOMPARE(rig.assistant->prepared.size(), prepared);

        const Copied second = copy(rig);
        // A second copy hands out the same token. A new one each time would cut off whoever
        // already uses the first line.
        QCOMPARE(second.line, first.line);
        QCOMPARE(rig.toast(), QString());
    }

    void copyWithNoTokenMakesOneAndWritesTheWorkspace()
    {
        SettingsRig rig;
        // No server is started here. The port is only stored, and the line is made from that
        // preference.
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.mcpPort = 47822; });
        rig.open(SettingsTab::advanced);
        // The starting condition of the test: with a token already in the keychain, nothing below
        // would show one being made.
        QCOMPARE(rig.keychain->get(mcpTokenAccount()), std::nullopt);
        const Copied copied = copy(rig);
        QVERIFY2(!copied.token.isEmpty(), qPrintable(copied.line));
        QVERIFY(copied.line.contains(QStringLiteral("http://127.0.0.1:47822/mcp")));
        QCOMPARE(rig.keychain->get(mcpTokenAccount()), copied.token);
        QCOMPARE(rig.assistant->prepared.size(), 1);
        // The workspace gets the same port and token as the copied line, so both reach the same
        // server.
        QCOMPARE(rig.assistant->prepared.first(), qMakePair(quint16(47822), copied.token));
        // The Secret Service took it: nothing to report.
        QCOMPARE(rig.toast(), QString());
        // The token now exists, so a second copy reuses it and the workspace is not written again.
        QCOMPARE(copy(rig).line, copied.line);
        QCOMPARE(rig.assistant->prepared.size(), 1);

        // A server started now answers to the token handed out.
        rig->preferences().updatePrefs([](Prefs& prefs) { prefs.mcpPort = freePort(); });
        rig->startupController().startMCP();
        // The server takes up the token already in the keychain. If it made its own, the line
        // copied earlier would be refused.
        QCOMPARE(mcpStatus(rig->preferences().prefs().mcpPort, copied.token), 200);
    }

    void screenshots()
    {
        SettingsRig rig;
        rig.open(SettingsTab::advanced);
        QVERIFY(screenshot(rig.window(), QStringLiteral("settings-advanced"), theme()).saved);
    }
};

// Supplies main() in place of QTEST_MAIN. The class has Q_OBJECT in a .cpp file, so its moc output
// is included by hand below, after the class.
CORVANE_TEST_MAIN_WITH_KEYRING(TestAdvanced)
#include "tst_advanced.moc"
