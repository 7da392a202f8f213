// The two sheets in front of the first send: the choice of the browser that posts, drawn from the
// browsers installed on this desktop (fake ones on a private PATH and configuration folder), and
// the posting terms; each answer goes to posting orchestration, which sends what was held.
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Platform/BrowserOptions.h"
#include "RunningBrowser.h"
#include "ScreensRig.h"
#include "Screenshots.h"
#include "Views/Sheets/BrowserChoiceView.h"
#include "Views/Sheets/BrowserQuestionSheet.h"
#include "Views/Sheets/PostingTermsSheet.h"
#include "Views/Widgets/RadioRow.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The file names that install() creates in the private bin folder. The sheet and the preferences
// use other names for the same browsers, such as "Brave" and "Brave Browser".
const QString brave = QStringLiteral("brave-browser");
const QString chrome = QStringLiteral("google-chrome");
const QString edge = QStringLiteral("microsoft-edge");

// Keeps the buttons' order, so a comparison also checks the order in which the browsers are
// offered.
QStringList labels(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (QAbstractButton* button : buttons)
        texts.append(button->text());
    return texts;
}

// Returns a list and not a single text, so that no checked button, or more than one, shows up in a
// comparison.
QStringList checked(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (QAbstractButton* button : buttons)
        if (button->isChecked())
            texts.append(button->text());
    return texts;
}

} // namespace

