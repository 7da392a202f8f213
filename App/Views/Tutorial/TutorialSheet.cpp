/*
 * Builds the large video panel and ties playback to its visibility. Showing it starts the player,
 * marks the tutorial as seen and records an event; hiding it pauses the player. Done and Escape
 * share one handler that pauses and then asks the settings controller to close the tutorial. The
 * player is passed in by reference and must outlive the sheet.
 */
#include "Views/Tutorial/TutorialSheet.h"

#include "Core/Telemetry.h"
#include "Model/AppServices.h"
#include "Model/NavigationState.h"
#include "Model/SettingsController.h"
#include "Platform/TutorialPlayer.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Tutorial/PlayerView.h"
#include "Views/Tutorial/TutorialTexts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace corvane {

namespace {

QFont semibold(TextStyle style)
{
    // The namespace is needed here: the local variable hides the function of the same name even
    // inside its own initialiser.
    QFont font = corvane::font(style);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

TutorialSheet::TutorialSheet(
    SettingsController& settingsController, const AppServices& services, TutorialPlayer& player, QWidget* parent)
    : QWidget(parent)
    , m_settingsController(settingsController)
    , m_services(services)
    , m_player(player)
{
    setObjectName(QStringLiteral("tutorialSheet"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TextLabel(TutorialTexts::howItWorks(), semibold(TextStyle::title3), Tints::text, this));
    titles->addWidget(
        new TextLabel(TutorialTexts::howItWorksLine(), corvane::font(TextStyle::callout), Tints::secondary, this));
    header->addLayout(titles, 1);
    auto* done = new QPushButton(TutorialTexts::done(), this);
    done->setObjectName(QStringLiteral("done"));
    header->addWidget(done);
    column->addLayout(header);
    // Pauses before the close request, so playback stops even if the hide comes later; hideEvent
    // then pauses again.
    const auto finish = [this] {
        m_player.pause();
        m_settingsController.closeTutorial();
    };
    connect(done, &QAbstractButton::clicked, this, finish);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape fires only while the focus is in the sheet or one of its children, leaving the key
    // free elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, finish);

    // The video's own holder, so that it comes back to this place from full screen.
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_video = new PlayerView(player, 10, holder);
    // Gives a 16:9 picture inside the two 20-pixel side margins: 860 - 40 = 820, and 820 * 9 / 16
    // is 461 in whole numbers. Multiplying first matters, as 9 / 16 alone would be 0.
    m_video->setFixedHeight((sheetWidth - 40) * 9 / 16);
    holderLayout->addWidget(m_video);
    column->addWidget(holder);

    auto* tip = new QHBoxLayout;
    tip->setSpacing(6);
    tip->addWidget(new SymbolView(QStringLiteral("person.2"), 15, &Brand::accent, this));
    tip->addWidget(new TextLabel(TutorialTexts::tip(), corvane::font(TextStyle::callout), Tints::secondary, this), 1);
    column->addLayout(tip);
}

void TutorialSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs at every show, not just the first, so each one resumes the video and sends another
    // event.
    m_player.play();
    m_settingsController.markTutorialSeen();
    m_services.telemetry->capture(QStringLiteral("tutorial_opened"));
}

void TutorialSheet::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_player.pause();
}

} // namespace corvane
