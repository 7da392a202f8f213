// Navigation and appearance.
#include "Core/Settings.h"
#include "Core/URLAppending.h"
#include "Model/AppModel.h"
#include "Model/Ports/Desktop.h"

namespace corvane {

namespace {

JSON::Object sectionProperty(ProductSection section)
{
    return JSON::Object{ { QStringLiteral("section"), rawValue(section) } };
}

} // namespace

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
    m_navigation->setScreen(Screen::settings);
    if (m_services.desktop)
        m_services.desktop->bringToFront();
}

std::optional<QUrl> AppModel::productWebURL(const QString& productID, ProductSection section) const
{
    // An id that would change the address's structure is refused rather than followed.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(productID));
    if (segment.isEmpty())
        return std::nullopt;
    return cvAppending(baseURL(), QStringLiteral("#/product/") + segment + u'/' + rawValue(section));
}

void AppModel::openProductSection(const QString& productID, ProductSection section)
{
    track(QStringLiteral("product_section_opened"), sectionProperty(section));
    if (const std::optional<QUrl> page = productWebURL(productID, section); page && m_services.desktop)
        m_services.desktop->openUrl(*page);
}

void AppModel::applyAppearance()
{
    if (!m_services.desktop)
        return;
    if (const std::optional<QString> forced = m_services.settings->string(QStringLiteral("CVAppearance"))) {
        m_services.desktop->setAppearance(*forced == u"dark" ? Appearance::dark : Appearance::light);
        return;
    }
    m_services.desktop->setAppearance(prefs().appearance);
}

} // namespace corvane
