/*
 * Builds the sign-in form once and then keeps it in step with the account and the preferences.
 * Buttons and fields start detached tasks on the account controller and don't wait for an answer;
 * the outcome comes back as signals of AccountState. Those signals, the preferences' signals and
 * the form's own edits lead to follow(), which works out texts, visibility and enabled states
 * afresh. Two flags belong to the form alone: whether an account is being created, and whether the
 * panel with the other ways is open.
 */
#include "Views/Onboarding/SignInStep.h"

#include "Core/Characters.h"
#include "Core/DetachedTask.h"
#include "Core/Telemetry.h"
#include "Core/URLAppending.h"
#include "Model/AccountController.h"
#include "Model/AccountState.h"
#include "Model/AppServices.h"
#include "Model/ModelTexts.h"
#include "Model/NoticeState.h"
#include "Model/Ports/AssistantPort.h"
#include "Model/Ports/ClaudeAccess.h"
#include "Model/Ports/Desktop.h"
#include "Model/PreferencesState.h"
#include "Model/ServerEnv.h"
#include "Views/Onboarding/OnboardingControls.h"
#include "Views/Onboarding/OnboardingTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Tone.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SymbolView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// What is cut from the ends of the e-mail address. Other white space, such as a line break, does
// not count.
bool spaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A hairline drawn as a plain widget: the palette's Window colour shows because the background
// fills itself.
QWidget* line(QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    tone(rule, Brand::Color::border, QPalette::Window);
    return rule;
}

} // namespace

// The order matters: build() creates the widgets that follow() writes to, so it runs before any
// signal is connected. The call to follow() at the end fills the labels that build() left empty
// and hides what doesn't apply yet.
SignInStep::SignInStep(AccountState& account, const PreferencesState& preferences, NoticeState& notices,
    const AppServices& services, AccountController& accountController, QWidget* parent)
    : QWidget(parent)
    , m_account(account)
    , m_preferences(preferences)
    , m_notices(notices)
    , m_services(services)
    , m_accountController(accountController)
{
    build();
    // The list works because these signals share one pointer type; a signal with other arguments
    // needs a connect of its own. Several may fire in one change of state, so follow() has to cope
    // with being run in between.
    for (auto signal : { &AccountState::isSigningInChanged, &AccountState::signInErrorChanged,
             &AccountState::signInCodeChanged, &AccountState::signInPageOpenedChanged })
        connect(&account, signal, this, &SignInStep::follow);
    // A password stays only until it has been used: after a sign-in, and after a sign-out, the
    // form is empty, so nobody signs back in with one click.
    connect(&account, &AccountState::apiKeyChanged, this, [this] { m_password->setText(QString()); });
    for (auto signal : { &PreferencesState::serverConfigChanged, &PreferencesState::prefsChanged,
             &PreferencesState::serverOverrideChanged })
        connect(&preferences, signal, this, &SignInStep::follow);
    follow();
}

// Asked for anew at each use and not kept, so the links and the footer go by the address in force
// when follow() runs.
QUrl SignInStep::baseURL() const
{
    return m_accountController.serviceBase();
}

