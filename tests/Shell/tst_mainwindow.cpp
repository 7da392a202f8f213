// The main window: which content it shows, its sizes, the screens and sidebars, the banners, the
// sidebar with its product switcher and footer, the toast, the sheets and what happens when the
// application becomes active.
#include "Core/FileWrite.h"
#include "Core/Settings.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/FindState.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/Prefs.h"
#include "Model/ReviewQuery.h"
#include "Model/ReviewState.h"
#include "Review/ApprovalStore.h"
#include "ShellRig.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/ProductSwitcher.h"
#include "Views/Shell/SheetHost.h"
#include "Views/Shell/Sidebar.h"
#include "Views/Shell/SidebarFooter.h"
#include "Views/Shell/ToastView.h"
#include "Views/Widgets/Banners.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QVariantAnimation>
#include <cerrno>
#include <cmath>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

// The macro specialises a Qt template, so it has to stand at global scope; that is why the type is
// written with its full name here, above the unnamed namespace.
Q_DECLARE_METATYPE(corvane::MainWindow::Root)

namespace {

std::optional<ScreenPlace> placeOf(QWidget* widget)
{
    if (auto* pending = qobject_cast<PendingPlace*>(widget))
        return pending->place();
    return std::nullopt;
}

// Flattens a menu to one string per entry, in order, with separators written as "---", so that a
// single comparison checks wording, order and grouping together.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Finds an entry by how its text begins, because product entries may end in a count: "Inbox Zero"
// finds "Inbox Zero  (1 to review)" whatever the number is. The first match wins. With no match
// the result is null, so a caller that triggers it straight away relies on the entry being there.
QAction* entry(QMenu* menu, const QString& startsWith)
{
    for (QAction* action : menu->actions())
        if (action->text().startsWith(startsWith))
            return action;
    return nullptr;
}

// What a tool tip shows: Qt takes a tip that might be markup as markup.
QString shownToolTip(const QString& tip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText().trimmed();
}

} // namespace

