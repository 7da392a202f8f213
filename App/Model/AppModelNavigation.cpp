// Navigation and appearance.
#include "Core/Settings.h"
#include "Core/URLAppending.h"
#include "Model/AppModel.h"
#include "Model/Ports/Desktop.h"

namespace corvane {

// Without a tab the current one stays, but the focus is always overwritten, so a call without one
// clears an earlier request's focus.
void AppModel::openSettings(std::optional<SettingsTab> tab, std::optional<QString> focus)
{
    if (tab)
        m_navigation->setSettingsTab(*tab);
    m_navigation->setSettingsFocus(focus);
    if (focus) {
        // Only the key this request set is cleared: a newer request keeps its own.
        delayed(std::chrono::seconds(3), [this, key = *focus] {
            if (m_navigation->settingsFocus() == key)
                m_navigation->setSettingsFocus(std::nullopt);
        });
    }
    // Tab and focus are already set when the screen changes, so the settings screen opens on the
    // right place.
    m_navigation->setScreen(Screen::settings);
    if (m_services.desktop)
        m_services.desktop->bringToFront();
}

void AppModel::applyAppearance()
{
    if (!m_services.desktop)
        return;
    // A stored override wins over the preference. Only the exact text "dark" gives dark; any other
    // value, "Dark" included, gives light.
    if (const std::optional<QString> forced = m_services.settings->string(QStringLiteral("CVAppearance"))) {
        m_services.desktop->setAppearance(*forced == u"dark" ? Appearance::dark : Appearance::light);
        return;
    }
    m_services.desktop->setAppearance(prefs().appearance);
}

} // namespace corvane
