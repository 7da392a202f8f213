#pragma once

#include "Core/Cancellation.h"
#include "Core/JSON.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QWidget>
#include <array>
#include <memory>

namespace corvane {

struct ScreenParts;
struct AppServices;
class AccountController;
class AccountState;
class NoticeState;
class ReviewState;
class SettingsController;
class SettingsRow;

// The General page: who is signed in, the credit balance, and the three account settings that
// live on the web service (sender's name, mailing address, Reddit username). The fields save
// themselves 0.9 s after the last change, quietly, and at once with "Saved." on Return.
//
// Only what the user changed is ever sent: the fields stay disabled until the account settings
// have loaded, filling them sends nothing, and a save carries the fields the user edited on this
// page and no others, so a value the page never held cannot be overwritten with an empty one.
class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    enum class Field { senderName, mailing, redditUser };

    explicit GeneralSettings(const ScreenParts& parts, QWidget* parent = nullptr);
    // A quiet save still waiting runs now: leaving the page keeps what was typed.
    ~GeneralSettings() override;

    SettingsRow* accountRow() const { return m_account; }
    SettingsRow* creditsRow() const { return m_credits; }
    QLineEdit* field(Field field) const { return m_fields[size_t(field)]; }
    QPushButton* signOutButton() const { return m_signOut; }
    QPushButton* buyCreditsButton() const { return m_buy; }
    // Whether a quiet save waits to run.
    bool savePending() const { return m_pending != nullptr; }

    static constexpr std::chrono::milliseconds quietDelay{ 900 };
    static constexpr int fieldWidth = 220;

private:
    void followAccount();
    void fillOnce();
    void edited(Field field);
    void saveSoon();
    void save(bool quiet);
    JSON editedValues() const;
    void buyCredits();
    QCoro::Task<void> waitThenSave(std::shared_ptr<CancellationToken> token);
    // Runs to its end when the page goes meanwhile; only the model's going drops the answer.
    QCoro::Task<void> runSave(JSON args, bool quiet);

    AccountState& m_accountState;
    ReviewState& m_review;
    NoticeState& m_notices;
    const AppServices& m_services;
    AccountController& m_accountController;
    SettingsController& m_settingsController;
    SettingsRow* m_account;
    SettingsRow* m_credits;
    QPushButton* m_signOut;
    QPushButton* m_buy;
    std::array<QLineEdit*, 3> m_fields{};
    QSet<Field> m_edited;
    bool m_filled = false;
    std::shared_ptr<CancellationToken> m_pending;
};

} // namespace corvane
