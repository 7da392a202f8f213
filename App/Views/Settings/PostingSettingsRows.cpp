// The Posting page's brain rows (Claude Code, its long-lived sign-in, the backup brain) and its
// "Where to post" group.
#include "Core/Characters.h"
#include "Core/DetachedTask.h"
#include "Model/AppServices.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/Ports/BackupBrain.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/Ports/SiteSignIns.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/StillCurrent.h"
#include "Views/Settings/BlockedSiteRow.h"
#include "Views/Settings/PostingSettings.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsSpot.h"
#include "Views/Settings/SettingsTexts.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QLocale>
#include <QVBoxLayout>

namespace corvane {

// ---- Claude and the backup brain ----

void PostingSettings::followBrains()
{
    const Prefs& prefs = m_preferences.prefs();
    const PostingState& state = m_posting;
    const ClaudeAccess* claudeAccess = m_services.posting.claude.get();
    // A missing port counts as Claude not being installed, so the rows below need no case of their
    // own for it.
    const bool found = claudeAccess && claudeAccess->claudeInstalled();

    SettingsRow* claude = m_rows.value(SettingsTexts::claudePostsForMe());
    if (found)
        claude->setNote(SettingsTexts::claudeFound());
    else
        claude->setNote(state.claudeInstalling() ? SettingsTexts::claudeInstalling() : SettingsTexts::claudeMissing());
    // At most one of the two shows: neither once Claude is found, the spinner while it is being
    // installed, and the button otherwise.
    m_setUp->setVisible(!found && !state.claudeInstalling());
    m_installing->setVisible(!found && state.claudeInstalling());
    // The choice itself, also while Claude isn't on this computer: Set Up Claude beside it installs.
    m_switches.value(SettingsTexts::claudePostsForMe())->setOn(prefs.useClaude);

    SettingsRow* code = m_rows.value(SettingsTexts::keepClaudeSignedIn());
    // The sign-in code is of use only when Claude is both chosen and found, so turning the switch
    // off hides the row but leaves the saved code alone.
    code->setVisible(prefs.useClaude && found);
    code->setNote(m_codeSaved ? SettingsTexts::codeSaved() : SettingsTexts::codeMissing());
    // The field and Save give way to Remove once a code is saved. A new code can therefore be
    // typed only after the old one was removed.
    m_codeField->setVisible(!m_codeSaved);
    m_codeSave->setVisible(!m_codeSaved);
    // Spaces alone enable it: the check comes when it is pressed.
    m_codeSave->setEnabled(!m_codeField->text().isEmpty() && !m_savingCode);
    m_codeRemove->setVisible(m_codeSaved);

    const BackupBrain* backupBrain = m_services.posting.backupBrain.get();
    const BackupBrain::State brain = backupBrain ? backupBrain->state() : BackupBrain::State();
    SettingsRow* backup = m_rows.value(SettingsTexts::backupBrain());
    // Without a runner the whole row goes, its switch included, whatever the stored choice says.
    backup->setVisible(brain.runnerFound);
    // The stored choice is asked first, so a model on disk still reads as off while the switch is
    // off. The size uses steps of 1000 and one decimal: 2,000,000,000 bytes come out as 2.0 GB, in
    // the form of the user's locale.
    if (!prefs.useLocalBrain)
        backup->setNote(SettingsTexts::brainOff());
    else if (brain.installed)
        backup->setNote(
            SettingsTexts::brainReady(QLocale().formattedDataSize(brain.sizeOnDisk, 1, QLocale::DataSizeSIFormat)));
    else
        backup->setNote(brain.downloading ? SettingsTexts::brainDownloading() : SettingsTexts::brainNotDownloaded());
    m_brainRemove->setVisible(prefs.useLocalBrain && brain.installed);
    m_switches.value(SettingsTexts::backupBrain())->setOn(prefs.useLocalBrain);
}

void PostingSettings::saveCode()
{
    const QString code = m_codeField->text().trimmed();
    // The count is taken after trimming, so spaces around a pasted code do not help it pass. With
    // shortestCode at 21, a count of 20 is refused with a notice and the field keeps its text; 21
    // goes on to be stored.
    if (characterCount(code) < shortestCode) {
        m_notices.say(SettingsTexts::codeTooShort(), true, false);
        return;
    }
    // Set before the redraw, which disables Save by it, so a second press cannot start another
    // store while this one runs.
    m_savingCode = true;
    followBrains();
    runDetached(storeCode(code), "Storing the Claude code");
}

QCoro::Task<void> PostingSettings::storeCode(QString code)
{
    // Two guards, because the page may go while the notices live on: this one covers the page's
    // members, modelHere covers the notices. The reference is taken now, since m_notices cannot be
    // read through a page that is gone.
    const StillCurrent still = StillCurrent(this);
    NoticeState& notices = m_notices;
    const StillCurrent modelHere = StillCurrent(&notices);
    ClaudeAccess* claude = m_services.posting.claude.get();
    // Stays false when there is no port, so that case ends in the same notice as a failed store.
    bool stored = false;
    if (claude)
        stored = co_await claude->saveClaudeLongCode(code);
    if (!modelHere)
        co_return;
    // Only a code the Secret Service holds is called saved; otherwise the field keeps it to retry.
    notices.say(stored ? SettingsTexts::codeStored() : SettingsTexts::codeNotStored(), !stored, false);
    // The notice has been given by now; what follows touches the page and needs it to exist.
    if (!still)
        co_return;
    m_savingCode = false;
    if (stored) {
        // Clearing text sends textChanged, which runs followBrains while m_codeSaved is still
        // false. The call at the end puts the row right once both values are set.
        m_codeField->clear();
        m_codeSaved = true;
    }
    followBrains();
}

void PostingSettings::removeCode()
{
    // Keeps a second removal from starting. followBrains does not set whether this button is
    // enabled, so dropCode has to turn it on again.
    m_codeRemove->setEnabled(false);
    runDetached(dropCode(), "Dropping the Claude code");
}

QCoro::Task<void> PostingSettings::dropCode()
{
    const StillCurrent still = StillCurrent(this);
    NoticeState& notices = m_notices;
    const StillCurrent modelHere = StillCurrent(&notices);
    ClaudeAccess* claude = m_services.posting.claude.get();
    // Without the port the removal counts as failed, so the notice appears and the code stays
    // marked as saved.
    const bool removed = claude ? co_await claude->removeClaudeLongCode() : false;
    // A code the Secret Service still holds comes back at the next launch: Remove stays to try again.
    if (!removed && modelHere)
        notices.say(SettingsTexts::codeNotRemoved(), true, false);
    if (!still)
        co_return;
    // Done after success as well: the button is then hidden, but it is the same one that shows
    // when another code is saved.
    m_codeRemove->setEnabled(true);
    if (removed)
        m_codeSaved = false;
    followBrains();
}

void PostingSettings::flipBackupBrain(bool on)
{
    m_preferences.updatePrefs([on](Prefs& prefs) { prefs.useLocalBrain = on; });
    const BackupBrain* brain = m_services.posting.backupBrain.get();
    // A model already on disk needs only the preference. Turning the switch off does not delete
    // it; that is left to Remove.
    if (on && brain && !brain->state().installed) {
        runDetached(download(), "The local model's download");
        // The download has run up to its first wait by now, so this redraw reads the brain's state
        // after the start.
        followBrains();
    }
}

QCoro::Task<void> PostingSettings::download()
{
    const StillCurrent still = StillCurrent(this);
    NoticeState& notices = m_notices;
    const StillCurrent modelHere = StillCurrent(&notices);
    BackupBrain* brain = m_services.posting.backupBrain.get();
    if (!brain)
        co_return;
    const std::optional<QString> problem = co_await brain->download();
    if (!modelHere)
        co_return;
    // No value means success: the ready text is shown as plain news. A value is the problem
    // itself, shown as an error.
    notices.say(problem.value_or(SettingsTexts::brainIsReady()), problem.has_value(), false);
    if (still)
        followBrains();
}

void PostingSettings::removeBackupBrain()
{
    // The model goes before the preference is turned off. Without the port there is nothing to
    // delete, but the preference is still turned off.
    if (BackupBrain* brain = m_services.posting.backupBrain.get())
        brain->remove();
    m_preferences.updatePrefs([](Prefs& prefs) { prefs.useLocalBrain = false; });
}

// ---- Where to post ----

void PostingSettings::buildSitesGroup()
{
    auto* group = new SettingsGroup(SettingsTexts::whereToPost());
    for (size_t i = 0; i < allSites.size(); ++i) {
        const Site site = allSites[i];
        // The last row has no divider: with 4 sites that is i = 3, where i + 1 equals 4.
        const bool last = i + 1 == allSites.size();
        auto* signIn = new QPushButton(SettingsTexts::signIn());
        auto* toggle = new SwitchToggle(label(site));
        m_signIn.insert(site, signIn);
        m_siteSwitches.insert(site, toggle);
        auto* row = new SettingsRow(label(site), QString(), id(site), !last, controlStrip({ signIn, toggle }, 10));
        row->setObjectName(QStringLiteral("site-") + id(site));
        m_siteRows.insert(site, row);
        group->addRow(row);
        connect(signIn, &QPushButton::clicked, this, [this, site] {
            if (SiteSignIns* signIns = m_services.posting.signIns.get())
                runDetached(signIns->openToSignIn(signInURL(site)), "Opening a sign-in page");
        });
        connect(toggle, &SwitchToggle::flipped, this, [this, site](bool on) { flipSite(site, on); });
        // X gets a second row right after its normal one, and followSites shows one of the two.
        // Both get the same value for last, as either may be the one seen.
        if (site == Site::x) {
            m_blockedX = new BlockedSiteRow(site, noAutoPostReason(site).value_or(QString()), last);
            group->addRow(m_blockedX);
        }
    }
    // The whole group is one spot, unlike the first group, where single rows are wrapped.
    auto* tagged = new SettingsSpot(QStringLiteral("sites"), m_navigation, group, this);
    m_spots.insert(QStringLiteral("sites"), tagged);
    layout()->addWidget(tagged);
}

bool PostingSettings::stale() const
{
    const Prefs& prefs = m_preferences.prefs();
    if (prefs.testMode)
        return false;
    // Exactly 600 s is still fresh and 601 s is old. A stored time ahead of the clock gives a
    // negative number and counts as fresh.
    return !prefs.signedInCheckedAt || prefs.signedInCheckedAt->secsTo(m_services.clock->now()) > staleAfterSeconds;
}

QString PostingSettings::status(const std::optional<QString>& state) const
{
    // Any stored text other than "signed out" reads as signed in. A running check changes the note
    // only where nothing is stored yet.
    if (state)
        return *state == u"signed out" ? SettingsTexts::notSignedIn() : SettingsTexts::signedIn();
    return m_checking ? SettingsTexts::checking() : SettingsTexts::siteOn();
}

void PostingSettings::followSites()
{
    const Prefs& prefs = m_preferences.prefs();
    for (const Site site : allSites) {
        const bool enabled = prefs.enabledSites.contains(site);
        // The key is looked for first, so that a site never stored differs from one stored with an
        // empty text.
        const std::optional<QString> state
            = prefs.signedIn.contains(id(site)) ? std::optional(prefs.signedIn.value(id(site))) : std::nullopt;
        m_siteRows.value(site)->setNote(enabled ? status(state) : SettingsTexts::siteOff());
        // Comparing an empty optional with the text gives false, so a site of unknown state offers
        // no sign-in button.
        m_signIn.value(site)->setVisible(enabled && state == u"signed out");
        m_siteSwitches.value(site)->setOn(enabled);
    }
    // X is posted to only in practice mode; otherwise its row says why not.
    m_siteRows.value(Site::x)->setVisible(prefs.testMode);
    m_blockedX->setVisible(!prefs.testMode);
}

void PostingSettings::flipSite(Site site, bool on)
{
    m_preferences.updatePrefs([site, on](Prefs& prefs) {
        // Turning a site off removes every entry for it, so none is left even if it was listed
        // more than once.
        if (on)
            prefs.enabledSites.append(site);
        else
            prefs.enabledSites.removeAll(site);
    });
}

} // namespace corvane
