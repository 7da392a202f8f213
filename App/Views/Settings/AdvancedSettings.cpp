/*
 * Builds the Advanced settings page and keeps its controls in step with the stored preferences. A
 * control passes the user's choice to the preferences or a controller; the change signals then
 * bring follow(), which sets the controls from what is in force. The caps and the usage switch
 * write preferences directly, while practice mode goes through the AccountController. Copying the
 * setup line runs as a coroutine and ends in follow() as well.
 */
#include "Views/Settings/AdvancedSettings.h"

#include "Core/DetachedTask.h"
#include "Core/Telemetry.h"
#include "Model/AccountController.h"
#include "Model/AppServices.h"
#include "Model/PreferencesState.h"
#include "Model/SettingsController.h"
#include "Model/StillCurrent.h"
#include "Views/ScreenParts.h"
#include "Views/Settings/DayStepper.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace corvane {

namespace {

// Seconds as whole units of `unit` seconds, cut toward zero; none when no 64-bit count holds them.
std::optional<qint64> wholeUnits(double seconds, double unit)
{
    // 350 seconds in units of 60 give 5.83, cut to 5.
    const double units = std::trunc(seconds / unit);
    // Converting a double that a qint64 cannot hold is undefined, so the range is checked first.
    // The bound lies just under 2 to the 63rd, about 9.22e18; infinity and NaN are turned away
    // too.
    if (!std::isfinite(units) || std::fabs(units) >= 9.2e18)
        return std::nullopt;
    return qint64(units);
}

// Cuts the shortest and the longest gap to whole units separately and names a range only if they
// differ. In minutes, 180 seconds with a jitter of 200 run to 380 and give 3 to 6; 300 with a
// jitter of 30 run to 330, both ends give 5, and the text is "at least". A missing jitter counts
// as zero.
std::optional<QString> apartNote(
    const SiteLimit& limit, double unit, QString (*atRandom)(qint64, qint64), QString (*atLeast)(qint64))
{
    const std::optional<qint64> lo = wholeUnits(limit.spacing, unit);
    const std::optional<qint64> hi = wholeUnits(limit.spacing + limit.jitter.value_or(0), unit);
    if (!lo || !hi)
        return std::nullopt;
    if (*lo < *hi)
        return atRandom(*lo, *hi);
    return atLeast(*lo);
}

} // namespace

std::optional<QString> spacingNote(const SiteLimit& limit)
{
    return apartNote(limit, 60, &SettingsTexts::minutesApartAtRandom, &SettingsTexts::atLeastMinutesApart);
}

std::optional<QString> practiceSpacingNote(const SiteLimit& limit)
{
    return apartNote(limit, 1, &SettingsTexts::secondsApartAtRandom, &SettingsTexts::atLeastSecondsApart);
}

// A site missing from the table of hard limits gets 10.
qint64 AdvancedSettings::maximum(Site site)
{
    return SiteLimit::hardMax().value(site, 10);
}

