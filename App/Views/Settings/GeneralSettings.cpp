/*
 * Shows the account and its credits, and edits three account settings that are saved without a
 * Save button. Typing marks a field as edited and restarts a wait; when the wait ends, or on
 * Return, the edited fields are gathered into one JSON object and sent by a detached coroutine.
 * The page may be destroyed while such a coroutine is suspended, so the waiting one checks that
 * the page still exists and the saving one relies only on the notice state afterwards. The
 * destructor turns a wait still running into an immediate save.
 */
#include "Views/Settings/GeneralSettings.h"

#include "Core/DetachedTask.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/AppServices.h"
#include "Model/NoticeState.h"
#include "Model/ReviewState.h"
#include "Model/ServerEnv.h"
#include "Model/SettingsController.h"
#include "Model/StillCurrent.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsTexts.h"

#include <QVBoxLayout>
#include <cmath>

namespace corvane {

namespace {

// Ties a field to the key it is sent under, which is also its object name, and to the member of
// the loaded settings that fills it.
struct FieldInfo {
    GeneralSettings::Field field;
    const char16_t* key;
    std::optional<QString> AccountSettings::*member;
};

// The number of the Field indexes m_fields and the constructor's placeholders, titles and notes,
// so those arrays follow the enum's order. A new field needs an entry in each of them.
const std::array<FieldInfo, 3> fieldInfo{ {
    { GeneralSettings::Field::senderName, u"sender_name", &AccountSettings::sender_name },
    { GeneralSettings::Field::mailing, u"mailing_address", &AccountSettings::mailing_address },
    { GeneralSettings::Field::redditUser, u"reddit_username", &AccountSettings::reddit_username },
} };

// The balance as a whole number of credits, its fraction dropped; none for a balance no whole
// number can stand for.
std::optional<qint64> wholeCredits(std::optional<double> balance)
{
    // A double outside the range of qint64 must not be cast, and 9.2e18 lies just below that limit
    // of about 9.22e18. Infinity and NaN are turned away too. A balance of 12.9 gives 12.
    if (!balance || !std::isfinite(*balance) || std::fabs(*balance) >= 9.2e18)
        return std::nullopt;
    return qint64(std::trunc(*balance));
}

// Where the account lives, for the account row: the service's domain, else its address.
QString sameAccount(const QUrl& base)
{
    if (const std::optional<QString> domain = domainName(base))
        return SettingsTexts::sameAccount(*domain);
    return SettingsTexts::sameAccountAt(base.authority());
}

} // namespace

GeneralSettings::GeneralSettings(AccountState& accountState, ReviewState& review, NoticeState& notices,
    const AppServices& services, AccountController& accountController, SettingsController& settingsController,
    QWidget* parent)
    : QWidget(parent)
    , m_accountState(accountState)
    , m_review(review)
    , m_notices(notices)
    , m_services(services)
    , m_accountController(accountController)
    , m_settingsController(settingsController)
{
    setObjectName(QStringLiteral("generalSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);

    auto* account = new SettingsGroup(std::nullopt, this);
    m_signOut = new QPushButton(SettingsTexts::signOut());
    m_account = new SettingsRow(QString(), QString(), std::nullopt, true, m_signOut);
    account->addRow(m_account);
    m_buy = new QPushButton(SettingsTexts::buyCredits());
    m_credits = new SettingsRow(QString(), SettingsTexts::creditsNote(), std::nullopt, false, m_buy);
    account->addRow(m_credits);
    column->addWidget(account);

    auto* emails = new SettingsGroup(SettingsTexts::forEmails(), this);
    const std::array<QString, 3> placeholders{ SettingsTexts::namePlaceholder(), SettingsTexts::addressPlaceholder(),
        SettingsTexts::usernamePlaceholder() };
    const std::array<QString, 3> titles{ SettingsTexts::yourName(), SettingsTexts::mailingAddress(),
        SettingsTexts::redditUsername() };
    const std::array<std::optional<QString>, 3> notes{ std::nullopt, SettingsTexts::mailingNote(),
        SettingsTexts::redditNote() };
    for (const FieldInfo& info : fieldInfo) {
        const size_t index = size_t(info.field);
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromUtf16(info.key));
        edit->setPlaceholderText(placeholders[index]);
        edit->setFixedWidth(fieldWidth);
        edit->setAccessibleName(titles[index]);
        m_fields[index] = edit;
        // Only the user's typing counts as a change: filling the field does not.
        connect(edit, &QLineEdit::textEdited, this, [this, field = info.field] { edited(field); });
        connect(edit, &QLineEdit::returnPressed, this, [this, field = info.field] {
            // Return marks the field even if nothing was typed, so its present text is sent and
            // the user gets an answer.
            m_edited.insert(field);
            save(false);
        });
        emails->addRow(new SettingsRow(titles[index], notes[index], std::nullopt, index + 1 < fieldInfo.size(), edit));
    }
    column->addWidget(emails);

    connect(m_signOut, &QPushButton::clicked, this, [this] { m_accountController.signOut(); });
    connect(m_buy, &QPushButton::clicked, this, &GeneralSettings::buyCredits);
    connect(&accountState, &AccountState::emailChanged, this, &GeneralSettings::followAccount);
    connect(&review, &ReviewState::deskChanged, this, &GeneralSettings::followAccount);
    connect(&review, &ReviewState::settingsChanged, this, &GeneralSettings::fillOnce);
    followAccount();
    fillOnce();
}

GeneralSettings::~GeneralSettings()
{
    if (!m_pending)
        return;
    // Cancelled before the pointer is dropped, so that the waiting coroutine ends without saving a
    // second time. The line edits are child widgets, deleted only after this body, so save() can
    // still read them.
    m_pending->cancel();
    m_pending.reset();
    save(true);
}

void GeneralSettings::followAccount()
{
    // Without an email the title says that no one is signed in.
    m_account->setTitle(m_accountState.email().value_or(SettingsTexts::notSignedInAccount()));
    m_account->setNote(sameAccount(m_accountController.serviceBase()));
    const std::optional<qint64> credits = wholeCredits(m_accountController.credits());
    m_credits->setTitle(credits ? SettingsTexts::creditCount(*credits) : SettingsTexts::credits());
}

void GeneralSettings::fillOnce()
{
    const std::optional<AccountSettings>& settings = m_review.settings();
    // Until the account's settings are in, an empty field would read as an empty value: the
    // fields wait, disabled.
    for (QLineEdit* edit : m_fields)
        edit->setEnabled(m_filled || settings.has_value());
    // The fields are filled a single time. Later changes of the settings are ignored here, so they
    // cannot replace what the user is typing.
    if (m_filled || !settings)
        return;
    m_filled = true;
    for (const FieldInfo& info : fieldInfo)
        m_fields[size_t(info.field)]->setText(((*settings).*info.member).value_or(QString()));
}

void GeneralSettings::edited(Field field)
{
    // A field stays in the set once it is edited. After a change to the name and a later one to
    // the address, the second save carries both, each with its current text.
    m_edited.insert(field);
    saveSoon();
}

void GeneralSettings::saveSoon()
{
    // Each keystroke replaces the wait before it: with typing at 0, 300 and 600 ms, the first two
    // waits are cancelled and a single save runs at about 1500 ms.
    if (m_pending)
        m_pending->cancel();
    m_pending = std::make_shared<CancellationToken>();
    runDetached(waitThenSave(m_pending), "Saving the general settings");
}

QCoro::Task<void> GeneralSettings::waitThenSave(std::shared_ptr<CancellationToken> token)
{
    // Taken before the wait, because the page may be gone after it. The token is a shared pointer
    // held by the coroutine, so it outlives m_pending being replaced or reset during the sleep.
    const StillCurrent still = StillCurrent(this);
    try {
        co_await m_services.sleeper->sleep(quietDelay, token.get());
    } catch (const CancelledError&) {
        co_return;
    }
    // The order matters: `still` is tested first, so m_pending is not read on a destroyed page. A
    // token that differs from m_pending means a newer wait has taken over.
    if (!still || token->isCancelled() || m_pending != token)
        co_return;
    // Cleared before saving, so savePending() turns false and the destructor does not save again.
    m_pending.reset();
    save(true);
}

JSON GeneralSettings::editedValues() const
{
    // Untouched fields are left out altogether, while one the user has emptied is sent as an empty
    // string, which is how a value can be cleared.
    JSON::Object values;
    for (const FieldInfo& info : fieldInfo)
        if (m_edited.contains(info.field))
            values.emplace(QString::fromUtf16(info.key), JSON(m_fields[size_t(info.field)]->text()));
    return JSON(std::move(values));
}

void GeneralSettings::save(bool quiet)
{
    // The texts are read here, before the coroutine can suspend, so the save does not depend on
    // the fields living on.
    runDetached(runSave(editedValues(), quiet), "Saving the general settings");
}

QCoro::Task<void> GeneralSettings::runSave(JSON args, bool quiet)
{
    // Held in a local because `this` may be destroyed during the co_await; below it no member is
    // used, and modelHere guards the reference itself.
    NoticeState& notices = m_notices;
    const StillCurrent modelHere = StillCurrent(&notices);
    const auto [result, isError] = co_await m_settingsController.applySettings(args);
    // Quiet mode hides success only: a failed quiet save is still reported.
    if (!modelHere || (quiet && !isError))
        co_return;
    notices.say(isError ? SettingsTexts::couldNotSave() : SettingsTexts::saved(), isError, false);
}

void GeneralSettings::buyCredits()
{
    m_accountController.openPricing();
}

} // namespace corvane
