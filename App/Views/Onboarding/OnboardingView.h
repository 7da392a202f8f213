#pragma once

#include <QWidget>

namespace corvane {

class AccountController;
class AccountState;
class NoticeState;
class OnboardingShowcase;
class PreferencesState;
class SignInStep;
struct AppServices;

// The first-run screen: the dark brand panel with the promise and the showcase on the left, the
// sign-in step on the right. The window shows it while no key is stored or the switch that forces
// it is on; a stored key takes it away.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int brandWidth = 420;

    OnboardingView(AccountState& account, const PreferencesState& preferences, NoticeState& notices,
        const AppServices& services, AccountController& accountController, QWidget* parent = nullptr);

    SignInStep& step() const { return *m_step; }
    OnboardingShowcase& showcase() const { return *m_showcase; }
    QWidget& brandPanel() const { return *m_brand; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    const AppServices& m_services;
    QWidget* m_brand;
    OnboardingShowcase* m_showcase;
    SignInStep* m_step;
};

} // namespace corvane