// Keeps references into the parts, so the states, services and controllers must outlive the page.
// The controls are created without values; follow() at the end fills them in.
AdvancedSettings::AdvancedSettings(const ScreenParts& parts, QWidget* parent)
    : QWidget(parent)
    , m_preferences(parts.preferences)
    , m_services(parts.services)
    , m_accountController(parts.accountController)
    , m_settingsController(parts.settingsController)
{
    PreferencesState& preferences = parts.preferences;
    setObjectName(QStringLiteral("advancedSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);

    auto* limits = new SettingsGroup(SettingsTexts::dailyLimits(), this);
    // Each site's stepper and row are kept by site, so follow() can reach them later; it expects
    // an entry for each of allSites.
    for (const Site site : allSites) {
        auto* stepper = new DayStepper(label(site), maximum(site));
        m_steppers.insert(site, stepper);
        auto* row = new SettingsRow(label(site), std::nullopt, id(site), site != allSites.back(), stepper);
        m_limitRows.insert(site, row);
        limits->addRow(row);
        // The site is captured by value because the loop variable is gone by the time the stepper
        // is used.
        connect(stepper, &DayStepper::stepped, this, [this, site](qint64 value) { setCap(site, value); });
    }
    m_practiceLimits
        = new TextLabel(SettingsTexts::practiceLimits(), corvane::font(TextStyle::callout), Tints::secondary);
    m_practiceLimits->setObjectName(QStringLiteral("practiceLimits"));
    m_practiceLimits->setWordWrap(true);
    limits->addRow(m_practiceLimits);
    column->addWidget(limits);

    auto* other = new SettingsGroup(std::nullopt, this);
    m_practice = new SwitchToggle(SettingsTexts::practiceMode());
    m_choosePractice = new QPushButton(SettingsTexts::choosePractice());
    m_choosePractice->setObjectName(QStringLiteral("choosePractice"));
    m_choosePostForReal = new QPushButton(SettingsTexts::choosePostForReal());
    m_choosePostForReal->setObjectName(QStringLiteral("choosePostForReal"));
    // The switch and the two buttons share one strip; follow() shows either the switch or the
    // buttons.
    m_practiceRow = new SettingsRow(SettingsTexts::practiceMode(), SettingsTexts::practiceModeNote(), std::nullopt,
        true, controlStrip({ m_choosePractice, m_choosePostForReal, m_practice }, 8));
    other->addRow(m_practiceRow);
    m_usage = new SwitchToggle(SettingsTexts::helpImprove());
    other->addRow(
        new SettingsRow(SettingsTexts::helpImprove(), SettingsTexts::helpImproveNote(), std::nullopt, true, m_usage));
    m_copy = new QPushButton(SettingsTexts::copy());
    m_copy->setObjectName(QStringLiteral("copyClaudeLine"));
    other->addRow(new SettingsRow(
        SettingsTexts::connectClaude(), SettingsTexts::connectClaudeNote(), std::nullopt, false, m_copy));
    column->addWidget(other);

    connect(m_practice, &SwitchToggle::flipped, this, [this](bool on) { m_accountController.setTestMode(on); });
    // Either button states a choice outright, where the switch could only flip a mode that was not
    // read.
    connect(m_choosePractice, &QPushButton::clicked, this, [this] { m_accountController.choosePracticeMode(true); });
    connect(
        m_choosePostForReal, &QPushButton::clicked, this, [this] { m_accountController.choosePracticeMode(false); });
    // The delayed call holds its own copy of the telemetry pointer and of the choice, so it needs
    // nothing from this page, which may be closed by then.
    connect(m_usage, &SwitchToggle::flipped, this, [this](bool on) {
        m_preferences.updatePrefs([on](Prefs& prefs) { prefs.shareUsage = on; });
        // Telemetry hears of it afterwards, on its own turn: the choice is stored first.
        QTimer::singleShot(
            0, m_services.telemetry.get(), [telemetry = m_services.telemetry, on] { telemetry->setEnabled(on); });
    });
    connect(m_copy, &QPushButton::clicked, this, [this] { runDetached(copyLine(), "Copying the setup line"); });
    connect(&preferences, &PreferencesState::prefsChanged, this, &AdvancedSettings::follow);
    // Whether the setting could be read is signalled apart from the preferences, and it decides
    // which practice controls are shown.
    connect(&preferences, &PreferencesState::testModeUnreadChanged, this, &AdvancedSettings::follow);
    follow();
}

// Sets the controls from the preferences and m_copied alone, so it can be called at any time and
// as often as needed.
void AdvancedSettings::follow()
{
    const Prefs& prefs = m_preferences.prefs();
    // The caps posting keeps to now; practice mode's own cannot be changed here, and it spaces its
    // posts by seconds, not minutes.
    for (const Site site : allSites) {
        const SiteLimit limit = prefs.limitsInForce().limit(site);
        // The unit follows the mode: a practice spacing of 5 seconds told in minutes would be cut
        // to 0.
        m_limitRows.value(site)->setNote(prefs.testMode ? practiceSpacingNote(limit) : spacingNote(limit));
        m_steppers.value(site)->setValue(limit.perDay);
        // While practice mode is on, the stepper shows that mode's cap, and a step from it would
        // be stored as the real one.
        m_steppers.value(site)->setEnabled(!prefs.testMode);
    }
    m_practiceLimits->setVisible(prefs.testMode);
    m_practice->setOn(prefs.testMode);
    const bool unread = m_preferences.testModeUnread();
    m_practice->setVisible(!unread);
    m_choosePractice->setVisible(unread);
    m_choosePostForReal->setVisible(unread);
    m_practiceRow->setNote(unread ? SettingsTexts::practiceModeUnread() : SettingsTexts::practiceModeNote());
    m_usage->setOn(prefs.shareUsage);
    // Nothing sets m_copied back, so the button goes on saying it was copied for as long as the
    // page lives.
    m_copy->setText(m_copied ? SettingsTexts::copied() : SettingsTexts::copy());
}

// Changes the stored limits, not the ones in force that follow() shows. The cap is held to the
// site's maximum: with a maximum of 10, a request for 12 stores 10.
void AdvancedSettings::setCap(Site site, qint64 perDay)
{
    m_preferences.updatePrefs([site, perDay](Prefs& prefs) {
        // A site without its own entry takes the limit in force, spacing and jitter included.
        if (!prefs.limits.sites.contains(site))
            prefs.limits.sites.insert(site, prefs.limits.limit(site));
        // Without the insertion above, operator[] would create a default entry here and the site
        // would lose its spacing and jitter.
        prefs.limits.sites[site].perDay = std::min(maximum(site), perDay);
    });
}

QCoro::Task<void> AdvancedSettings::copyLine()
{
    // Taken before the wait, because the page may be gone when the copying ends; no member may be
    // touched after the wait until this is checked.
    const StillCurrent still = StillCurrent(this);
    co_await m_settingsController.copyClaudeCodeCommand();
    if (!still)
        co_return;
    // Reached only when the copying has returned without an exception, so a failure that throws
    // leaves the button's text unchanged.
    m_copied = true;
    follow();
}

} // namespace corvane
