/*
 * Holds the table that turns a ScreenPlace into a widget, which keeps the main window free of the
 * screens' own classes and constructor arguments. built fills the table with makers, and nothing
 * is constructed until make looks one up and calls it with the model and a parent. Where a maker
 * is absent, or its screen lacks something it needs, a PendingPlace with a title and a short line
 * stands in, so a caller gets a widget either way.
 */
#include "Views/Shell/Screens.h"

#include "Model/AppModel.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Platform/TutorialPlayer.h"
#include "Views/Claude/ClaudePanel.h"
#include "Views/Founder/FounderMessageSheet.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Product/ProductView.h"
#include "Views/ReviewScreen/KeysSheet.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/Sent/SentView.h"
#include "Views/Settings/SettingsPage.h"
#include "Views/Settings/SettingsSidebar.h"
#include "Views/Sheets/AddProductSheet.h"
#include "Views/Sheets/BrowserQuestionSheet.h"
#include "Views/Sheets/FindSheet.h"
#include "Views/Sheets/PostingTermsSheet.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Tone.h"
#include "Views/Tutorial/TutorialDock.h"
#include "Views/Tutorial/TutorialSheet.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

namespace {

QWidget* makeFounderMessageSheet(AppModel& model, QWidget* parent)
{
    // Read when the sheet is made, not when the table is built, so it is the message of that
    // moment.
    const std::optional<FounderMessage> message = model.notices().founderMessage();
    // The sheet takes a message and not an optional, so an unset one must be caught before the
    // dereference below.
    if (!message)
        return new PendingPlace(ScreenPlace::founderMessageSheet, parent);
    return new FounderMessageSheet(model.services(), model.founderController(), *message, parent);
}

// The tutorial's screens play the one player the entry made; without it they are not in this build.
TutorialPlayer* tutorialPlayer(AppModel& model)
{
    // Gives null both when there is no tutorial service and when it is of another type, so callers
    // need one check. The pointer is borrowed; the services keep ownership.
    return dynamic_cast<TutorialPlayer*>(model.services().tutorial.get());
}

QWidget* makeTutorialDock(AppModel& model, QWidget* parent)
{
    // The dock takes the player by reference, so it can be made only once the cast has succeeded.
    if (TutorialPlayer* player = tutorialPlayer(model))
        return new TutorialDock(model.navigation(), model.settingsController(), model.services(),
            model.founderController(), *player, parent);
    return new PendingPlace(ScreenPlace::tutorialDock, parent);
}

QWidget* makeTutorialSheet(AppModel& model, QWidget* parent)
{
    if (TutorialPlayer* player = tutorialPlayer(model))
        return new TutorialSheet(model.settingsController(), model.services(), *player, parent);
    return new PendingPlace(ScreenPlace::tutorialSheet, parent);
}

} // namespace

