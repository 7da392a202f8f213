// The window's menus: titles and enabled states per state of the model, and what each item does.
#include "Core/Settings.h"
#include "Model/FindState.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewState.h"
#include "ShellRig.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/Shell/AppMenus.h"
#include "Views/Shell/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenuBar>
#include <QShortcut>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Reads the titles in menu bar order, so comparing the result with a list checks the order and the
// number of menus along with the wording. The texts keep their mnemonic marker, which is why the
// expected titles are written as "&View" and not "View".
QStringList menuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* action : bar->actions())
        titles.append(action->text());
    return titles;
}

} // namespace

// Each test builds its own ShellRig and reads the menus of the Shell it makes, so model state and
// recorded calls do not leak from one test into the next. A test either changes the model through
// the rig and reads the actions, or triggers an action and reads the model and what the rig's
// posting, desktop and web parts recorded. Where an item's text or enabled state follows the
// model, settleViews() has to run between the change and the read.
class TestMenus : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test runs this once before the first test, and the member keeps the home alive for all of
    // them.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void menusAndKeys()
    {
        ShellRig rig;
        Shell& shell = rig.makeShell();
        QCOMPARE(
            menuTitles(shell.window().menuBar()), (QStringList{ "&Corvane", "&View", "&Go", "&Posting", "&Help" }));
        AppMenus& menus = shell.menus();
        // The expected keys are written in Qt's portable form and compared as key sequences, not
        // as displayed text, so the check does not depend on how the platform spells a modifier.
        const QList<std::pair<QAction*, QKeySequence>> keys{ { menus.refresh(),
                                                                 QKeySequence(QStringLiteral("Ctrl+R")) },
            { menus.settings(), QKeySequence(QStringLiteral("Ctrl+,")) },
            { menus.quit(), QKeySequence(QStringLiteral("Ctrl+Q")) },
            { menus.review(), QKeySequence(QStringLiteral("Ctrl+1")) },
            { menus.sent(), QKeySequence(QStringLiteral("Ctrl+2")) },
            { menus.product(), QKeySequence(QStringLiteral("Ctrl+3")) },
            { menus.find(), QKeySequence(QStringLiteral("Ctrl+Shift+F")) },
            { menus.pause(), QKeySequence(QStringLiteral("Ctrl+.")) },
            { menus.sendAll(), QKeySequence(QStringLiteral("Ctrl+Shift+Return")) } };
        for (const auto& [action, sequence] : keys)
            QCOMPARE(action->shortcut(), sequence);
        // Nothing opens a second window.
        for (QAction* menu : shell.window().menuBar()->actions())
            for (QAction* item : menu->menu()->actions())
                QVERIFY(item->shortcut() != QKeySequence(QKeySequence::New));
    }

    // The shortcut sheet writes each key as it is bound in the window: every key with a modifier
    // is an action's (a menu item's, the Send button's), a button's or a shortcut's, so Send All
    // Approved's Ctrl+Shift+Return is listed as the menu shows it, beside the Send button's
    // Ctrl+Return.
    void theKeysSheetListsTheBoundKeys()
    {
        ShellRig rig;
        Shell& shell = rig.makeShell(Screens::built());
        // The searches below find only objects that exist by then, so signing in and settling the
        // views must come first.
        rig.signIn();
        ShellRig::settleViews();
        // Holds displayed text because the sheet's rows are plain strings. Both sides must use
        // NativeText, or equal keys would compare as different.
        QSet<QString> bound;
        // Actions and buttons without a key give an empty sequence, which is left out so that the
        // set holds real keys only.
        const auto add = [&bound](const QKeySequence& keys) {
            if (!keys.isEmpty())
                bound.insert(keys.toString(QKeySequence::NativeText));
        };
        // The search goes through the whole object tree under the window. It reads shortcuts() and
        // not shortcut(), so an action's alternative keys count as bound too.
        for (const QAction* action : shell.window().findChildren<QAction*>())
            for (const QKeySequence& keys : action->shortcuts())
                add(keys);
        for (const QShortcut* shortcut : shell.window().findChildren<QShortcut*>())
            for (const QKeySequence& keys : shortcut->keys())
                add(keys);
        for (const QAbstractButton* button : shell.window().findChildren<QAbstractButton*>())
            add(button->shortcut());
        QStringList listed;
        // A row may name several keys with two spaces between them. A row written "Ctrl+A  J"
        // would split into "Ctrl+A", which is checked, and "J", which is skipped because it has no
        // plus sign.
        for (const ReviewTexts::KeyRow& row : ReviewTexts::keyRows())
            for (const QString& key : row.keys.split(QStringLiteral("  ")))
                if (key.contains(u'+')) {
                    listed.append(key);
                    QVERIFY2(bound.contains(key), qPrintable(key));
                }
        // The loop above only proves that listed keys are bound, and would pass if the sheet left
        // this one out. This line makes sure the Send All key is really among them.
        QVERIFY(listed.contains(shell.menus().sendAll()->shortcut().toString(QKeySequence::NativeText)));
    }

    // Which items are enabled, by state: signed in or not, products, paused, a run, something
    // sendable, a tutorial video.
    void enabledPerState_data()
    {
        // The first six columns set up the state and the last four are the expected results. The
        // tutorial column serves as both: its item must be enabled exactly when a tutorial is
        // available.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("products");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("sendable");
        QTest::addColumn<bool>("tutorial");
        QTest::addColumn<bool>("find");
        QTest::addColumn<bool>("addProduct");
        QTest::addColumn<bool>("sendAll");
        QTest::addColumn<QString>("pauseTitle");
        // Find and Add Product are off without a sign-in, but Send All stays on. In these rows it
        // depends only on something being sendable with posting neither paused nor running.
        QTest::newRow("signed out") << false << true << false << false << true << false << false << false << true
                                    << "Pause Posting";
        QTest::newRow("no products") << true << false << false << false << false << false << false << true << false
                                     << "Pause Posting";
        QTest::newRow("ready") << true << true << false << false << true << true << true << true << true
                               << "Pause Posting";
        // Differs from "ready" only in being paused, which turns Send All off and changes the
        // pause item's title.
        QTest::newRow("paused") << true << true << true << false << true << true << true << true << false
                                << "Resume Posting";
        // A run also turns Send All off, but the pause item keeps its "Pause Posting" title.
        QTest::newRow("sending") << true << true << false << true << true << true << true << true << false
                                 << "Pause Posting";
        QTest::newRow("nothing sendable")
            << true << true << false << false << false << false << true << true << false << "Pause Posting";
    }

    void enabledPerState()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, products);
        QFETCH(bool, paused);
        QFETCH(bool, sending);
        QFETCH(bool, sendable);
        QFETCH(bool, tutorial);
        QFETCH(bool, find);
        QFETCH(bool, addProduct);
        QFETCH(bool, sendAll);
        QFETCH(QString, pauseTitle);

        ShellRig rig;
        // The account is emptied before the sign-in below, so there are no products when the menus
        // are judged.
        if (!products) {
            rig.account->products.clear();
            rig.account->leads.clear();
        }
        // A single default Lead will do, since the row only needs the list to be non-empty.
        if (sendable)
            rig.posting->sendable = { Lead() };
        AppMenus& menus = rig.makeShell().menus();
        // The signed-out row gets a product put straight into the review state. Find being off
        // there is then due to the missing sign-in and not to an empty product list.
        if (signedIn)
            rig.signIn();
        else
            rig->review().setProducts({ Product() });
        // These flags are set on the model directly, so no real run or pause has to be started.
        // They come after the sign-in and before the views settle, so the menus are read with the
        // row's values in place.
        rig->posting().setPaused(paused);
        rig->posting().setIsSending(sending);
        rig->navigation().setTutorialAvailable(tutorial);
        ShellRig::settleViews();

        QCOMPARE(menus.find()->isEnabled(), find);
        QCOMPARE(menus.addProduct()->isEnabled(), addProduct);
        QCOMPARE(menus.sendAll()->isEnabled(), sendAll);
        QCOMPARE(menus.pause()->text(), pauseTitle);
        QCOMPARE(menus.tutorial()->isEnabled(), tutorial);
        // These items must stay enabled in every row, even when signed out. Pause belongs here
        // because the same item resumes posting. A failure prints the title of the item concerned.
        for (QAction* always : { menus.update(), menus.refresh(), menus.settings(), menus.review(), menus.sent(),
                 menus.product(), menus.pause(), menus.terms(), menus.quit() })
            QVERIFY2(always->isEnabled(), qPrintable(always->text()));
    }

    // One rig serves all the steps, so their order matters: each step starts from the state the
    // one before it left.
    void itemsAct()
    {
        ShellRig rig;
        rig.posting->sendable = { Lead() };
        AppMenus& menus = rig.makeShell().menus();
        rig.signIn();

        menus.sent()->trigger();
        QCOMPARE(rig->navigation().screen(), Screen::sent);
        menus.product()->trigger();
        QCOMPARE(rig->navigation().screen(), Screen::product);
        menus.settings()->trigger();
        QCOMPARE(rig->navigation().screen(), Screen::settings);
        // Three items have been triggered by now, and the window was brought to the front once in
        // total.
        QCOMPARE(rig.desktop->broughtToFront, 1);
        // Review comes last of the four screens, so the step has to move away from Settings and
        // cannot pass on the starting screen.
        menus.review()->trigger();
        QCOMPARE(rig->navigation().screen(), Screen::review);

        menus.find()->trigger();
        QVERIFY(rig->finding().showFind());
        // No product is passed to the item, yet Find opens with one already chosen.
        QCOMPARE(rig->finding().findProductID(), std::optional<QString>(QStringLiteral("p1")));
        // An old error is planted first. Without it, the check that opening Add Product clears the
        // error would pass even if nothing was cleared.
        rig->finding().setAddProductError(QStringLiteral("That link didn't load."));
        menus.addProduct()->trigger();
        QCOMPARE(rig->finding().addProductError(), std::nullopt);
        QVERIFY(rig->finding().showAddProduct());

        // The item asks for the opposite of the current state. The test sets paused itself before
        // the second trigger, so the requests are true and then false. Comparing the whole list
        // also catches a doubled request.
        menus.pause()->trigger();
        QCOMPARE(rig.posting->pauses, QList<bool>{ true });
        rig->posting().setPaused(true);
        menus.pause()->trigger();
        QCOMPARE(rig.posting->pauses, (QList<bool>{ true, false }));
        // Send All is disabled while paused, and triggering a disabled QAction does nothing.
        // Posting must be resumed and the views settled before the next step, or no send would be
        // recorded.
        rig->posting().setPaused(false);
        ShellRig::settleViews();

        menus.sendAll()->trigger();
        QCOMPARE(rig.posting->sends.size(), 1);
        QCOMPARE(rig.posting->sends.first().by, QStringLiteral("you"));
        // The menu's send names neither a maximum nor a product, so it is not narrowed to part of
        // what is sendable.
        QCOMPARE(rig.posting->sends.first().max, std::nullopt);
        QCOMPARE(rig.posting->sends.first().product, std::nullopt);
        // The send's outcome line is not shown by the menu.
        QCOMPARE(rig->notices().toast(), std::nullopt);

        menus.terms()->trigger();
        QCOMPARE(rig.desktop->opened.last().path(), QStringLiteral("/terms"));
        QCOMPARE(rig.desktop->opened.last().host(), rig.services.servers.production.host());

        // The tutorial item is disabled until a tutorial is available, so the state has to reach
        // the menu before the trigger can have an effect.
        rig->navigation().setTutorialAvailable(true);
        ShellRig::settleViews();
        menus.tutorial()->trigger();
        QVERIFY(rig->navigation().showTutorialDock());

        // The trigger returns before the request is made, so the rig settles first. The check
        // needs at least one request and does not fix their number.
        menus.refresh()->trigger();
        QVERIFY(rig.settle());
        QVERIFY(!rig.requests("GET", QStringLiteral("api/desk")).isEmpty());
    }

    // Runs the check twice against one feed: 1.4.0 counts as the newest version, while 1.5.0 is
    // offered and also renames the menu item.
    void updateItem()
    {
        ShellRig rig;
        AppMenus& menus = rig.makeShell().menus();
        QCOMPARE(menus.update()->text(), QStringLiteral("Check for Updates…"));

        rig.web->script("GET", QStringLiteral("update.json"), FakeAnswer::json(R"({"version":"1.4.0"})"));
        // The address is joined as text, so the base must end in a slash. It is set after the
        // shell was made, which works only because the feed is looked up when the check runs.
        rig.settings->setValue(
            QStringLiteral("CVUpdateFeed"), rig.web->base().toString() + QStringLiteral("update.json"));
        await(menus.checkOrInstall());
        QCOMPARE(rig->notices().toast(), std::optional<QString>(QStringLiteral("You have the newest Corvane.")));

        rig.web->script("GET", QStringLiteral("update.json"), FakeAnswer::json(R"({"version":"1.5.0"})"));
        await(menus.checkOrInstall());
        QCOMPARE(
            rig->notices().toast(), std::optional<QString>(QStringLiteral("Version 1.5.0 is ready. Choose Update.")));
        ShellRig::settleViews();
        QCOMPARE(menus.update()->text(), QStringLiteral("Update to 1.5.0…"));
    }

    // Drops the shell while the update request is still open. The task must run to its end without
    // the menus, and the 1.5.0 answer that gives a notice in updateItem() must give none here.
    void anUpdateAnswerAfterTheMenusWentIsForNobody()
    {
        ShellRig rig;
        AppMenus& menus = rig.makeShell().menus();
        rig.web->hold("GET", QStringLiteral("update.json"));
        rig.web->script("GET", QStringLiteral("update.json"), FakeAnswer::json(R"({"version":"1.5.0"})"));
        rig.settings->setValue(
            QStringLiteral("CVUpdateFeed"), rig.web->base().toString() + QStringLiteral("update.json"));
        // The task is kept in a variable, not awaited at once, so the test can act while it is
        // suspended. Waiting for the held request makes sure the check has got that far before the
        // shell goes.
        QCoro::Task<void> check = menus.checkOrInstall();
        QTRY_COMPARE(rig.web->heldCount(), 1);

        // From here on the menus reference is dangling and must not be used. The model behind the
        // rig lives on, which is why its notices can still be read.
        rig.dropShell();
        rig.web->releaseHeld();
        await(std::move(check));
        QCOMPARE(rig->notices().toast(), std::nullopt);
    }

    // The title is read straight after the trigger without settling the views, so it has to change
    // within the trigger itself.
    void sidebarItem()
    {
        ShellRig rig;
        Shell& shell = rig.makeShell();
        rig.signIn();
        AppMenus& menus = shell.menus();
        QCOMPARE(menus.sidebar()->text(), QStringLiteral("Hide Sidebar"));
        menus.sidebar()->trigger();
        QVERIFY(!shell.window().sidebarShown());
        QCOMPARE(menus.sidebar()->text(), QStringLiteral("Show Sidebar"));
        menus.sidebar()->trigger();
        QVERIFY(shell.window().sidebarShown());
    }

    // The rig counts exits instead of ending the process, so the test can go on. The second half
    // takes a fresh rig, because the first one has already quit.
    void quitAndCloseItems()
    {
        ShellRig rig;
        Shell& shell = rig.makeShell();
        shell.window().show();
        shell.menus().quit()->trigger();
        QTRY_COMPARE(rig.exits, 1);
        // Close Window closes it (with no tray on this platform, that quits too: tst_quit).
        ShellRig again;
        Shell& another = again.makeShell();
        another.window().show();
        another.menus().closeWindow()->trigger();
        QVERIFY(!another.window().isVisible());
    }
};

// Provides the QApplication that widgets need. The moc file is included after it because the class
// with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