// The home folder lasts for the whole run, while the folder with the installed browsers is made
// anew for each test. A test installs its browsers first and builds its ScreensRig after that, so
// they are in place when the app looks for them.
class TestFirstSend : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    // Replaced by init() before each test or data row. The old folder is deleted along with its
    // object, so no browser carries over.
    std::unique_ptr<QTemporaryDir> system;

    // Puts a small script for each name into the bin folder that init() made, which is the only
    // folder on PATH. A failed check in here marks the test as failed but returns only from this
    // helper, not from the test that called it.
    void install(const QStringList& executables)
    {
        for (const QString& name : executables) {
            const QString path = system->filePath(QStringLiteral("bin/") + name);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            // A file on PATH counts as a program only with the execute permission, which a newly
            // written file doesn't have.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    // The browser named running with remote debugging on, as the driver finds it on its port.
    std::unique_ptr<RunningBrowser> debuggingBrowser(const QString& name)
    {
        // Runs the fake browser under the first program name listed for the real one, since it has
        // to be recognised as that browser. The name must be one that BrowserApp knows, because
        // the result of the lookup is used directly.
        auto running = std::make_unique<RunningBrowser>(
            QStringLiteral(FAKE_BROWSER_PATH), BrowserApp::named(name)->programNames.first());
        running->useAsDebuggingPort();
        return running;
    }

    // Raises the question through the model's flag and returns the sheet that opens for it. Once a
    // question has been answered, the same call brings up a new one.
    BrowserQuestionSheet* question(ScreensRig& rig)
    {
        rig->posting().setShowBrowserQuestion(true);
        return rig.sheetWidget<BrowserQuestionSheet>(ScreenPlace::browserQuestionSheet);
    }

private Q_SLOTS:
    // Set up before the first test, so that preferences and browser profiles go to a home folder
    // of the tests' own.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void init()
    {
        // Runs before each test and each data row. Both search paths are replaced, not extended: a
        // browser really installed on the machine would otherwise turn up among the choices and
        // change the results.
        system = std::make_unique<QTemporaryDir>();
        QDir().mkpath(system->filePath(QStringLiteral("bin")));
        QDir().mkpath(system->filePath(QStringLiteral("share")));
        qputenv("XDG_DATA_DIRS", system->filePath(QStringLiteral("share")).toUtf8());
        qputenv("PATH", system->filePath(QStringLiteral("bin")).toUtf8());
        // Nothing answers on the driver's debugging port.
        qputenv("CUA_DRIVER_BROWSER_PORT", "9");
    }

    // signIns is the number of sign-in buttons expected, note is the symbol beside the note, and
    // usable tells whether the send may go.
    void separateWindow_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<bool>("practice");
        QTest::addColumn<int>("signIns");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("usable");
        QTest::newRow("chrome") << QStringList{ chrome } << false << 2 << QString() << true;
        // Brave alone can't serve for the separate window: the sheet warns, offers no sign-in and
        // holds the send back.
        QTest::newRow("only brave") << QStringList{ brave } << false << 0 << QStringLiteral("exclamationmark.triangle")
                                    << false;
        // In practice mode the same Chrome needs no signing in, and the send may go.
        QTest::newRow("practice") << QStringList{ chrome } << true << 0 << QString() << true;
    }
    void separateWindow()
    {
        QFETCH(QStringList, installed);
        QFETCH(bool, practice);
        QFETCH(int, signIns);
        QFETCH(QString, note);
        QFETCH(bool, usable);
        install(installed);
        ScreensRig rig;
        rig->preferences().updatePrefs([&](Prefs& prefs) { prefs.testMode = practice; });
        BrowserQuestionSheet* sheet = question(rig);
        QVERIFY(sheet);
        BrowserChoiceView* choice = sheet->choice();
        // The separate window is the choice before the user has touched anything; no browser was
        // stored here.
        QVERIFY(choice->separateRow()->on());
        QVERIFY(!choice->everydayRow()->on());
        QCOMPARE(choice->signInButtons().size(), signIns);
        QCOMPARE(choice->noteSymbol(), note);
        QCOMPARE(sheet->sendButton()->isEnabled(), usable);
        // Only the Chrome row gets past this point, as the other two expect no sign-in buttons.
        if (signIns > 0) {
            QTest::mouseClick(choice->signInButtons().first(), Qt::LeftButton);
            rig.pump();
            // The fake actions record a call as its name followed by its argument, so one
            // comparison covers both.
            QCOMPARE(rig.actions->calls.last(), QStringLiteral("openToSignIn https://www.reddit.com/login/"));
            test::screenshot(
                *rig.sheet(ScreenPlace::browserQuestionSheet), QStringLiteral("browser-question"), theme());
        }
    }

    // stores is the full name written to the preferences, while segments and selected hold the
    // short labels on the buttons. No row is usable at first, because no browser is running yet.
    void everydayBrowser_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("stores");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("usable");
        QTest::newRow("only brave") << QStringList{ brave } << QStringLiteral("Brave Browser")
                                    << QStringList{ QStringLiteral("Brave") } << QStringLiteral("Brave")
                                    << QStringLiteral("switch.2") << false;
        // The order of the buttons and the order of preference differ: Brave stands first, yet
        // Chrome is the one selected when both are installed.
        QTest::newRow("brave and chrome") << QStringList{ chrome, brave } << QStringLiteral("Google Chrome")
                                          << QStringList{ QStringLiteral("Brave"), QStringLiteral("Chrome") }
                                          << QStringLiteral("Chrome") << QStringLiteral("switch.2") << false;
        // Edge, too, is preferred to Brave while standing after it.
        QTest::newRow("edge before brave") << QStringList{ brave, edge } << QStringLiteral("Microsoft Edge")
                                           << QStringList{ QStringLiteral("Brave"), QStringLiteral("Edge") }
                                           << QStringLiteral("Edge") << QStringLiteral("switch.2") << false;
        // With nothing installed there are no buttons, but Google Chrome is still what gets
        // stored.
        QTest::newRow("none") << QStringList{} << QStringLiteral("Google Chrome") << QStringList{} << QString()
                              << QStringLiteral("exclamationmark.triangle") << false;
    }
    // On Linux no everyday browser is ready by being installed: only one that runs with remote
    // debugging on a profile of its own, where the driver reaches it. The sheet says so, offers to
    // start it that way, and lets the send go once it answers.
    void everydayBrowser()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, stores);
        QFETCH(QStringList, segments);
        QFETCH(QString, selected);
        QFETCH(QString, note);
        QFETCH(bool, usable);
        install(installed);
        ScreensRig rig;
        BrowserQuestionSheet* sheet = question(rig);
        BrowserChoiceView* choice = sheet->choice();
        QTest::mouseClick(choice->everydayRow(), Qt::LeftButton);
        rig.pump();
        // The click starts a check of the debugging port that ends later. The note and the Send
        // button are settled only after it.
        QTRY_VERIFY(!choice->checking());
        QCOMPARE(rig->preferences().prefs().browser, BrowserChoice::existing(stores));
        // Choosing a row stores the browser but doesn't count as having answered the question.
        QVERIFY(!rig->preferences().prefs().browserChosen);
        QVERIFY(choice->everydayRow()->on());
        QCOMPARE(labels(choice->segments()), segments);
        // The row without browsers expects an empty list. Wrapping its blank label would give a
        // list of one blank text, which is not the same.
        QCOMPARE(checked(choice->segments()), selected.isEmpty() ? QStringList() : QStringList{ selected });
        QCOMPARE(choice->noteSymbol(), note);
        QCOMPARE(sheet->sendButton()->isEnabled(), usable);
        // The row without browsers ends here, as it has nothing that could be started.
        if (note != u"switch.2")
            return;
        QCOMPARE(choice->noteText(),
            QStringLiteral("On Linux, Corvane can post from ") + selected
                + QStringLiteral(" only while it runs with remote debugging on a profile of its own, where you sign in "
                                 "to the sites once. ")
                + selected
                + QStringLiteral(
                    " warns this lets apps control that whole browser, so we recommend the separate window instead."));
        QVERIFY(choice->startButton());
        QCOMPARE(choice->startButton()->text(), QStringLiteral("Open ") + selected + QStringLiteral(" for Corvane"));
        if (selected == u"Brave")
            test::screenshot(
                *rig.sheet(ScreenPlace::browserQuestionSheet), QStringLiteral("browser-question-brave"), theme());
        // Started the driver's way, it answers on the port a moment later and the send can go.
        QTest::mouseClick(choice->startButton(), Qt::LeftButton);
        QCOMPARE(rig.desktop->started.size(), 1);
        // The program may be started by its full path, so only the part after the last slash is
        // compared, for example "brave-browser".
        QCOMPARE(rig.desktop->started.first().first.section(u'/', -1), BrowserApp::named(stores)->executables.first());
        // Port 9 is the one init() put into the environment, so the browser is started where the
        // driver will look.
        QVERIFY(rig.desktop->started.first().second.contains(QStringLiteral("--remote-debugging-port=9")));
        QVERIFY(choice->checking());
        // The rig's desktop only records what it was asked to start. The test therefore brings up
        // the fake browser itself, after the sheet has begun to wait for it.
        const std::unique_ptr<RunningBrowser> running = debuggingBrowser(stores);
        QVERIFY(running->answering());
        // Nothing is clicked in between: the sheet has to find the browser by its own repeated
        // checks. Ten seconds is more than the usual five of QTRY_COMPARE, as a process has to
        // start first.
        QTRY_COMPARE_WITH_TIMEOUT(choice->noteSymbol(), QStringLiteral("checkmark.circle.fill"), 10000);
        QCOMPARE(choice->noteText(),
            selected
                + QStringLiteral(" is running with remote debugging on its own profile, so Corvane can open its "
                                 "tab there."));
        QVERIFY(!choice->startButton());
        QVERIFY(sheet->sendButton()->isEnabled());
    }

    void storedBrowserGoneOrUnknown()
    {
        install({ chrome });
        // Chrome is running and answers during the whole test, so a send that stays blocked is due
        // to the stored choice and not to a missing browser.
        const std::unique_ptr<RunningBrowser> running = debuggingBrowser(QStringLiteral("Google Chrome"));
        ScreensRig rig;
        // Known but not installed: no segment, the note about it, and no send; whatever answers on
        // the port is not that browser.
        rig->preferences().updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Microsoft Edge")); });
        BrowserQuestionSheet* sheet = question(rig);
        BrowserChoiceView* choice = sheet->choice();
        QTRY_VERIFY(!choice->checking());
        // Chrome is offered, but it must not look chosen while Edge is what the preferences hold.
        QCOMPARE(checked(choice->segments()), QStringList());
        QVERIFY(choice->noteText().startsWith(QStringLiteral("On Linux, Corvane can post from Edge only while")));
        QVERIFY(!choice->startButton()->isEnabled());
        QVERIFY(!sheet->sendButton()->isEnabled());
        // Not in the list at all: the first installed one shows, and still no send until picked.
        rig->preferences().updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Arc")); });
        rig.pump();
        // The checked button is only a suggestion here: the preferences still name "Arc", which is
        // why Send stays disabled below.
        QCOMPARE(checked(choice->segments()), QStringList{ QStringLiteral("Chrome") });
        QVERIFY(!sheet->sendButton()->isEnabled());
        // This button is checked already, and pressing it must still store its browser. If only a
        // change of the checked state were stored, the suggestion could never be accepted.
        QTest::mouseClick(choice->segments().first(), Qt::LeftButton);
        rig.pump();
        QCOMPARE(rig->preferences().prefs().browser, BrowserChoice::existing(QStringLiteral("Google Chrome")));
        QTRY_VERIFY(sheet->sendButton()->isEnabled());
        // The separate window again, stored on every press.
        QTest::mouseClick(choice->separateRow(), Qt::LeftButton);
        rig.pump();
        QCOMPARE(rig->preferences().prefs().browser, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
    }

    // Ready means the chosen browser answers where the driver attaches: another browser running
    // for Corvane there (Chromium, on the same port and profile) leaves Brave not ready, says so,
    // and offers no start that would only collide with it.
    void anotherBrowserOnThePortIsNotTheChosenOne()
    {
        // Gives two buttons, Brave first and Chromium last; the click further down relies on that.
        install({ brave, QStringLiteral("chromium") });
        const std::unique_ptr<RunningBrowser> running = debuggingBrowser(QStringLiteral("Chromium"));
        // Makes sure that Chromium really answers. Otherwise Brave could be "not ready" merely
        // because nothing was on the port yet.
        QVERIFY(running->answering());
        ScreensRig rig;
        rig->preferences().updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Brave Browser")); });
        BrowserQuestionSheet* sheet = question(rig);
        BrowserChoiceView* choice = sheet->choice();
        QTRY_VERIFY(!choice->checking());
        QCOMPARE(choice->noteSymbol(), QStringLiteral("switch.2"));
        // Only the end is compared, where the reason for this case stands: which browser holds the
        // port and what to do about it.
        QVERIFY(choice->noteText().endsWith(
            QStringLiteral("Chromium is the browser running for Corvane now, so Brave can't: quit Chromium first.")));
        QVERIFY(!choice->startButton()->isEnabled());
        QVERIFY(!sheet->sendButton()->isEnabled());
        test::screenshot(
            *rig.sheet(ScreenPlace::browserQuestionSheet), QStringLiteral("browser-question-other-browser"), theme());

        // The browser that does answer is ready.
        QTest::mouseClick(choice->segments().last(), Qt::LeftButton);
        rig.pump();
        QCOMPARE(rig->preferences().prefs().browser, BrowserChoice::existing(QStringLiteral("Chromium")));
        // No start was needed: the browser that was in Brave's way is the very one now chosen.
        QTRY_COMPARE(choice->noteSymbol(), QStringLiteral("checkmark.circle.fill"));
        QVERIFY(sheet->sendButton()->isEnabled());
    }

    // Ready lasts as long as the browser does: ended while the question is up, it is not ready any
    // more, at once, and the send cannot go.
    void readinessFollowsTheBrowserGoingAway()
    {
        install({ chrome });
        const std::unique_ptr<RunningBrowser> running = debuggingBrowser(QStringLiteral("Google Chrome"));
        QVERIFY(running->answering());
        ScreensRig rig;
        rig->preferences().updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Google Chrome")); });
        BrowserQuestionSheet* sheet = question(rig);
        BrowserChoiceView* choice = sheet->choice();
        // Ready has to be reached first, or the change further down would prove nothing.
        QTRY_COMPARE(choice->noteSymbol(), QStringLiteral("checkmark.circle.fill"));
        QVERIFY(sheet->sendButton()->isEnabled());

        // From here the test touches nothing on the sheet, which must notice the browser's end by
        // itself, within four seconds.
        running->end();
        QTRY_COMPARE_WITH_TIMEOUT(choice->noteSymbol(), QStringLiteral("switch.2"), 4000);
        QVERIFY(choice->noteText().startsWith(QStringLiteral("On Linux, Corvane can post from Chrome only while")));
        QVERIFY(!sheet->sendButton()->isEnabled());
        // The port is free again, so the same browser can be started once more.
        QVERIFY(choice->startButton()->isEnabled());
    }

    // "Open … for Corvane" that cannot make the browser's profile folder says why, in the sheet.
    void aFailedStartSaysWhy()
    {
        install({ chrome });
        // A plain file is put where the profile folder belongs, so the folder can't be made.
        // Whatever an earlier test left there has to go first, and the parent folder must exist or
        // the file itself couldn't be created.
        const QString profile = BrowserApp::driverProfileDir();
        QDir(profile).removeRecursively();
        QDir().mkpath(QFileInfo(profile).path());
        QFile blocker(profile);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScreensRig rig;
        BrowserQuestionSheet* sheet = question(rig);
        BrowserChoiceView* choice = sheet->choice();
        QTest::mouseClick(choice->everydayRow(), Qt::LeftButton);
        rig.pump();
        QTRY_VERIFY(!choice->checking());
        QTest::mouseClick(choice->startButton(), Qt::LeftButton);
        rig.pump();
        // The failure comes before the launch, so no browser may have been started without its
        // profile.
        QVERIFY(rig.desktop->started.isEmpty());
        QCOMPARE(choice->startFailure(),
            QStringLiteral("Couldn't make the browser profile folder ") + profile
                + QStringLiteral(". Check that your home folder has room and can be written to."));
        // After a failed start there is nothing to wait for, so the sheet must not go on checking.
        QVERIFY(!choice->checking());
        // The home folder is shared by the whole run, so a file left here would also break the
        // start in later tests.
        QVERIFY(QFile::remove(profile));
    }

    void questionAnswers()
    {
        install({ chrome });
        ScreensRig rig;
        rig.actions->held = HeldSend{ 3, QStringLiteral("claude"), QStringLiteral("p1") };
        QVERIFY(question(rig));
        // Showing the question leaves the held send as it was; only an answer may use it up.
        QCOMPARE(rig.actions->heldSend(), std::optional(HeldSend{ 3, QStringLiteral("claude"), QStringLiteral("p1") }));
        // Return answers it.
        QTest::keyClick(rig.sheet(ScreenPlace::browserQuestionSheet), Qt::Key_Return);
        rig.pump();
        // The whole list is compared, which shows that Return led to this one call and no other.
        QCOMPARE(rig.actions->calls, QStringList{ QStringLiteral("browserChosenThenSend") });
        QVERIFY(!rig.sheet(ScreenPlace::browserQuestionSheet));

        // Escape is "Not now": the held send goes.
        rig.actions->held = HeldSend{ std::nullopt, QStringLiteral("you"), std::nullopt };
        QVERIFY(question(rig));
        QTest::keyClick(rig.sheet(ScreenPlace::browserQuestionSheet), Qt::Key_Escape);
        rig.pump();
        QCOMPARE(rig.actions->calls.last(), QStringLiteral("cancelBrowserQuestion"));
        // "Not now" turns down the question, not the message: nothing is left held afterwards.
        QVERIFY(!rig.actions->heldSend());
        QVERIFY(!rig.sheet(ScreenPlace::browserQuestionSheet));

        // So is the window's close button.
        BrowserQuestionSheet* sheet = question(rig);
        QVERIFY(sheet);
        rig.sheet(ScreenPlace::browserQuestionSheet)->close();
        rig.pump();
        // One call for each of the three answers so far. Closing the window must report once,
        // although both the close and the lowered flag could lead to a report.
        QCOMPARE(rig.actions->calls.size(), 3);
        QCOMPARE(rig.actions->calls.last(), QStringLiteral("cancelBrowserQuestion"));
        // The flag has to be lowered as well, or the sheet would still be wanted by the model.
        QVERIFY(!rig->posting().showBrowserQuestion());
        QVERIFY(!rig.sheet(ScreenPlace::browserQuestionSheet));
    }

    void postingTerms()
    {
        ScreensRig rig;
        rig->posting().setShowPostingTerms(true);
        auto* sheet = rig.sheetWidget<PostingTermsSheet>(ScreenPlace::postingTermsSheet);
        QVERIFY(sheet);
        QDialog* dialog = rig.sheet(ScreenPlace::postingTermsSheet);
        QVERIFY(!sheet->agreeButton()->isEnabled());
        test::screenshot(*dialog, QStringLiteral("posting-terms"), theme());
        // Return does nothing until the box is ticked; Escape and closing never answer.
        QTest::keyClick(dialog, Qt::Key_Return);
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        rig.pump();
        QVERIFY(rig.actions->calls.isEmpty());
        // The very same dialog is still there: Escape and close were refused, and it wasn't closed
        // and then opened again.
        QCOMPARE(rig.sheet(ScreenPlace::postingTermsSheet), dialog);

        // The label ticks the box too.
        auto* label = sheet->findChild<QWidget*>(QStringLiteral("understoodText"));
        // The click goes to the text beside the box, a widget of its own, so the sheet has to pass
        // it on to the box.
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(sheet->understood()->isChecked());
        QVERIFY(sheet->agreeButton()->isEnabled());
        // Unticking takes the agreement back at once. The box is then ticked again for the Return
        // key further down.
        sheet->understood()->setChecked(false);
        QVERIFY(!sheet->agreeButton()->isEnabled());
        sheet->understood()->setChecked(true);

        QTest::mouseClick(sheet->termsLink(), Qt::LeftButton);
        // The page's name is joined straight to the base address, so that address has to end in a
        // slash.
        QCOMPARE(rig.desktop->opened, QList<QUrl>{ QUrl(rig.web->base().toString() + QStringLiteral("terms")) });

        QTest::keyClick(dialog, Qt::Key_Return);
        rig.pump();
        // The same key that did nothing before now agrees. The list holds this single call, so
        // neither the earlier keys nor the terms link left one behind.
        QCOMPARE(rig.actions->calls, QStringList{ QStringLiteral("agreePostingTerms") });
        QVERIFY(!rig.sheet(ScreenPlace::postingTermsSheet));

        // A new sheet starts unticked; "Not Now" declines.
        rig->posting().setShowPostingTerms(true);
        // Fetched anew, because the earlier pointer belongs to the sheet that was closed.
        sheet = rig.sheetWidget<PostingTermsSheet>(ScreenPlace::postingTermsSheet);
        QVERIFY(!sheet->understood()->isChecked());
        QTest::mouseClick(sheet->notNowButton(), Qt::LeftButton);
        rig.pump();
        QCOMPARE(rig.actions->calls.last(), QStringLiteral("declinePostingTerms"));
        QVERIFY(!rig.sheet(ScreenPlace::postingTermsSheet));
    }
};

// Supplies a main() of its own, so this test is built as a program apart from the other one.
QTEST_MAIN(TestFirstSend)
#include "tst_firstsend.moc"
