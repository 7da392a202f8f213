#pragma once

#include "Views/Shell/ScreenPlace.h"

#include <QString>
#include <optional>

// Every text of the application's shell (menus, tray, sidebar, the places of screens
// still to come), in one place. Where a text names a key, it names the Linux key (Ctrl for the
// command key); those are marked as Linux rewordings.
namespace corvane::ShellTexts {

QString appName(); // "Corvane"

// Application menu
QString appMenu(); // "Corvane"
QString checkForUpdates();
QString updateTo(const QString& version); // "Update to 1.2…"
QString refresh();
QString settings(); // "Settings…"
QString quit();
QString closeWindow();
QString newestVersion(); // "You have the newest Corvane."
QString versionReady(const QString& version); // "Version 1.2 is ready. Choose Update."

// View menu (the sidebar commands)
QString viewMenu();
QString hideSidebar();
QString showSidebar();

// Go menu
QString goMenu();
QString review();
QString sent();
QString product();
QString findNewPeople();
QString addAProduct();

// Posting menu
QString postingMenu();
QString pausePosting();
QString resumePosting();
QString sendAllApproved();

// Help menu
QString helpMenu();
QString watchSetupVideo();
QString termsOfService();

// Tray
QString trayAccessible(bool paused, int count); // "Corvane", "Corvane, paused", "Corvane, 3 to review"
// `finding` names the product people are being found for, while a search runs.
QString trayHeadline(bool paused, bool sending, int ready, const std::optional<QString>& finding);
QString traySubline(int postedThisWeek);
QString traySend(int count); // "Send 3"
// Not texts of the original: the title of the notification that tells why a send from the tray
// started nothing, and that of the one that tells a stopped run while the window is out of sight.
QString notSentTitle();
QString sendingStoppedTitle(); // "Sending stopped"
QString openCorvane();
// Linux rewordings: the keys as Linux writes them.
QString pauseHint(); // "Ctrl+."
QString settingsHint(); // "Ctrl+,"
QString quitHint(); // "Ctrl+Q"
// Linux: without a tray nothing keeps the application in reach once its window closes, so closing
// it quits; during a run the user is asked first.
QString quitDuringRun(); // "Quit while replies are being posted?"
QString quitDuringRunDetail();
QString keepOpen(); // "Keep Open"

// Sidebar
QString updateRow(const QString& version); // "Update to 1.2"
QString updating();
QString pausedResume(); // "Posting paused · Resume"
QString watchTutorial();
QString watchTutorialTip();
QString settingsRow(); // "Settings"
QString credits(); // "Credits"
QString creditsBalance(qint64 balance); // "120 credits"
QString buyCreditsTip();
QString askClaudeTip(); // Linux rewording: "Ask Claude  Ctrl+K"
QString noPostingService();

// Product switcher
QString allProducts();
QString switcherTip();
QString switcherAccessible(const QString& name); // "Product: " + name
QString switcherLine(const QString& name, int count);

// Toast
QString undo();

// The places of screens and sheets that this build does not have yet.
QString placeTitle(ScreenPlace place); // "Review", "Find new people", ...
QString notInThisBuild();
QString closeSheet();

} // namespace corvane::ShellTexts