// Each slot is one test. Those that need the application build a ShellRig of their own, so model
// state does not pass from one test to the next; only the test home is shared. The usual path is
// to set up the fakes, make the shell, sign in, change the model or click a widget, then compare
// what the window shows. Tests go through both directions: model changes that widgets must follow,
// and clicks that must reach the model or a fake.
class TestMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    // Qt Test runs this once before the first test. The test object owns the home, so it outlives
    // every rig made in the tests.
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void rootFollowsSignInAndProducts()
    {
        // Walks one window through its whole life: signed out, signed in with nothing loaded,
        // signed in with no product, signed in with one, and signed out again.
        ShellRig rig;
        // The fake account comes with products and leads that other tests use. They are emptied
        // before the first refresh, which must find none for the first-product screen to appear.
        rig.account->products.clear();
        rig.account->leads.clear();
        MainWindow& window = rig.makeShell().window();
        // Signed out: the sign-in screens, even though the model may still hold products.
        QCOMPARE(window.root(), MainWindow::Root::onboarding);
        QCOMPARE(placeOf(window.rootWidget()), std::optional(ScreenPlace::onboarding));

        // Signed in, nothing loaded yet: the main window, not the first-product screen.
        rig.storeKey();
        // Done in two steps rather than with signIn(), which leaves the leads loaded. Here the
        // state between having a key and finishing the first refresh has to be seen.
        rig->account().setApiKey(QStringLiteral("key-1"));
        QCOMPARE(window.root(), MainWindow::Root::main);

        // A refresh that found no product asks for the first one.
        await(rig->reviewSync().refresh());
        // The product list was just as empty at the check before this one. What has changed is
        // that a refresh has completed, so an empty list now means there are none, not that they
        // are unknown.
        QCOMPARE(window.root(), MainWindow::Root::firstProduct);
        QCOMPARE(placeOf(window.rootWidget()), std::optional(ScreenPlace::firstProduct));

        // This changes only the fake service. The window learns of the product through the refresh
        // that follows.
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p9"), QStringLiteral("New one")));
        await(rig->reviewSync().refresh());
        QCOMPARE(window.root(), MainWindow::Root::main);
        QVERIFY(window.sidebar());

        // Signing out goes back to the sign-in screens.
        rig->accountController().signOut();
        QCOMPARE(window.root(), MainWindow::Root::onboarding);
    }

    void firstScreenOfAWindowMadeBeforeTheKeyIsRead_data()
    {
        // One column drives both outcomes of the launch: a key that is there to be read, and none.
        QTest::addColumn<bool>("stored");
        QTest::newRow("key stored") << true;
        QTest::newRow("no key") << false;
    }

    void firstScreenOfAWindowMadeBeforeTheKeyIsRead()
    {
        // The launch makes the window while the Secret Service reads, and builds the signed-in
        // content ahead; the key that comes in (or does not) picks what shows.
        QFETCH(bool, stored);
        ShellRig rig;
        AppModel& model = rig.make();
        // The shell is built by hand because makeShell() takes no launch choice. With atLaunch the
        // window is made before it is known whether there is a key.
        Shell shell(
            model, Screens(), [] {}, nullptr, MainWindow::RootChoice::atLaunch);
        MainWindow& window = shell.window();
        window.prepare(MainWindow::Root::main);
        // The pointer is kept so that later comparisons can tell the sidebar built ahead from a
        // new one that merely looks the same.
        Sidebar* prepared = window.sidebar();
        QVERIFY(prepared);

        if (stored)
            rig.storeKey();
        // The order matters: the key must be stored before it is read, and read before launch()
        // shows the window, so that the first visible content is already the right one.
        model.readStoredKey();
        shell.launch();
        QVERIFY(window.isVisible());
        if (stored) {
            QCOMPARE(window.root(), MainWindow::Root::main);
            QCOMPARE(window.sidebar(), prepared);
            QVERIFY(prepared->isVisible());
        } else {
            QCOMPARE(window.root(), MainWindow::Root::onboarding);
            QCOMPARE(placeOf(window.rootWidget()), std::optional(ScreenPlace::onboarding));
            // The content built ahead still exists when there is no key, but it must not show
            // beside the sign-in screens.
            QVERIFY(!prepared->isVisible());
            // A sign-in later shows the content built ahead.
            rig.storeKey();
            // Reading the key a second time takes the place of a sign-in. The same sidebar object
            // must appear, so the early work is neither thrown away nor repeated.
            model.readStoredKey();
            QCOMPARE(window.root(), MainWindow::Root::main);
            QCOMPARE(window.sidebar(), prepared);
        }
    }

    void onboardingSwitchWinsWhileSignedIn()
    {
        ShellRig rig;
        rig.makeShell();
        rig.signIn();
        // The static rule is asked directly, not the window, so this test covers the choice itself
        // and says nothing about when an open window acts on a changed setting.
        QCOMPARE(MainWindow::rootFor(rig.model()), MainWindow::Root::main);
        // The account is still signed in here, so the different answer can come only from the
        // setting, which outranks the key.
        rig.settings->setValue(QStringLiteral("CVShowOnboarding"), true);
        QCOMPARE(MainWindow::rootFor(rig.model()), MainWindow::Root::onboarding);
    }

    void windowSizes()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        QCOMPARE(window.minimumSize(), QSize(1000, 640));
        QCOMPARE(window.size(), QSize(1280, 820));
        window.show();
        // Both sides are below the minimum, so Qt raises 600 to 1000 and 400 to 640.
        window.resize(600, 400);
        QCOMPARE(window.size(), QSize(1000, 640));
        // This size is above the minimum and differs from the default 1280 by 820, so a second
        // window that opens at 1100 by 700 can have it only from what the first one left.
        window.resize(1100, 700);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first window is closed before the second is constructed, because the second takes
        // its size while it is being made.
        window.close();
        // The next window opens where the last one was left.
        MainWindow again(rig.model(), Screens());
        QCOMPARE(again.size(), QSize(1100, 700));
    }

    // Closing hides the one window and keeps it for the next opening; whether the application goes
    // on is the shell's to decide (tst_quit), never Qt's.
    void closingHidesWithoutQuitting()
    {
        ShellRig rig;
        // Only the model is made, without a shell, so what is checked is how the window itself
        // behaves when closed.
        rig.make();
        MainWindow window(rig.model(), Screens());
        window.show();
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        // With this attribute set, Qt may quit once the last such window closes, which would take
        // the decision away from the shell.
        QVERIFY(!window.testAttribute(Qt::WA_QuitOnClose));
        // Deleting on close would leave nothing to show again, and this window lives on the stack,
        // where Qt must not delete it.
        QVERIFY(!window.testAttribute(Qt::WA_DeleteOnClose));
        window.show();
        QVERIFY(window.isVisible());
    }

    void screensAndSidebars()
    {
        ShellRig rig;
        Screens screens;
        // Only the review place gets a real widget. The other places fall back to a PendingPlace,
        // which placeOf() can read, so one test covers both a registered screen and the fallback.
        screens.set(ScreenPlace::review, [](AppModel&, QWidget* parent) {
            auto* label = new QLabel(QStringLiteral("the review screen"), parent);
            label->setObjectName(QStringLiteral("review"));
            return label;
        });
        MainWindow& window = rig.makeShell(screens).window();
        rig.signIn();
        QCOMPARE(window.screenWidget()->objectName(), QStringLiteral("review"));
        // Two accessors are compared: sidebarWidget() is whatever stands in the sidebar's position
        // now, while sidebar() is the one with the product switcher and footer.
        QCOMPARE(window.sidebarWidget(), window.sidebar());

        rig->navigation().setScreen(Screen::sent);
        QCOMPARE(placeOf(window.screenWidget()), std::optional(ScreenPlace::sent));
        rig->navigation().setScreen(Screen::settings);
        QCOMPARE(placeOf(window.screenWidget()), std::optional(ScreenPlace::settings));
        // The settings screen brings its own sidebar. Leaving it, further down, must bring the
        // usual one back.
        QCOMPARE(placeOf(window.sidebarWidget()), std::optional(ScreenPlace::settingsSidebar));
        rig->navigation().setScreen(Screen::product);
        QCOMPARE(placeOf(window.screenWidget()), std::optional(ScreenPlace::product));
        QCOMPARE(window.sidebarWidget(), window.sidebar());
    }

    void pendingPlacesSayWhatTheyAre()
    {
        PendingPlace place(ScreenPlace::review);
        QStringList texts;
        for (QLabel* label : place.findChildren<QLabel*>())
            texts.append(label->text());
        // The labels are compared as a full list, so an extra label, a missing one or a changed
        // order fails as well as a changed word.
        QCOMPARE(texts, (QStringList{ "Review", "This part of Corvane is not in this build yet." }));
        QVERIFY(place.findChildren<QAbstractButton*>().isEmpty());
    }

    void bannersStackPracticeFirst()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window is shown first because isVisible() is false for any child of a hidden window,
        // which would make these two checks pass without proving anything.
        QVERIFY(!window.testModeBanner()->isVisible());
        QVERIFY(!window.pausedBanner()->isVisible());

        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        rig->posting().setPaused(true);
        QVERIFY(window.testModeBanner()->isVisible());
        QVERIFY(window.pausedBanner()->isVisible());
        // Positions are mapped to the window because y() alone is relative to each widget's own
        // parent, and those may differ.
        const auto top = [&window](QWidget* widget) { return widget->mapTo(&window, QPoint()).y(); };
        // Newly shown banners get their places when the layout runs, which may be after the model
        // change returns, so the first comparison is retried. The next one can then be made at
        // once.
        QTRY_VERIFY(top(window.testModeBanner()) < top(window.pausedBanner()));
        QVERIFY(top(window.pausedBanner()) < top(window.screenWidget()));
        const QStringList practice = [&] {
            QStringList texts;
            for (QLabel* label : window.testModeBanner()->findChildren<QLabel*>())
                texts.append(label->text());
            return texts;
        }();
        QCOMPARE(practice,
            QStringList{ "Practice mode: replies go to practice pages on this computer, never to the real sites." });

        QTest::mouseClick(window.pausedBanner()->resumeButton(), Qt::LeftButton);
        // The click asks for posting to resume, and the fake records that as one call with false.
        QCOMPARE(rig.posting->pauses, QList<bool>{ false });
        // The banner follows the model's flag, not the click, so the test clears the flag itself
        // before it expects the banner to go.
        rig->posting().setPaused(false);
        QVERIFY(!window.pausedBanner()->isVisible());
    }

    void aFileNotSavedIsShownUntilRead()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.storeBanner()->isVisible());

        const QString approvals = QDir(rig->supportDir()).filePath(QStringLiteral("approvals.json"));
        // The hook gives an error number for a path, or 0 to let the write through. Only the
        // approvals file fails, with the disk-full error, so other files written meanwhile cannot
        // raise the banner.
        setFileWriteFault([&](const QString& path) { return path == approvals ? ENOSPC : 0; });
        // Revoking an id that was never approved is enough here: it still leads to a write of the
        // file, and so to the failure.
        rig->approvals().revoke(QStringLiteral("nobody"));
        // The hook is removed before any check. A failed check returns from the test at once and
        // would leave behind a global hook that refers to a local variable.
        setFileWriteFault(nullptr);
        QVERIFY(window.storeBanner()->isVisible());
        QVERIFY2(window.storeBanner()->textLabel()->text().startsWith(
                     u"The disk is full, so Corvane couldn't save your approvals."),
            qPrintable(window.storeBanner()->textLabel()->text()));
        QTest::mouseClick(window.storeBanner()->dismissButton(), Qt::LeftButton);
        QVERIFY(!window.storeBanner()->isVisible());
    }

    // A command the user is asked to run by hand stays at the top of whatever the window shows,
    // whole and selectable, until they close it: on the sign-in screen, where the Claude card can
    // ask for it, as in the signed-in window.
    void aCommandToRunStaysUntilClosed()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        // The minimum width of 1000 wins over 900, so the window is as narrow as it can be, which
        // is the hardest case for showing a long command whole.
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CommandBanner* banner = window.commandBanner();
        QVERIFY(!banner->isVisible());
        // The path is long and has no spaces, so it tests that the label makes room for all of it
        // and cuts nothing off.
        const QString command
            = QStringLiteral("'/home/someone-with-a-long-name/.local/share/Corvane-Profile-Work/scripts/Corvane-Set-up-"
                             "Claude.sh'");
        rig->posting().setHandCommand(HandCommand{ QStringLiteral("Open a terminal, run this command:"), command });
        const auto top = [&window](QWidget* widget) { return widget->mapTo(&window, QPoint()).y(); };
        // heightForWidth() is the height the text needs at the label's present width. A label
        // lower than that would hide its last lines.
        const auto whole = [](QLabel* label) { return label->height() >= label->heightForWidth(label->width()); };
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(banner->commandLabel()->text(), command);
        QVERIFY(banner->commandLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        // The width is settled by the layout first and the height follows from it, so this may
        // take another pass of the event loop.
        QTRY_VERIFY(whole(banner->commandLabel()));
        QVERIFY(top(banner) < top(window.rootWidget()));

        // Signing in swaps the whole content below the banner. The banner has to survive that and
        // still stand above the new screen.
        rig.signIn();
        ShellRig::settleViews();
        QTRY_VERIFY(banner->isVisible());
        QTRY_VERIFY(top(banner) < top(window.screenWidget()));
        QVERIFY(whole(banner->commandLabel()));
        // Cleared first so that text left by something else cannot make the copy check pass.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(banner->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), command);
        QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
        QVERIFY(!banner->isVisible());
        // Closing removes the command from the model too, so the banner does not come back when
        // the window next updates.
        QCOMPARE(rig->posting().handCommand(), std::nullopt);
    }

    void screenListBadgeAndChoice()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        ScreenList* list = window.sidebar()->screens();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Review"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Sent"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("Product"));
        // a, b and c wait for review; the sent and the skipped lead do not.
        QCOMPARE(list->reviewBadge(), 3);
        // Of the three leads waiting, only c belongs to p2, so the badge falls from 3 to 1. The
        // badge is read after the views have settled because it need not change within the setter
        // call.
        rig->review().setProductFilter(QStringLiteral("p2"));
        ShellRig::settleViews();
        QCOMPARE(list->reviewBadge(), 1);
        // A lead skipped locally stops counting at once, before the service knows of it: with the
        // filter on p2 and c skipped, 1 becomes 0.
        rig->review().setLocalSkips({ QStringLiteral("c") });
        ShellRig::settleViews();
        QCOMPARE(list->reviewBadge(), 0);

        // Choosing the row already shown still leaves the approved-replies view.
        rig->review().setPeekApproved(true);
        // Rows are looked up by screen, so the test does not depend on the order of the list apart
        // from the three checks above.
        list->choose(list->rowOf(Screen::review));
        QCOMPARE(rig->navigation().screen(), Screen::review);
        QVERIFY(!rig->review().peekApproved());
        list->choose(list->rowOf(Screen::sent));
        QCOMPARE(rig->navigation().screen(), Screen::sent);
        // The row is checked as well as the model, so the list and the screen cannot drift apart.
        QCOMPARE(list->currentRow(), list->rowOf(Screen::sent));
        // The menus and the tray change the screen too; the list follows.
        rig->navigation().setScreen(Screen::product);
        QCOMPARE(list->currentRow(), list->rowOf(Screen::product));
    }

    void productSwitcherEntries()
    {
        ShellRig rig;
        // This product has no leads, so its entry must show the bare name and not a count of zero.
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p3"), QStringLiteral("Quiet one")));
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        ProductSwitcher* switcher = window.sidebar()->switcher();
        QCOMPARE(switcher->currentName(), QStringLiteral("All products"));
        QCOMPARE(switcher->accessibleName(), QStringLiteral("Product: All products"));
        // The entries are made by rebuild(). The test calls it itself because it never opens the
        // menu.
        switcher->rebuild();
        // The count for all products is the sum of the others: 2 for Tiny CRM and 1 for Inbox Zero
        // give 3.
        QCOMPARE(menuTexts(switcher->entries()),
            (QStringList{ "All products  (3 to review)", "Tiny CRM  (2 to review)", "Inbox Zero  (1 to review)",
                "Quiet one", "---", "Add a Product…" }));
        QVERIFY(entry(switcher->entries(), QStringLiteral("All products"))->isChecked());

        // A focused lead is set beforehand so that its clearing can be seen. Lead a is not in
        // Inbox Zero, and keeping it would leave the focus on something the new filter hides.
        rig->review().setFocusLeadID(QStringLiteral("a"));
        entry(switcher->entries(), QStringLiteral("Inbox Zero"))->trigger();
        QCOMPARE(rig->review().productFilter(), std::optional<QString>(QStringLiteral("p2")));
        QCOMPARE(rig->review().focusLeadID(), std::nullopt);
        QCOMPARE(switcher->currentName(), QStringLiteral("Inbox Zero"));

        // The entry already chosen still clears the focused lead.
        switcher->rebuild();
        rig->review().setFocusLeadID(QStringLiteral("c"));
        entry(switcher->entries(), QStringLiteral("Inbox Zero"))->trigger();
        QCOMPARE(rig->review().focusLeadID(), std::nullopt);

        entry(switcher->entries(), QStringLiteral("All products"))->trigger();
        // All products is stored as no filter at all, not as a special id.
        QCOMPARE(rig->review().productFilter(), std::nullopt);

        // A filter naming a product that is gone reads as all products.
        rig->review().setProductFilter(QStringLiteral("gone"));
        QCOMPARE(switcher->currentName(), QStringLiteral("All products"));

        // An error from an earlier attempt is put in place first, so that opening the sheet can be
        // seen to clear it.
        rig->finding().setAddProductError(QStringLiteral("That link didn't load."));
        entry(switcher->entries(), QStringLiteral("Add a Product"))->trigger();
        QCOMPARE(rig->finding().addProductError(), std::nullopt);
        QVERIFY(rig->finding().showAddProduct());
    }

    // Names and texts from the service show as written: an "&" is not a shortcut mark, and
    // nothing in a tool tip is taken as markup.
    void serverTextStaysPlain()
    {
        ShellRig rig;
        const QString name = QStringLiteral("Tom & Jerry <i>Co</i>");
        rig.account->addProduct(FakeAccount::product(QStringLiteral("p3"), name));
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        ProductSwitcher* switcher = window.sidebar()->switcher();
        switcher->rebuild();
        // The search text stops before the ampersand because the entry holds that character
        // escaped, as "&&", and a longer prefix would not match.
        QAction* product = entry(switcher->entries(), QStringLiteral("Tom "));
        QVERIFY(product);
        // iconText() is the entry's text with shortcut marks taken out: "&&" gives back "&", while
        // a single one would be lost. It therefore equals the name only if the ampersand was
        // escaped.
        QCOMPARE(product->iconText(), name);

        const QString email = QStringLiteral("<b>sam</b>@example.com");
        rig->account().setEmail(email);
        const QString status = QStringLiteral("Posting on · <font color=red>Claude</font>");
        rig.posting->status = PostingStatus{ status, true };
        rig->posting().setPaused(true);
        ShellRig::settleViews();
        SidebarFooter* footer = window.sidebar()->footer();
        QCOMPARE(footer->statusRow()->text(), status);
        QCOMPARE(shownToolTip(footer->statusRow()->toolTip()), status);
        // The label is found by its raw text, which text() returns unchanged, tags included. If
        // the row altered the address, nothing would match and the check below would fail.
        QLabel* emailLabel = nullptr;
        for (QLabel* label : footer->accountRow()->findChildren<QLabel*>())
            if (label->text() == email)
                emailLabel = label;
        QVERIFY(emailLabel);
        QCOMPARE(shownToolTip(emailLabel->toolTip()), email);
    }

    void switcherWithoutProducts()
    {
        ShellRig rig;
        rig.account->products.clear();
        rig.account->leads.clear();
        MainWindow& window = rig.makeShell().window();
        rig.storeKey();
        rig->account().setApiKey(QStringLiteral("key-1"));
        ShellRig::settleViews();
        window.sidebar()->switcher()->rebuild();
        // With no products there is no count and no group of names, so only one separator remains
        // and the way to add a product stays within reach.
        QCOMPARE(menuTexts(window.sidebar()->switcher()->entries()),
            (QStringList{ "All products", "---", "Add a Product…" }));
    }

    void footerRows()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        window.show();
        SidebarFooter* footer = window.sidebar()->footer();
        // Three rows appear only when there is something to say. They are checked on a shown
        // window, since in a hidden one they would count as invisible anyway.
        QVERIFY(!footer->updateRow()->isVisible());
        QVERIFY(!footer->pausedRow()->isVisible());
        QVERIFY(!footer->tutorialRow()->isVisible());
        QCOMPARE(footer->statusRow()->text(), QStringLiteral("Posting on · Claude"));
        QVERIFY(footer->statusRow()->ok());

        rig->notices().setUpdateAvailable(QStringLiteral("1.5"));
        rig->posting().setPaused(true);
        // The status text and its good or bad mark travel together; false here is what turns the
        // dot to the bad colour below.
        rig.posting->status = PostingStatus{ QStringLiteral("Posting paused"), false };
        rig->navigation().setTutorialAvailable(true);
        ShellRig::settleViews();
        QVERIFY(footer->updateRow()->isVisible());
        QCOMPARE(footer->updateRow()->text(), QStringLiteral("Update to 1.5"));
        QVERIFY(footer->updateRow()->isEnabled());
        QVERIFY(footer->pausedRow()->isVisible());
        QCOMPARE(footer->pausedRow()->text(), QStringLiteral("Posting paused · Resume"));
        QCOMPARE(footer->statusRow()->text(), QStringLiteral("Posting paused"));
        QCOMPARE(footer->statusRow()->dotColor(), Brand::bad());
        QVERIFY(footer->tutorialRow()->isVisible());

        rig->notices().setUpdating(true);
        ShellRig::settleViews();
        QCOMPARE(footer->updateRow()->text(), QStringLiteral("Updating…"));
        // While the update runs the row stays visible with new wording but cannot be pressed, so a
        // second update cannot be started from it.
        QVERIFY(!footer->updateRow()->isEnabled());

        QTest::mouseClick(footer->pausedRow(), Qt::LeftButton);
        QCOMPARE(rig.posting->pauses, QList<bool>{ false });
        QTest::mouseClick(footer->statusRow(), Qt::LeftButton);
        QCOMPARE(rig->navigation().screen(), Screen::settings);
        // The status row has just led to settings, which has a sidebar of its own. Going back
        // restores the footer's sidebar and lets the last click prove that the settings row
        // changes the screen itself.
        rig->navigation().setScreen(Screen::review);
        QTest::mouseClick(footer->tutorialRow(), Qt::LeftButton);
        QVERIFY(rig->navigation().showTutorialDock());
        QTest::mouseClick(footer->settingsRow(), Qt::LeftButton);
        QCOMPARE(rig->navigation().screen(), Screen::settings);
    }

    void accountRow()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        AccountRow* account = window.sidebar()->footer()->accountRow();
        QCOMPARE(account->avatarLetter(), QStringLiteral("S"));
        QCOMPARE(account->emailText(), QStringLiteral("sam@example.com"));
        QCOMPARE(account->creditsButton()->text(), QStringLiteral("40 credits"));
        QCOMPARE(account->creditsButton()->toolTip(), QStringLiteral("Buy credits"));
        QCOMPARE(account->claudeButton()->toolTip(), QStringLiteral("Ask Claude  Ctrl+K"));
        QVERIFY(!account->showsUnreadDot());

        // Whole in the sidebar as the window opens: on two lines, broken before its "@", where one
        // is too narrow for it; shortened in the middle only where a part alone does not fit.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Fonts differ between machines, so the address may take one line or two. Joining the
        // lines with nothing between them accepts both but fails if any character was dropped.
        QTRY_COMPARE(account->emailLines().join(QString()), QStringLiteral("sam@example.com"));
        rig->account().setEmail(QStringLiteral("me@x.io"));
        QTRY_COMPARE(account->emailLines(), QStringList{ QStringLiteral("me@x.io") });
        rig->account().setEmail(QStringLiteral("someone.with.a.very.long.name@an-even-longer-company-name.example"));
        // Too long even when split: the part before the "@" and the part from it on each get a
        // line, and each is shortened in its own middle.
        QTRY_COMPARE(account->emailLines().size(), 2);
        // Both ends of the first part survive the cut: it still begins with "some" and ends with
        // "name". The joined lines are printed on failure because the exact cut depends on the
        // font.
        QVERIFY2(account->emailLines().first().startsWith(QStringLiteral("some"))
                && account->emailLines().first().endsWith(QStringLiteral("name")),
            qPrintable(account->emailLines().join(u'|')));
        QVERIFY(account->emailLines().last().startsWith(u'@'));
        QVERIFY2(account->emailLines().last().endsWith(QStringLiteral("ample")),
            qPrintable(account->emailLines().join(u'|')));

        // No address at all is allowed. The avatar needs a letter to show and falls back to "?",
        // while the text is empty.
        rig->account().setEmail(std::nullopt);
        QCOMPARE(account->avatarLetter(), QStringLiteral("?"));
        QCOMPARE(account->emailText(), QString());

        // In practice mode without an override, the pricing page is the staging service's.
        rig->updatePrefs([](Prefs& prefs) { prefs.testMode = true; });
        account->creditsButton()->click();
        QCOMPARE(rig.desktop->opened.size(), 1);
        QCOMPARE(rig.desktop->opened.last().fragment(), QStringLiteral("pricing"));
        // The fragment is compared on its own above and removed here, so what is left must be
        // exactly the staging address.
        QCOMPARE(rig.desktop->opened.last().adjusted(QUrl::RemoveFragment), rig.services.servers.staging);
    }

    void creditsTitles_data()
    {
        // The credits are optional because an unknown balance is a case of its own, apart from a
        // balance of zero.
        QTest::addColumn<std::optional<double>>("credits");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << std::optional<double>() << "Credits";
        // The fraction is cut, not rounded: 120.9 reads as 120, so the title never promises a
        // credit that is not fully there.
        QTest::newRow("fraction dropped") << std::optional(120.9) << "120 credits";
        QTest::newRow("zero") << std::optional(0.0) << "0 credits";
        // This row and the two after it hold values that fit no 64-bit integer. Converting them
        // would be undefined behaviour in C++, so they read like an unknown balance. The largest
        // such integer is about 9.2e18, far below 1e300.
        QTest::newRow("not a number") << std::optional(std::nan("")) << "Credits";
        QTest::newRow("infinite") << std::optional(HUGE_VAL) << "Credits";
        QTest::newRow("beyond 64 bits") << std::optional(1e300) << "Credits";
    }

    void creditsTitles()
    {
        QFETCH(std::optional<double>, credits);
        QFETCH(QString, title);
        // The title comes from a static function of the number alone, so no window or rig is
        // needed.
        QCOMPARE(AccountRow::creditsTitle(credits), title);
    }

    void askClaudeKeyOnlyWithTheSidebar()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The panel is not built until it is first asked for, so the pointer is null here. Later
        // closing only hides it, and the pointer stays valid.
        QVERIFY(!window.claudePanel());
        // A button's key presses it visibly, so the click lands a moment later.
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(rig->navigation().showClaudePanel());
        QVERIFY(window.claudePanel()->isVisible());
        QCOMPARE(window.claudePanel()->width(), 300);
        QCOMPARE(placeOf(window.claudePanel()), std::optional(ScreenPlace::claudePanel));
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(!rig->navigation().showClaudePanel());
        QTRY_VERIFY(!window.claudePanel()->isVisible());

        // Settings replaces the sidebar that holds the Ask Claude button, and the key belongs to
        // that button, so it must do nothing here.
        rig->navigation().setScreen(Screen::settings);
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
        // Something that should not happen cannot be waited for with a retry. The pause is longer
        // than the moment a button stays pressed by its key, so a late click would show up in the
        // check.
        QTest::qWait(300);
        QVERIFY(!rig->navigation().showClaudePanel());
    }

    // The Claude panel comes in from the trailing edge at its full width, pushing the screen
    // aside as it comes, and leaves the same way; with less motion asked for it is just there.
    void theClaudePanelSlidesInFromTheTrailingEdge()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        rig->navigation().setShowClaudePanel(true);
        QWidget& panel = *window.claudePanel();
        QVariantAnimation& motion = window.claudePanelMotion();
        QCOMPARE(motion.state(), QAbstractAnimation::Running);
        // Paused so that the clock does not move it on; the test then sets each moment by hand and
        // gets the same positions on a fast or a slow machine.
        motion.pause();
        const auto leftEdge = [&] { return panel.mapTo(&window, QPoint(0, 0)).x(); };
        // The trailing edge of the detail column, where the panel comes from.
        QWidget& detail = *window.findChild<QWidget*>(QStringLiteral("detail"));
        const int windowRight = detail.mapTo(&window, QPoint(detail.width(), 0)).x();
        motion.setCurrentTime(0);
        QVERIFY(panel.isVisible());
        // At time zero the panel already counts as visible but lies wholly past the edge, so it
        // can slide in without a jump.
        QVERIFY(leftEdge() >= windowRight);
        // A quarter of the way is clearly between the two ends whatever the easing curve is, as
        // long as it has moved but not arrived.
        motion.setCurrentTime(motion.duration() / 4);
        const int early = leftEdge();
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.width(), 300);
        // With the edge at 1280, for example, the left side must lie strictly between 980 and
        // 1280: partly in, at its full width of 300 and not squeezed.
        QVERIFY2(early < windowRight && early > windowRight - 300, qPrintable(QString::number(early)));
        motion.setCurrentTime(motion.duration());
        QCOMPARE(window.claudePanelArrival(), 1.0);
        QCOMPARE(leftEdge(), windowRight - 300);
        QCOMPARE(panel.mapTo(&window, QPoint(panel.width(), 0)).x(), windowRight);

        // Out again: still seen on its way, hidden once gone.
        rig->navigation().setShowClaudePanel(false);
        // Hiding starts a new run instead of taking the panel away at once, so it has to be paused
        // again.
        QCOMPARE(motion.state(), QAbstractAnimation::Running);
        motion.pause();
        motion.setCurrentTime(motion.duration() / 4);
        QVERIFY(panel.isVisible());
        QVERIFY(leftEdge() > windowRight - 300 && leftEdge() < windowRight);
        // Time runs forward on the way out too, so the end of the duration now means gone, and
        // only then is the panel hidden.
        motion.setCurrentTime(motion.duration());
        QVERIFY(!panel.isVisible());

        // The setting is changed while the panel is closed and takes effect at the next opening:
        // no run is started and the panel is at its final place as soon as the flag is set.
        rig.settings->setValue(QStringLiteral("CVReduceMotion"), true);
        rig->navigation().setShowClaudePanel(true);
        QCOMPARE(motion.state(), QAbstractAnimation::Stopped);
        QVERIFY(panel.isVisible());
        QCOMPARE(leftEdge(), windowRight - 300);
    }

    void tutorialDockNeedsTheVideo()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        // The wish to show the dock is kept even though there is no video yet. It takes effect
        // when the video becomes available, without being asked for again.
        rig->navigation().setShowTutorialDock(true);
        QVERIFY(!window.tutorialDock());
        rig->navigation().setTutorialAvailable(true);
        QVERIFY(window.tutorialDock());
        // The window is never shown in this test, so isVisible() would be false throughout.
        // isVisibleTo() asks whether the dock would show if the window did.
        QVERIFY(window.tutorialDock()->isVisibleTo(&window));
        rig->navigation().setShowTutorialDock(false);
        QVERIFY(!window.tutorialDock()->isVisibleTo(&window));
    }

    void toastShowsAndClears()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        window.show();
        // Made with the first toast, which it shows at once, in its place.
        QVERIFY(!window.toast());

        rig->say(QStringLiteral("Saved."));
        // The same view is used for every later message, so the pointer taken here stays good for
        // the rest of the test.
        ToastView* toast = window.toast();
        QVERIFY(toast);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->text(), QStringLiteral("Saved."));
        QVERIFY(!toast->isError());
        QVERIFY(!toast->undoButton()->isVisibleTo(toast));
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the 1 added before comparing with the gap.
        QTRY_COMPARE(toast->geometry().bottom() + 1, window.centralWidget()->height() - ToastView::bottomGap);
        // One pixel of difference is allowed because halving an odd width rounds.
        QVERIFY(qAbs(toast->geometry().center().x() - window.centralWidget()->width() / 2) <= 1);

        rig->say(QStringLiteral("Couldn't save: the server is down."), true);
        QCOMPARE(toast->text(), QStringLiteral("Couldn't save: the server is down."));
        QVERIFY(toast->isError());

        // A click on the text clears it and undoes nothing.
        rig->say(QStringLiteral("Approved."), false, true);
        // The point is near the left end at half the height, over the text and away from the undo
        // button.
        QTest::mouseClick(toast, Qt::LeftButton, {}, QPoint(30, toast->height() / 2));
        // The model forgets the toast as soon as it is clicked, while the view may take a moment
        // to leave, so only the view is waited for.
        QCOMPARE(rig->notices().toast(), std::nullopt);
        QTRY_VERIFY(!toast->isVisible());
        QCOMPARE(rig->reviewController().undoStack().size(), 0);
    }

    void toastCutsLongTextToTwoLines()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        window.show();
        // The phrase is 14 characters, repeated 40 times: 560 characters, far more than two lines
        // of the widest toast can hold.
        const QString longText = QStringLiteral("Reply copied. ").repeated(40);
        rig->say(longText);
        ToastView* toast = window.toast();
        QCOMPARE(toast->lines().size(), 2);
        // The ellipsis at the end of the second line tells the reader that the text goes on.
        QVERIFY(toast->lines().last().endsWith(QStringLiteral("…")));
        QVERIFY(toast->width() <= ToastView::maxWidth);
    }

    void toastUndoRunsTheUndo()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        window.show();
        // Copied before the approval, which changes the lead held by the model. The query gives an
        // optional, so this relies on the fake account having a lead a.
        Lead lead = *rig->reviewQuery().lead(QStringLiteral("a"));
        // Awaited so that the undo entry and its toast are both in place before the button is
        // looked for.
        await(rig->reviewController().approve(lead, QStringLiteral("app")));
        ToastView* toast = window.toast();
        QVERIFY(toast->undoButton()->isVisibleTo(toast));
        QTest::mouseClick(toast->undoButton(), Qt::LeftButton);
        // The undo put the lead back and says so in a new toast.
        QCOMPARE(rig->reviewController().undoStack().size(), 0);
        QVERIFY(rig->notices().toast()->startsWith(QStringLiteral("Undone: ")));
        QCOMPARE(toast->text(), *rig->notices().toast());
    }

    // The review list answers the arrow keys as soon as the window opens, and again when the screen
    // comes back: nothing has to be clicked first, and the sidebar never takes them.
    void arrowsMoveThroughTheReviewListFromTheStart()
    {
        // The window opens on the list still loading, and the leads arrive after.
        ShellRig rig;
        // The key is there before the window is made, so the window opens on the main content;
        // signIn() then brings in the leads.
        rig.storeKey();
        MainWindow& window = rig.makeShell(Screens::built()).window();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        rig.signIn();
        // Sends the key to whatever has the focus, as a keyboard would, and not to the list by
        // name. If the sidebar held the focus, the screen would change and the checks below would
        // fail. A failed check inside the lambda leaves only the lambda, though the test is still
        // marked as failed.
        const auto press = [](Qt::Key key) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, key);
            ShellRig::settleViews();
        };
        const QList<Lead> list = rig->reviewQuery().reviewList();
        // At least two leads are needed, or there would be no second one for the down key to
        // reach.
        QVERIFY(list.size() >= 2);
        press(Qt::Key_Down);
        QCOMPARE(rig->navigation().screen(), Screen::review);
        // One press leads to index 1, which shows that the first lead was already the starting
        // point.
        QCOMPARE(rig->review().focusLeadID(), list.at(1).id);
        press(Qt::Key_Up);
        QCOMPARE(rig->review().focusLeadID(), list.at(0).id);

        // Going to another screen and back moves the focus away, so the list has to take it again
        // without help.
        rig->navigation().setScreen(Screen::sent);
        ShellRig::settleViews();
        rig->navigation().setScreen(Screen::review);
        ShellRig::settleViews();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        press(Qt::Key_Down);
        QCOMPARE(rig->navigation().screen(), Screen::review);
        QCOMPARE(rig->review().focusLeadID(), list.at(1).id);
    }

    void sheetsFollowTheirFlags()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        window.show();
        SheetHost* sheets = window.sheets();
        rig->finding().setShowFind(true);
        QDialog* find = sheets->dialog(ScreenPlace::findSheet);
        QVERIFY(find);
        QVERIFY(find->isVisible());
        // Window-modal blocks input only to the window the sheet belongs to, not to the
        // application's other windows.
        QCOMPARE(find->windowModality(), Qt::WindowModal);
        QCOMPARE(find->windowTitle(), QStringLiteral("Find new people"));
        // Rejecting is what the Escape key or closing the dialog does. The flag in the model must
        // follow, or the sheet could not be opened again by setting it.
        find->reject();
        QVERIFY(!rig->finding().showFind());
        QVERIFY(!sheets->dialog(ScreenPlace::findSheet));

        // Taken down by the model: the dialog goes and the flag stays as the model set it.
        rig->navigation().setShowKeys(true);
        // A guarded pointer, because the host may delete the dialog while the test still holds it;
        // a plain one would then dangle.
        QPointer<QDialog> keys = sheets->dialog(ScreenPlace::keysSheet);
        QVERIFY(keys);
        rig->navigation().setShowKeys(false);
        QVERIFY(!sheets->dialog(ScreenPlace::keysSheet));
        QVERIFY(!rig->navigation().showKeys());
    }

    void founderSheetGoesOnToTheNextMessage()
    {
        ShellRig rig;
        // Two messages in a set order, so that closing the first has a next one to go on to.
        rig.account->messages = { QJsonObject{ { "id", "m1" }, { "body", "Hello from me." } },
            QJsonObject{ { "id", "m2" }, { "body", "One more thing." } } };
        MainWindow& window = rig.makeShell().window();
        rig.signIn();
        window.show();
        await(rig->founderController().checkFounderMessages(true));
        QCOMPARE(rig->notices().founderMessage()->id, QStringLiteral("m1"));
        QDialog* first = window.sheets()->dialog(ScreenPlace::founderMessageSheet);
        QVERIFY(first);
        // Closing the sheet counts as having read the message. The next one takes its place within
        // the same call, so no waiting is needed before the checks.
        first->reject();
        QCOMPARE(rig->notices().founderMessage()->id, QStringLiteral("m2"));
        QVERIFY(window.sheets()->dialog(ScreenPlace::founderMessageSheet));
    }

    void sheetsWaitForTheMainWindow()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        // The flag is set while the sign-in screens are up. It is held back, not dropped, and the
        // sheet opens once the main window shows.
        rig->finding().setShowAddProduct(true);
        QVERIFY(!window.sheets()->dialog(ScreenPlace::addProductSheet));
        rig.signIn();
        QVERIFY(window.sheets()->dialog(ScreenPlace::addProductSheet));
    }

    void activationChecksMessagesThenClaude()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell().window();
        // Emits the application's own signal by name, since a test cannot count on the desktop to
        // activate it. The direct connection makes the emission happen before invokeMethod()
        // returns.
        const auto activate = [] {
            QMetaObject::invokeMethod(qApp, "applicationStateChanged", Qt::DirectConnection,
                Q_ARG(Qt::ApplicationState, Qt::ApplicationActive));
        };
        // Nothing while the sign-in screens are up.
        activate();
        QVERIFY(!rig.posting->calls.contains(QStringLiteral("recheckClaudeSignIn")));

        rig.signIn();
        QCOMPARE(window.root(), MainWindow::Root::main);
        // Signing in makes requests of its own. They are cleared so that the count of 1 below
        // belongs to this activation alone.
        rig.web->clearRequests();
        activate();
        // This step comes after a request has been answered, so it is waited for. Once it has
        // happened, the message request must already be among the recorded ones.
        QTRY_VERIFY(rig.posting->calls.contains(QStringLiteral("recheckClaudeSignIn")));
        QCOMPARE(rig.requests("GET", QStringLiteral("api/messages")).size(), 1);
    }
};

// Makes a QApplication, which widgets need, and runs the private slots in the order they are
// declared. The include after it brings in the generated code for a Q_OBJECT class that is defined
// in a source file instead of a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
