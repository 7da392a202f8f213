#include "Settings/ClaudeSettings.h"

#include "Model/AppModel.h"
#include "Review/PlainText.h"
#include "Settings/SettingsGroup.h"
#include "Settings/SettingsRow.h"
#include "Settings/SettingsTexts.h"
#include "Settings/SwitchToggle.h"
#include "Theme/Fonts.h"
#include "Theme/RelativeTime.h"

#include <QVBoxLayout>

namespace corvane {

ClaudeSettings::ClaudeSettings(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("claudeSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);

    auto* group = new SettingsGroup(std::nullopt, this);
    m_switch = new SwitchToggle(SettingsTexts::letClaudeHelp());
    group->addRow(new SettingsRow(
        SettingsTexts::letClaudeHelp(), SettingsTexts::letClaudeHelpNote(), std::nullopt, true, m_switch));
    m_open = new QPushButton(SettingsTexts::open());
    m_openRow = new SettingsRow(SettingsTexts::openClaude(), QString(), std::nullopt, false, m_open);
    group->addRow(m_openRow);
    column->addWidget(group);

    m_error = new TextLabel(QString(), corvane::font(TextStyle::callout), Brand::bad, this);
    m_error->setObjectName(QStringLiteral("mcpError"));
    m_error->setMaxLines(0);
    column->addWidget(m_error);

    connect(m_switch, &SwitchToggle::flipped, this, [this](bool on) { m_model.setMcpEnabled(on); });
    // Whether Claude Code opened is not shown here; the Claude panel tells when it is missing.
    connect(m_open, &QPushButton::clicked, this, [this] { m_model.openClaudeCode(std::nullopt); });
    connect(&model.preferences(), &PreferencesState::prefsChanged, this, &ClaudeSettings::follow);
    connect(&model.notices(), &NoticeState::mcpErrorChanged, this, &ClaudeSettings::follow);
    connect(&model.notices(), &NoticeState::lastClaudeCallChanged, this, &ClaudeSettings::follow);
    follow();
}

void ClaudeSettings::follow()
{
    m_switch->setOn(m_model.prefs().mcpEnabled);
    const std::optional<ClaudeCall>& call = m_model.notices().lastClaudeCall();
    m_openRow->setNote(
        call ? SettingsTexts::lastHelped(relative(call->at, *m_model.services().clock)) : SettingsTexts::allSetUp());
    const std::optional<QString>& error = m_model.notices().mcpError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

} // namespace corvane
