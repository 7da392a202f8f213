#pragma once

#include <QUrl>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace corvane {

class AccountController;
class AccountState;
class BigButton;
class BigField;
class ClaudeCard;
class GoogleButton;
class NoticeState;
class PreferencesState;
class TextButton;
class TextLabel;
struct AppServices;

// The right-hand column of the first-run screen: sign in or create an account with e-mail and
// password, continue with Google, use a device code in the default browser, or hand the setup to
// Claude Code. It only collects input and calls the account controller; the model signs in and, once the key
// is stored, the window replaces the whole screen.
class SignInStep : public QWidget {
    Q_OBJECT
public:
    enum class Field { email, password };

    SignInStep(AccountState& account, const PreferencesState& preferences, NoticeState& notices,
        const AppServices& services, AccountController& accountController, QWidget* parent = nullptr);

    bool creating() const { return m_creating; }
    bool showFallback() const { return m_showFallback; }
    // Whether the e-mail form may be sent now.
    bool canSubmit() const;
    // Sends the e-mail form when it may be sent.
    void submit();

    BigField& emailField() const { return *m_email; }
    BigField& passwordField() const { return *m_password; }
    QCheckBox& agreeBox() const { return *m_agree; }
    BigButton& emailButton() const { return *m_emailButton; }
    GoogleButton& googleButton() const { return *m_google; }
    TextButton& cancelButton() const { return *m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void follow();
    // The web service of the environment in force.
    QUrl baseURL() const;

    AccountState& m_account;
    const PreferencesState& m_preferences;
    NoticeState& m_notices;
    const AppServices& m_services;
    AccountController& m_accountController;
    bool m_creating = false;
    bool m_showFallback = false;

    TextLabel* m_title;
    TextLabel* m_subtitle;
    GoogleButton* m_google;
    QWidget* m_orRow;
    QWidget* m_emailSection;
    BigField* m_email;
    BigField* m_password;
    QCheckBox* m_agree;
    QLabel* m_agreeLabel;
    BigButton* m_emailButton;
    QWidget* m_errorRow;
    TextLabel* m_error;
    QWidget* m_pendingRow;
    TextLabel* m_pendingText;
    TextButton* m_codeCancel;
    TextButton* m_cancel;
    TextButton* m_modeLink;
    TextButton* m_fallbackLink;
    ClaudeCard* m_claude;
    QWidget* m_fallback;
    TextLabel* m_codeNote;
    TextLabel* m_address;
    TextLabel* m_code;
    QPushButton* m_browserButton;
    TextLabel* m_footer;
};

} // namespace corvane
