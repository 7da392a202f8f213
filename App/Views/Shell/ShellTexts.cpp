/*
 * Builds the shell's texts anew on each call, from fixed English literals and the values passed
 * in. Most functions return one literal. Those that take counts or states choose the wording
 * themselves, so the order of their checks decides which state the user reads about. Numbers are
 * written as plain digits, without grouping by locale.
 */
#include "Views/Shell/ShellTexts.h"

#include "Views/ReviewScreen/ReviewTexts.h"

#include <array>

namespace corvane::ShellTexts {

QString appName()
{
    return QStringLiteral("Corvane");
}

// The ampersand marks the letter that opens the menu with Alt. The five menu titles use C, V, G, P
// and H; keep them distinct, or one key would stand for two menus.
QString appMenu()
{
    return QStringLiteral("&Corvane");
}
QString checkForUpdates()
{
    return QStringLiteral("Check for Updates…");
}
// Ends in an ellipsis, unlike updateRow(), which has the same words for the sidebar: "1.2" gives
// "Update to 1.2…" here and "Update to 1.2" there.
QString updateTo(const QString& version)
{
    return QStringLiteral("Update to ") + version + QStringLiteral("…");
}
QString refresh()
{
    return QStringLiteral("Refresh");
}
QString settings()
{
    return QStringLiteral("Settings…");
}
QString quit()
{
    return QStringLiteral("Quit");
}
QString closeWindow()
{
    return QStringLiteral("Close Window");
}
QString newestVersion()
{
    return QStringLiteral("You have the newest Corvane.");
}
QString versionReady(const QString& version)
{
    return QStringLiteral("Version ") + version + QStringLiteral(" is ready. Choose Update.");
}

QString viewMenu()
{
    return QStringLiteral("&View");
}
QString hideSidebar()
{
    return QStringLiteral("Hide Sidebar");
}
QString showSidebar()
{
    return QStringLiteral("Show Sidebar");
}

QString goMenu()
{
    return QStringLiteral("&Go");
}
QString review()
{
    return QStringLiteral("Review");
}
QString sent()
{
    return QStringLiteral("Sent");
}
QString product()
{
    return QStringLiteral("Product");
}
QString findNewPeople()
{
    return QStringLiteral("Find New People…");
}
QString addAProduct()
{
    return QStringLiteral("Add a Product…");
}

QString postingMenu()
{
    return QStringLiteral("&Posting");
}
QString pausePosting()
{
    return QStringLiteral("Pause Posting");
}
QString resumePosting()
{
    return QStringLiteral("Resume Posting");
}
QString sendAllApproved()
{
    return QStringLiteral("Send All Approved");
}

QString helpMenu()
{
    return QStringLiteral("&Help");
}
QString watchSetupVideo()
{
    return QStringLiteral("Watch the Setup Video");
}
QString termsOfService()
{
    return QStringLiteral("Terms of Service");
}

// Paused wins over the count: paused with 3 waiting reads "Corvane, paused". A count below 1
// leaves the bare name, so "0 to review" is not read out.
QString trayAccessible(bool paused, int count)
{
    if (paused)
        return QStringLiteral("Corvane, paused");
    if (count < 1)
        return QStringLiteral("Corvane");
    return QStringLiteral("Corvane, ") + QString::number(count) + QStringLiteral(" to review");
}
// The first state that applies wins: paused, then sending, then the replies that are ready. A
// running search shows only when nothing is ready, so 2 ready replies during a search read "2
// replies to review".
QString trayHeadline(bool paused, bool sending, int ready, const std::optional<QString>& finding)
{
    if (paused)
        return QStringLiteral("Posting is paused");
    if (sending)
        return QStringLiteral("Sending now…");
    // Nothing is caught up while people are still being found: the review screen says the same.
    if (ready < 1 && finding)
        return ReviewTexts::searchingFor(*finding);
    if (ready < 1)
        return QStringLiteral("You're all caught up");
    // Only 1 takes the singular: "1 reply to review", then "2 replies to review".
    return QString::number(ready) + (ready == 1 ? QStringLiteral(" reply") : QStringLiteral(" replies"))
        + QStringLiteral(" to review");
}
// Zero and negative counts share the sentence for an empty week; 4 gives "4 posted this week".
QString traySubline(int postedThisWeek)
{
    if (postedThisWeek < 1)
        return QStringLiteral("Nothing posted this week yet");
    return QString::number(postedThisWeek) + QStringLiteral(" posted this week");
}
// Has no wording of its own for zero: 0 gives "Send 0", so whether to offer sending is for the
// caller to settle.
QString traySend(int count)
{
    return QStringLiteral("Send ") + QString::number(count);
}
QString notSentTitle()
{
    return QStringLiteral("Nothing was sent");
}
QString sendingStoppedTitle()
{
    return QStringLiteral("Sending stopped");
}
QString openCorvane()
{
    return QStringLiteral("Open Corvane");
}
QString pauseHint()
{
    return QStringLiteral("Ctrl+.");
}
QString settingsHint()
{
    return QStringLiteral("Ctrl+,");
}
QString quitHint()
{
    return QStringLiteral("Ctrl+Q");
}
QString quitDuringRun()
{
    return QStringLiteral("Quit while replies are being posted?");
}
// Speaks of a desktop without a tray because the shell asks this question only there; with a tray,
// closing the window does not lead to it.
QString quitDuringRunDetail()
{
    return QStringLiteral("This desktop has no tray to keep Corvane in once its window closes, so closing it quits. "
                          "The run stops and goes on when you next open Corvane; a reply that was being posted waits "
                          "in Needs you, for you to check whether it went up.");
}
// The first answer to quitDuringRun(), index 0; quit() is index 1, the only answer on which the
// shell quits. Swapping the two in the question would turn the choice round.
QString keepOpen()
{
    return QStringLiteral("Keep Open");
}

QString updateRow(const QString& version)
{
    return QStringLiteral("Update to ") + version;
}
QString updating()
{
    return QStringLiteral("Updating…");
}
QString pausedResume()
{
    return QStringLiteral("Posting paused · Resume");
}
QString watchTutorial()
{
    return QStringLiteral("Watch tutorial");
}
QString watchTutorialTip()
{
    return QStringLiteral("Show the Getting started video and lessons");
}
QString settingsRow()
{
    return QStringLiteral("Settings");
}
QString credits()
{
    return QStringLiteral("Credits");
}
// Takes 64 bits, so a large balance is not cut short; 12000 reads "12000 credits".
QString creditsBalance(qint64 balance)
{
    return QString::number(balance) + QStringLiteral(" credits");
}
QString buyCreditsTip()
{
    return QStringLiteral("Buy credits");
}
QString askClaudeTip()
{
    return QStringLiteral("Ask Claude  Ctrl+K");
}
QString noPostingService()
{
    return QStringLiteral("Posting is not part of this build yet");
}

QString allProducts()
{
    return QStringLiteral("All products");
}
QString switcherTip()
{
    return QStringLiteral("Show one product or all of them");
}
QString switcherAccessible(const QString& name)
{
    return QStringLiteral("Product: ") + name;
}
// A product with nothing to review shows its name alone. Otherwise two spaces set the count apart:
// "Lamp" with 3 gives "Lamp  (3 to review)".
QString switcherLine(const QString& name, int count)
{
    if (count < 1)
        return name;
    return name + QStringLiteral("  (") + QString::number(count) + QStringLiteral(" to review)");
}

QString undo()
{
    return QStringLiteral("Undo");
}

// The enum value is the index into the table, so a place added or moved in ScreenPlace needs the
// same change here, or later places get a neighbour's title. SheetHost also uses these titles for
// real sheets that set none themselves.
QString placeTitle(ScreenPlace place)
{
    // In ScreenPlace order.
    static const std::array<const char*, screenPlaceCount> titles{ "Sign in", "Your first product", "Review", "Sent",
        "Product", "Settings", "Settings pages", "Claude", "Tutorial", "Find new people", "Add a product",
        "Which browser posts", "Posting terms", "A message from the founder", "Tutorial", "Keyboard shortcuts" };
    // Too many titles fail to compile, but too few leave null pointers at the end, which become
    // empty titles here.
    return QString::fromUtf8(titles[size_t(place)]);
}
QString notInThisBuild()
{
    return QStringLiteral("This part of Corvane is not in this build yet.");
}
QString closeSheet()
{
    return QStringLiteral("Close");
}

} // namespace corvane::ShellTexts
