// The two sheets in front of the first send: the choice of the browser that posts, drawn from the
// browsers installed on this desktop (fake ones on a private PATH and configuration folder), and
// the posting terms; each answer goes to posting orchestration, which sends what was held.
#include "Posting/BrowserOptions.h"
#include "ScreensRig.h"
#include "Screenshots.h"
#include "Sheets/BrowserChoiceView.h"
#include "Sheets/BrowserQuestionSheet.h"
#include "Sheets/PostingTermsSheet.h"
#include "Sheets/RadioRow.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString brave = QStringLiteral("brave-browser");
const QString chrome = QStringLiteral("google-chrome");
const QString edge = QStringLiteral("microsoft-edge");

QStringList labels(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (QAbstractButton* button : buttons)
        texts.append(button->text());
    return texts;
}

QStringList checked(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (QAbstractButton* button : buttons)
        if (button->isChecked())
            texts.append(button->text());
    return texts;
}

} // namespace

class TestFirstSend : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;
    std::unique_ptr<QTemporaryDir> system;

    void install(const QStringList& executables)
    {
        for (const QString& name : executables) {
            const QString path = system->filePath(QStringLiteral("bin/") + name);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    void braveDebugging(bool on)
    {
        const QString folder = home->file(QStringLiteral("config/BraveSoftware/Brave-Browser"));
        QDir().mkpath(folder);
        QFile marker(folder + QStringLiteral("/DevToolsActivePort"));
        if (on) {
            QVERIFY(marker.open(QIODevice::WriteOnly));
            marker.write("9222\n/devtools/browser/x");
        } else {
            marker.remove();
        }
    }

    BrowserQuestionSheet* question(ScreensRig& rig)
    {
        rig->posting().setShowBrowserQuestion(true);
        return rig.sheetWidget<BrowserQuestionSheet>(ScreenPlace::browserQuestionSheet);
    }

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void init()
    {
        system = std::make_unique<QTemporaryDir>();
        QDir().mkpath(system->filePath(QStringLiteral("bin")));
        QDir().mkpath(system->filePath(QStringLiteral("share")));
        qputenv("XDG_DATA_DIRS", system->filePath(QStringLiteral("share")).toUtf8());
        qputenv("PATH", system->filePath(QStringLiteral("bin")).toUtf8());
        braveDebugging(false);
    }

    void separateWindow_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<bool>("practice");
        QTest::addColumn<int>("signIns");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("usable");
        QTest::newRow("chrome") << QStringList{ chrome } << false << 2 << QString() << true;
        QTest::newRow("only brave") << QStringList{ brave } << false << 0 << QStringLiteral("exclamationmark.triangle")
                                    << false;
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
        rig->updatePrefs([&](Prefs& prefs) { prefs.testMode = practice; });
        BrowserQuestionSheet* sheet = question(rig);
        QVERIFY(sheet);
        BrowserChoiceView* choice = sheet->choice();
        QVERIFY(choice->separateRow()->on());
        QVERIFY(!choice->everydayRow()->on());
        QCOMPARE(choice->signInButtons().size(), signIns);
        QCOMPARE(choice->noteSymbol(), note);
        QCOMPARE(sheet->sendButton()->isEnabled(), usable);
        if (signIns > 0) {
            QTest::mouseClick(choice->signInButtons().first(), Qt::LeftButton);
            rig.pump();
            QCOMPARE(rig.actions->calls.last(), QStringLiteral("openToSignIn https://www.reddit.com/login/"));
            test::screenshot(
                *rig.sheet(ScreenPlace::browserQuestionSheet), QStringLiteral("browser-question"), theme());
        }
    }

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
        QTest::newRow("brave and chrome") << QStringList{ chrome, brave } << QStringLiteral("Google Chrome")
                                          << QStringList{ QStringLiteral("Brave"), QStringLiteral("Chrome") }
                                          << QStringLiteral("Chrome") << QStringLiteral("hand.raised") << true;
        QTest::newRow("edge before brave") << QStringList{ brave, edge } << QStringLiteral("Microsoft Edge")
                                           << QStringList{ QStringLiteral("Brave"), QStringLiteral("Edge") }
                                           << QStringLiteral("Edge") << QStringLiteral("hand.raised") << true;
        QTest::newRow("none") << QStringList{} << QStringLiteral("Google Chrome") << QStringList{} << QString()
                              << QStringLiteral("exclamationmark.triangle") << false;
    }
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
        QCOMPARE(rig->prefs().browser, BrowserChoice::existing(stores));
        QVERIFY(!rig->prefs().browserChosen);
        QVERIFY(choice->everydayRow()->on());
        QCOMPARE(labels(choice->segments()), segments);
        QCOMPARE(checked(choice->segments()), selected.isEmpty() ? QStringList() : QStringList{ selected });
        QCOMPARE(choice->noteSymbol(), note);
        QCOMPARE(sheet->sendButton()->isEnabled(), usable);
        if (note == u"switch.2") {
            QCOMPARE(choice->noteText(),
                QStringLiteral("Brave needs one switch: Allow remote debugging. Brave warns this lets apps control the "
                               "whole browser, so we recommend the separate window instead."));
            QVERIFY(choice->settingButton());
            QCOMPARE(choice->settingButton()->text(), QStringLiteral("Open Brave's setting"));
            test::screenshot(
                *rig.sheet(ScreenPlace::browserQuestionSheet), QStringLiteral("browser-question-brave"), theme());
            QTest::mouseClick(choice->settingButton(), Qt::LeftButton);
            QCOMPARE(rig.desktop->started.size(), 1);
            QCOMPARE(rig.desktop->started.first().second,
                QStringList{ QStringLiteral("brave://inspect/#remote-debugging") });
            // Once the switch is on, the next look at the view says so and the send can go.
            braveDebugging(true);
            choice->refresh();
            rig.pump();
            QCOMPARE(choice->noteSymbol(), QStringLiteral("checkmark.circle.fill"));
            QCOMPARE(choice->noteText(),
                QStringLiteral("Brave's remote-debugging switch is on, so Corvane can open its tab there."));
            QVERIFY(!choice->settingButton());
            rig->updatePrefs([](Prefs&) {});
            rig.pump();
            QVERIFY(sheet->sendButton()->isEnabled());
        }
        if (note == u"hand.raised")
            QCOMPARE(choice->noteText(), selected + QStringLiteral(" asks you once to allow Corvane. Click Allow."));
    }

    void storedBrowserGoneOrUnknown()
    {
        install({ chrome });
        ScreensRig rig;
        // Known but not installed: no segment, the note about it, and no send.
        rig->updatePrefs(
            [](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Microsoft Edge")); });
        BrowserQuestionSheet* sheet = question(rig);
        BrowserChoiceView* choice = sheet->choice();
        QCOMPARE(checked(choice->segments()), QStringList());
        QCOMPARE(choice->noteText(), QStringLiteral("Edge asks you once to allow Corvane. Click Allow."));
        QVERIFY(!sheet->sendButton()->isEnabled());
        // Not in the list at all: the first installed one shows, and still no send until picked.
        rig->updatePrefs([](Prefs& prefs) { prefs.browser = BrowserChoice::existing(QStringLiteral("Arc")); });
        rig.pump();
        QCOMPARE(checked(choice->segments()), QStringList{ QStringLiteral("Chrome") });
        QVERIFY(!sheet->sendButton()->isEnabled());
        QTest::mouseClick(choice->segments().first(), Qt::LeftButton);
        rig.pump();
        QCOMPARE(rig->prefs().browser, BrowserChoice::existing(QStringLiteral("Google Chrome")));
        QVERIFY(sheet->sendButton()->isEnabled());
        // The separate window again, stored on every press.
        QTest::mouseClick(choice->separateRow(), Qt::LeftButton);
        rig.pump();
        QCOMPARE(rig->prefs().browser, BrowserChoice::corvaneProfile(QStringLiteral("Corvane")));
    }

    void questionAnswers()
    {
        install({ chrome });
        ScreensRig rig;
        rig.actions->held = HeldSend{ 3, QStringLiteral("claude"), QStringLiteral("p1") };
        QVERIFY(question(rig));
        QCOMPARE(rig.actions->heldSend(), std::optional(HeldSend{ 3, QStringLiteral("claude"), QStringLiteral("p1") }));
        // Return answers it.
        QTest::keyClick(rig.sheet(ScreenPlace::browserQuestionSheet), Qt::Key_Return);
        rig.pump();
        QCOMPARE(rig.actions->calls, QStringList{ QStringLiteral("browserChosenThenSend") });
        QVERIFY(!rig.sheet(ScreenPlace::browserQuestionSheet));

        // Escape is "Not now": the held send goes.
        rig.actions->held = HeldSend{ std::nullopt, QStringLiteral("you"), std::nullopt };
        QVERIFY(question(rig));
        QTest::keyClick(rig.sheet(ScreenPlace::browserQuestionSheet), Qt::Key_Escape);
        rig.pump();
        QCOMPARE(rig.actions->calls.last(), QStringLiteral("cancelBrowserQuestion"));
        QVERIFY(!rig.actions->heldSend());
        QVERIFY(!rig.sheet(ScreenPlace::browserQuestionSheet));

        // So is the window's close button.
        BrowserQuestionSheet* sheet = question(rig);
        QVERIFY(sheet);
        rig.sheet(ScreenPlace::browserQuestionSheet)->close();
        rig.pump();
        QCOMPARE(rig.actions->calls.size(), 3);
        QCOMPARE(rig.actions->calls.last(), QStringLiteral("cancelBrowserQuestion"));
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
        QCOMPARE(rig.sheet(ScreenPlace::postingTermsSheet), dialog);

        // The label ticks the box too.
        auto* label = sheet->findChild<QWidget*>(QStringLiteral("understoodText"));
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(sheet->understood()->isChecked());
        QVERIFY(sheet->agreeButton()->isEnabled());
        sheet->understood()->setChecked(false);
        QVERIFY(!sheet->agreeButton()->isEnabled());
        sheet->understood()->setChecked(true);

        QTest::mouseClick(sheet->termsLink(), Qt::LeftButton);
        QCOMPARE(rig.desktop->opened, QList<QUrl>{ QUrl(rig.web->base().toString() + QStringLiteral("terms")) });

        QTest::keyClick(dialog, Qt::Key_Return);
        rig.pump();
        QCOMPARE(rig.actions->calls, QStringList{ QStringLiteral("agreePostingTerms") });
        QVERIFY(!rig.sheet(ScreenPlace::postingTermsSheet));

        // A new sheet starts unticked; "Not Now" declines.
        rig->posting().setShowPostingTerms(true);
        sheet = rig.sheetWidget<PostingTermsSheet>(ScreenPlace::postingTermsSheet);
        QVERIFY(!sheet->understood()->isChecked());
        QTest::mouseClick(sheet->notNowButton(), Qt::LeftButton);
        rig.pump();
        QCOMPARE(rig.actions->calls.last(), QStringLiteral("declinePostingTerms"));
        QVERIFY(!rig.sheet(ScreenPlace::postingTermsSheet));
    }
};

QTEST_MAIN(TestFirstSend)
#include "tst_firstsend.moc"
