/*
 * Shows the state of the Claude integration and passes the user's wishes on. The switch and the
 * button call the settings controller or the Claude port and change no text themselves. What the
 * page shows is set in follow(), which reads the preferences, the posting state and the notices
 * afresh; four change signals lead there, so it does not matter which of them arrives first.
 */
#include "Views/Settings/ClaudeSettings.h"

#include "Model/AppServices.h"
#include "Model/ModelTexts.h"
#include "Model/NoticeState.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/SettingsController.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/RelativeTime.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QVBoxLayout>

namespace corvane {

ClaudeSettings::ClaudeSettings(PreferencesState& preferences, PostingState& posting, NoticeState& notices,
    const AppServices& services, SettingsController& settingsController, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_posting(posting)
    , m_notices(notices)
    , m_services(services)
    , m_settingsController(settingsController)
{
    setObjectName(QStringLiteral("claudeSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);

    auto* group = new SettingsGroup(std::nullopt, this);
    m_switch = new SwitchToggle(SettingsTexts::letClaudeHelp());
    group->addRow(new SettingsRow(
        SettingsTexts::letClaudeHelp(), SettingsTexts::letClaudeHelpNote(), std::nullopt, true, m_switch));
    // The row's action, drawn as on the Posting page, where Set Up Claude stands too.
    m_open = new PrimaryButton(SettingsTexts::open());
    // The empty note only lasts until follow() runs at the end of the constructor.
    m_openRow = new SettingsRow(SettingsTexts::openClaude(), QString(), std::nullopt, false, m_open);
    group->addRow(m_openRow);
    column->addWidget(group);

    m_error = new TextLabel(QString(), corvane::font(TextStyle::callout), Brand::bad, this);
    m_error->setObjectName(QStringLiteral("mcpError"));
    m_error->setMaxLines(0);
    column->addWidget(m_error);

    connect(m_switch, &SwitchToggle::flipped, this, [this](bool on) { m_settingsController.setMcpEnabled(on); });
    // Without Claude Code the button sets it up, as on the Posting page; with it, a terminal that
    // did not open is said rather than passed over.
    connect(m_open, &QPushButton::clicked, this, [this] {
        // Asked again at the click instead of trusting the button's text, which dates from the
        // last follow(): if Claude Code has been installed since, the click opens it.
        if (!claudeInstalled()) {
            // The port may be null, which claudeInstalled() also reports as not installed; the
            // click then does nothing.
            if (ClaudeAccess* claude = m_services.posting.claude.get())
                claude->setUpClaude();
            return;
        }
        if (!m_settingsController.openClaudeCode(std::nullopt))
            m_notices.say(ModelTexts::claudeCodeNoTerminal(), true, false);
    });
    connect(&posting, &PostingState::claudeInstallingChanged, this, &ClaudeSettings::follow);
    connect(&preferences, &PreferencesState::prefsChanged, this, &ClaudeSettings::follow);
    connect(&notices, &NoticeState::mcpErrorChanged, this, &ClaudeSettings::follow);
    connect(&notices, &NoticeState::lastClaudeCallChanged, this, &ClaudeSettings::follow);
    follow();
}

bool ClaudeSettings::claudeInstalled() const
{
    const ClaudeAccess* claude = m_services.posting.claude.get();
    // No port counts as not installed, so callers need no null check of their own for this
    // question.
    return claude && claude->claudeInstalled();
}

void ClaudeSettings::follow()
{
    m_switch->setOn(m_preferences.prefs().mcpEnabled);
    const std::optional<ClaudeCall>& call = m_notices.lastClaudeCall();
    const bool installed = claudeInstalled();
    const bool installing = m_posting.claudeInstalling();
    m_open->setText(installed ? SettingsTexts::open() : SettingsTexts::setUpClaude());
    // Disabled in one case only, while an installation runs and Claude Code is not there yet, so a
    // second setup cannot be started from here. Once it is installed the button works whatever the
    // installing flag says.
    m_open->setEnabled(installed || !installing);
    // Four notes are possible: installing or missing without Claude Code, and with it the time of
    // the last call or, before any call, that all is set up. The relative time is worked out
    // against the clock at this moment.
    if (!installed)
        m_openRow->setNote(installing ? SettingsTexts::claudeInstalling() : SettingsTexts::claudeMissing());
    else
        m_openRow->setNote(
            call ? SettingsTexts::lastHelped(relative(call->at, *m_services.clock)) : SettingsTexts::allSetUp());
    const std::optional<QString>& error = m_notices.mcpError();
    m_error->setText(error.value_or(QString()));
    // Hidden instead of left empty, so that the line takes no room in the column while there is no
    // error.
    m_error->setVisible(error.has_value());
}

} // namespace corvane