// Called once, from the constructor. Widgets join the column in the order they appear on screen.
// Where a text depends on state it starts empty or with a default, and follow() sets it.
void SignInStep::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 8);
    headerColumn->setSpacing(10);
    m_title = new TextLabel(QString(), systemFont(28, QFont::Bold), Tints::text, header);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new TextLabel(QString(), systemFont(16), &Brand::muted, header);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setWordWrap(true);
    headerColumn->addWidget(m_title);
    headerColumn->addWidget(m_subtitle);
    column->addWidget(header);

    m_google = new GoogleButton(this);
    m_google->setObjectName(QStringLiteral("google"));
    connect(m_google, &QAbstractButton::clicked, this,
        [this] { runDetached(m_accountController.signInWithGoogle(), "Signing in with Google"); });
    column->addWidget(m_google);

    m_emailSection = new QWidget(this);
    auto* section = new QVBoxLayout(m_emailSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(16);
    // The "or" line sits inside the e-mail section, so it goes when the section is hidden;
    // follow() also hides it when there is no Google button above to separate from.
    m_orRow = new QWidget(m_emailSection);
    auto* orRow = new QHBoxLayout(m_orRow);
    orRow->setContentsMargins(0, 2, 0, 2);
    orRow->setSpacing(12);
    // Both rules have stretch 1 and the word has none, so they share the remaining width equally
    // and the word stays in the middle.
    orRow->addWidget(line(m_orRow), 1, Qt::AlignVCenter);
    orRow->addWidget(new TextLabel(OnboardingTexts::orWord(), systemFont(13), &Brand::faint, m_orRow));
    orRow->addWidget(line(m_orRow), 1, Qt::AlignVCenter);
    section->addWidget(m_orRow);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(10);
    m_email = new BigField(OnboardingTexts::emailPlaceholder(), false, m_emailSection);
    m_email->setObjectName(QStringLiteral("email"));
    m_password = new BigField(OnboardingTexts::passwordPlaceholder(false), true, m_emailSection);
    m_password->setObjectName(QStringLiteral("password"));
    fields->addWidget(m_email);
    fields->addWidget(m_password);
    section->addLayout(fields);
    // Return in the e-mail field only moves on; Return in the password field sends.
    connect(m_email, &BigField::submitted, this, [this] { m_password->setFocus(Qt::TabFocusReason); });
    // Return reaches submit() even while the button is disabled, which is why submit() checks the
    // form itself.
    connect(m_password, &BigField::submitted, this, &SignInStep::submit);
    // Run at each edit, so the button wakes with the eighth character of the password and not only
    // when the field is left.
    connect(m_email, &BigField::textChanged, this, &SignInStep::follow);
    connect(m_password, &BigField::textChanged, this, &SignInStep::follow);

    auto* agreeRow = new QHBoxLayout;
    agreeRow->setSpacing(6);
    // The box has no words of its own because a QCheckBox can't show links. They stand in the
    // label beside it, and clicking that label does not tick the box.
    m_agree = new QCheckBox(m_emailSection);
    m_agree->setObjectName(QStringLiteral("agree"));
    m_agreeLabel = new QLabel(m_emailSection);
    m_agreeLabel->setObjectName(QStringLiteral("agreeLabel"));
    m_agreeLabel->setFont(systemFont(13));
    m_agreeLabel->setTextFormat(Qt::RichText);
    m_agreeLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label does not open links by itself, so the activated address arrives here and goes
    // through the desktop port. Strict parsing fits, as follow() wrote the address fully encoded.
    connect(m_agreeLabel, &QLabel::linkActivated, this,
        [this](const QString& link) { Desktop::open(m_services.desktop.get(), QUrl(link, QUrl::StrictMode)); });
    agreeRow->addWidget(m_agree);
    agreeRow->addWidget(m_agreeLabel, 1);
    section->addLayout(agreeRow);
    connect(m_agree, &QCheckBox::toggled, this, &SignInStep::follow);

    m_emailButton = new BigButton(OnboardingTexts::continueWithEmail(), m_emailSection);
    m_emailButton->setObjectName(QStringLiteral("emailButton"));
    connect(m_emailButton, &QAbstractButton::clicked, this, &SignInStep::submit);
    section->addWidget(m_emailButton);
    column->addWidget(m_emailSection);

    m_errorRow = new QWidget(this);
    auto* errorRow = new QHBoxLayout(m_errorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(6);
    // Aligned to the top, so the symbol stays beside the first line when a long message wraps.
    errorRow->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.circle.fill"), 14, &Brand::bad, m_errorRow), 0, Qt::AlignTop);
    m_error = new TextLabel(QString(), systemFont(13.5), &Brand::bad, m_errorRow);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    errorRow->addWidget(m_error, 1);
    column->addWidget(m_errorRow);

    m_pendingRow = new QWidget(this);
    m_pendingRow->setObjectName(QStringLiteral("pending"));
    auto* pendingRow = new QHBoxLayout(m_pendingRow);
    pendingRow->setContentsMargins(0, 0, 0, 0);
    pendingRow->setSpacing(8);
    pendingRow->addWidget(new Spinner(14, m_pendingRow));
    m_pendingText = new TextLabel(QString(), systemFont(13.5), &Brand::muted, m_pendingRow);
    m_pendingText->setObjectName(QStringLiteral("pendingText"));
    pendingRow->addWidget(m_pendingText, 1);
    m_cancel = new TextButton(
        OnboardingTexts::cancelBrowserSignIn(), systemFont(13.5, QFont::Medium), &Brand::accent, m_pendingRow);
    m_cancel->setObjectName(QStringLiteral("cancelSignIn"));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_accountController.cancelSignIn(); });
    pendingRow->addWidget(m_cancel);
    column->addWidget(m_pendingRow);

    auto* links = new QHBoxLayout;
    m_modeLink = new TextButton(OnboardingTexts::newHere(), systemFont(13.5, QFont::Medium), &Brand::accent, this);
    m_modeLink->setObjectName(QStringLiteral("modeLink"));
    m_fallbackLink = new TextButton(OnboardingTexts::otherWays(), systemFont(13), &Brand::faint, this);
    m_fallbackLink->setObjectName(QStringLiteral("fallbackLink"));
    links->addWidget(m_modeLink);
    links->addStretch();
    links->addWidget(m_fallbackLink);
    column->addLayout(links);
    // The flag changes first, so a follow() set off by dismissing the error already sees the new
    // mode. The explicit call is still needed for when there was no error to dismiss. What was
    // typed stays in the fields, and so does the tick.
    connect(m_modeLink, &QAbstractButton::clicked, this, [this] {
        m_creating = !m_creating;
        m_accountController.dismissSignInError();
        follow();
    });
    connect(m_fallbackLink, &QAbstractButton::clicked, this, [this] {
        m_showFallback = !m_showFallback;
        follow();
    });

    auto* divider = new QWidget(this);
    auto* dividerColumn = new QVBoxLayout(divider);
    dividerColumn->setContentsMargins(0, 6, 0, 6);
    dividerColumn->addWidget(line(divider));
    column->addWidget(divider);

    m_claude = new ClaudeCard(this);
    m_claude->setObjectName(QStringLiteral("claudeCard"));
    column->addWidget(m_claude);
    connect(m_claude, &QAbstractButton::clicked, this, [this] {
        // A missing assistant port is handled like one that could not open Claude Code: both go on
        // to the notices below.
        AssistantPort* assistant = m_services.assistant.get();
        if (!assistant || !assistant->openClaudeCode(OnboardingTexts::claudePrompt())) {
            ClaudeAccess* claude = m_services.posting.claude.get();
            // Claude Code that is there but found no terminal to open in is not missing: installing
            // it again would not open it either.
            if (claude && claude->claudeInstalled()) {
                m_notices.say(ModelTexts::claudeCodeNoTerminal(), true);
            } else {
                m_notices.say(OnboardingTexts::claudeMissing());
                if (claude)
                    claude->setUpClaude();
            }
        }
        // Sent for each press, whether or not Claude Code opened.
        m_services.telemetry->capture(QStringLiteral("onboarding_with_claude"));
    });

    m_fallback = new QWidget(this);
    auto* fallback = new QVBoxLayout(m_fallback);
    fallback->setContentsMargins(0, 0, 0, 0);
    fallback->setSpacing(6);
    // The family list replaces the system font's own. Without DejaVu Sans Mono the generic
    // monospace family is used, so the characters of the address and the code keep one width.
    QFont mono = systemFont(13, QFont::Medium);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({ QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace") });
    m_codeNote = new TextLabel(QString(), systemFont(13), Tints::text, m_fallback);
    m_codeNote->setObjectName(QStringLiteral("codeNote"));
    m_codeNote->setWordWrap(true);
    m_codeNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fallback->addWidget(m_codeNote);
    // The address on a line of its own, never broken: a break inside it reads as two things.
    m_address = new TextLabel(QString(), mono, Tints::text, m_fallback);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fallback->addWidget(m_address);
    m_code = new TextLabel(QString(), mono, Tints::text, m_fallback);
    m_code->setObjectName(QStringLiteral("code"));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_browserButton = new QPushButton(OnboardingTexts::defaultBrowserInstead(), m_fallback);
    m_browserButton->setObjectName(QStringLiteral("browserButton"));
    connect(m_browserButton, &QAbstractButton::clicked, this,
        [this] { runDetached(m_accountController.startSignIn(), "Signing in in the browser"); });
    // With the panel open the code takes the pending line's place, and its Cancel with it.
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(8);
    codeRow->addWidget(m_code);
    m_codeCancel = new TextButton(
        OnboardingTexts::cancelBrowserSignIn(), systemFont(13, QFont::Medium), &Brand::accent, m_fallback);
    m_codeCancel->setObjectName(QStringLiteral("cancelCode"));
    connect(m_codeCancel, &QAbstractButton::clicked, this, [this] { m_accountController.cancelSignIn(); });
    codeRow->addWidget(m_codeCancel);
    codeRow->addStretch();
    fallback->addLayout(codeRow);
    // Left alignment keeps the button at its natural width; without it the column would stretch it
    // across.
    fallback->addWidget(m_browserButton, 0, Qt::AlignLeft);
    column->addWidget(m_fallback);

    QFont footerFont = systemFont(11, QFont::Medium);
    footerFont.setFamilies({ QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace") });
    m_footer = new TextLabel(QString(), footerFont, &Brand::warn, this);
    m_footer->setObjectName(QStringLiteral("footer"));
    column->addWidget(m_footer);
}

// The one rule for sending, shared by the button's state and submit(). The address needs just an
// @, and the password needs eight characters when signing in too, not only when creating: "a@b"
// with seven characters is refused, with eight it passes. Creating also needs the tick. During a
// sign-in the answer is no, so a second one can't be sent from the form.
bool SignInStep::canSubmit() const
{
    return !m_account.isSigningIn() && m_email->text().contains(u'@') && characterCount(m_password->text()) >= 8
        && (!m_creating || m_agree->isChecked());
}

void SignInStep::submit()
{
    if (!canSubmit())
        return;
    // Only the address is trimmed; spaces in a password may be meant, so it goes as typed. The
    // tick is passed in both modes and may be left over from the create form, so it means
    // something only together with the creating flag.
    runDetached(m_accountController.signInWithPassword(
                    trimmedBy(m_email->text(), spaceOrTab), m_password->text(), m_creating, m_agree->isChecked()),
        "The sign-in");
}

// Runs at every show: the e-mail field takes the focus and the configuration is asked for again.
// Until the answer arrives the form goes by the configuration already in the preferences;
// serverConfigChanged then runs follow().
void SignInStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_email->setFocus(Qt::OtherFocusReason);
    runDetached(m_accountController.loadServerConfig(), "Loading the server configuration");
}

// Derives the whole form from the current state, without regard to which signal called, so running
// it twice does no harm. It must not set the text of the two fields or change the tick, because
// their signals lead back here.
void SignInStep::follow()
{
    const AccountState& account = m_account;
    const ServerConfig& config = m_preferences.serverConfig();
    const bool signingIn = account.isSigningIn();
    // A sign-in with a code is one that is finished in a browser. A password sign-in has no code,
    // so it shows on the button instead of in the pending row.
    const bool waitingForBrowser = signingIn && account.signInCode().has_value();

    m_title->setText(m_creating ? OnboardingTexts::createTitle() : OnboardingTexts::welcome());
    const QUrl& site = m_services.updateSite;
    const std::optional<QString> domain = domainName(site);
    m_subtitle->setText(m_creating ? OnboardingTexts::createSubtitle()
            : domain               ? OnboardingTexts::signInSubtitle(*domain)
                                   : OnboardingTexts::signInSubtitleAt(site.authority()));

    m_google->setVisible(config.google);
    m_google->setEnabled(!signingIn);
    m_emailSection->setVisible(config.password);
    m_orRow->setVisible(config.google);
    m_password->setPlaceholder(OnboardingTexts::passwordPlaceholder(m_creating));
    m_agree->setVisible(m_creating);
    m_agreeLabel->setVisible(m_creating);
    // The only markup on the screen, and every part of it is ours: the link targets are built
    // from the service's base address and escaped like the words around them. The links take the
    // palette's link colour, so they follow the look.
    const auto link = [this](const QString& path, const QString& words) {
        // If the path can't be appended, the link falls back to the base address. Escaping after
        // the encoding turns an & in the address into an entity, so the href keeps its meaning as
        // markup.
        const QUrl page = cvAppending(baseURL(), path).value_or(baseURL());
        return QStringLiteral("<a href=\"") + page.toString(QUrl::FullyEncoded).toHtmlEscaped() + QStringLiteral("\">")
            + words.toHtmlEscaped() + QStringLiteral("</a>");
    };
    m_agreeLabel->setText(OnboardingTexts::agreeBefore().toHtmlEscaped()
        + link(QStringLiteral("terms"), OnboardingTexts::terms()) + OnboardingTexts::agreeBetween().toHtmlEscaped()
        + link(QStringLiteral("privacy"), OnboardingTexts::privacy()));
    // Once there is a code the button returns to its usual words, though still disabled: the
    // pending row or the panel tells what is awaited.
    if (signingIn && !account.signInCode())
        m_emailButton->setText(OnboardingTexts::signingIn());
    else
        m_emailButton->setText(m_creating ? OnboardingTexts::createAccount() : OnboardingTexts::continueWithEmail());
    m_emailButton->setEnabled(canSubmit());

    m_errorRow->setVisible(account.signInError().has_value());
    m_error->setText(account.signInError().value_or(QString()));
    // With no browser showing the page, the panel with the code and the address stays open:
    // there is nothing to finish in a browser.
    const std::optional<DeviceStart>& code = account.signInCode();
    // True only when there is a code, so the lines below may read the code's fields wherever this
    // holds.
    const bool pageMissing = code && !account.signInPageOpened();
    const bool panel = m_showFallback || pageMissing;
    // The pending row and the panel are never shown together. Waiting with the page open and the
    // panel closed shows the row; pressing "Other ways" then hides it and shows the code with its
    // own Cancel. With the page missing the panel is open whatever the link's flag says.
    m_pendingRow->setVisible(waitingForBrowser && !panel);
    m_pendingText->setText(
        account.signInCodeForGoogle() ? OnboardingTexts::finishWithGoogle() : OnboardingTexts::finishInBrowser());

    m_modeLink->setText(m_creating ? OnboardingTexts::haveAccount() : OnboardingTexts::newHere());
    m_fallbackLink->setText(m_showFallback ? OnboardingTexts::hide() : OnboardingTexts::otherWays());
    // The new words can be wider or narrower than the old ones, so the layout is told to ask for
    // the sizes again.
    m_modeLink->updateGeometry();
    m_fallbackLink->updateGeometry();

    m_fallback->setVisible(panel);
    m_code->setVisible(code.has_value());
    m_codeCancel->setVisible(waitingForBrowser);
    m_codeNote->setVisible(pageMissing);
    m_codeNote->setText(pageMissing ? OnboardingTexts::browserDidNotOpen() : QString());
    m_address->setVisible(pageMissing);
    m_address->setText(pageMissing ? code->verification_uri : QString());
    // With a code of ABCD, the panel reads "Code shown in your browser: ABCD" while the page is
    // open. When it did not open, ABCD stands alone, as the note above already says what to do
    // with it.
    m_code->setText(!code ? QString() : pageMissing ? code->user_code : OnboardingTexts::codeShown() + code->user_code);
    // Once a code exists a browser sign-in has already begun, so the offer to start one gives way
    // to the code.
    m_browserButton->setVisible(!code.has_value());
    // A second sign-in must not start while one with a password runs.
    m_browserButton->setEnabled(!signingIn);

    const bool testMode = m_preferences.prefs().testMode;
    m_footer->setVisible(testMode);
    // Only the host is named here; host() leaves out the port.
    m_footer->setText(OnboardingTexts::testMode() + baseURL().host());
}

} // namespace corvane