// The makers capture nothing and get the model as an argument, so the table can be built before a
// model exists and used with any. All sixteen places are set here; a new one needs its own entry
// or make falls back to the placeholder.
Screens Screens::built()
{
    // Each place's screen, handed the states, services and controllers it shows.
    Screens screens;
    screens.set(ScreenPlace::product, [](AppModel& model, QWidget* parent) {
        return new ProductView(
            model.review(), model.notices(), model.services(), model.reviewQuery(), model.findController(), parent);
    });
    screens.set(ScreenPlace::sent, [](AppModel& model, QWidget* parent) {
        return new SentView(
            model.review(), model.posting(), model.preferences(), model.services(), model.reviewQuery(), parent);
    });
    screens.set(ScreenPlace::findSheet, [](AppModel& model, QWidget* parent) {
        return new FindSheet(model.finding(), model.review(), model.services(), model.accountController(),
            model.reviewQuery(), model.findController(), parent);
    });
    screens.set(ScreenPlace::addProductSheet, [](AppModel& model, QWidget* parent) {
        return new AddProductSheet(model.finding(), model.review(), model.services(), model.findController(), parent);
    });
    // A separate class from the add-product sheet above, and it also takes the preferences and the
    // account controller.
    screens.set(ScreenPlace::firstProduct, [](AppModel& model, QWidget* parent) {
        return new AddProductScreen(model.finding(), model.review(), model.preferences(), model.services(),
            model.accountController(), model.findController(), parent);
    });
    screens.set(ScreenPlace::browserQuestionSheet, [](AppModel& model, QWidget* parent) {
        return new BrowserQuestionSheet(
            model.posting(), model.preferences(), model.services(), model.settingsController(), parent);
    });
    screens.set(ScreenPlace::postingTermsSheet, [](AppModel& model, QWidget* parent) {
        return new PostingTermsSheet(model.posting(), model.services(), model.settingsController(), parent);
    });
    screens.set(ScreenPlace::review, [](AppModel& model, QWidget* parent) {
        return new ReviewScreen(model.review(), model.finding(), model.posting(), model.navigation(),
            model.preferences(), model.notices(), model.services(), model.accountController(), model.reviewQuery(),
            model.reviewNavigation(), model.reviewController(), model.findController(), model.settingsController(),
            parent);
    });
    // The key rows are fetched anew each time the sheet is made.
    screens.set(ScreenPlace::keysSheet, [](AppModel& model, QWidget* parent) {
        return new KeysSheet(model.settingsController(), ReviewTexts::keyRows(), parent);
    });
    // The inner braces build one argument out of ten parts matched by position, so their order
    // must follow that type's declaration.
    screens.set(ScreenPlace::settings, [](AppModel& model, QWidget* parent) {
        return new SettingsPage({ model.account(), model.review(), model.posting(), model.notices(),
                                    model.preferences(), model.navigation(), model.services(),
                                    model.accountController(), model.settingsController(), model.startupController() },
            parent);
    });
    screens.set(ScreenPlace::settingsSidebar, [](AppModel& model, QWidget* parent) {
        return new SettingsSidebar(model.navigation(), model.settingsController(), parent);
    });
    screens.set(ScreenPlace::onboarding, [](AppModel& model, QWidget* parent) {
        return new OnboardingView(
            model.account(), model.preferences(), model.notices(), model.services(), model.accountController(), parent);
    });
    // These makers are named functions because they first decide whether the real screen can be
    // made. They share the lambdas' signature and so fit the same table.
    screens.set(ScreenPlace::founderMessageSheet, &makeFounderMessageSheet);
    screens.set(ScreenPlace::tutorialDock, &makeTutorialDock);
    screens.set(ScreenPlace::tutorialSheet, &makeTutorialSheet);
    screens.set(ScreenPlace::claudePanel, [](AppModel& model, QWidget* parent) {
        return new ClaudePanel(model.notices(), model.services(), model.settingsController(), parent);
    });
    return screens;
}

// The enum's value is the index, from 0 for onboarding to 15 for keysSheet, so the enumerators
// must stay consecutive and start at zero. An empty maker tests false and leads to the
// placeholder.
QWidget* Screens::make(ScreenPlace place, AppModel& model, QWidget* parent) const
{
    if (const Make& maker = m_makers[size_t(place)])
        return maker(model, parent);
    return new PendingPlace(place, parent);
}

PendingPlace::PendingPlace(ScreenPlace place, QWidget* parent)
    : QWidget(parent)
    , m_place(place)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(6);
    // This stretch and the one at the end share the spare height equally, which keeps the two
    // labels in the vertical middle.
    layout->addStretch();
    auto* title = new QLabel(ShellTexts::placeTitle(place), this);
    title->setObjectName(QStringLiteral("placeTitle"));
    // The namespace is spelled out because plain font would find QWidget::font, the member that
    // takes no argument.
    title->setFont(corvane::font(TextStyle::title3));
    title->setAlignment(Qt::AlignCenter);
    auto* line = new QLabel(ShellTexts::notInThisBuild(), this);
    line->setFont(corvane::font(TextStyle::callout));
    line->setAlignment(Qt::AlignCenter);
    // Lets the line break in a narrow place such as a sidebar, where it would otherwise demand its
    // full width.
    line->setWordWrap(true);
    tone(line, Brand::Color::muted);
    layout->addWidget(title);
    layout->addWidget(line);
    layout->addStretch();
}

} // namespace corvane
