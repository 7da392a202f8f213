#pragma once

#include <QDialog>
#include <QUrl>
#include <QWidget>

class QAbstractButton;
class QCheckBox;

namespace corvane {

class PostingState;
class SettingsController;
struct AppServices;

// The consent to the posting terms before the application posts for the user the first time.
// "Agree and Continue" is there only once the box is ticked; agreeing lets the held send go ahead,
// "Not Now" drops it. The sheet closes only through those two buttons.
class PostingTermsSheet : public QDialog {
    Q_OBJECT
public:
    PostingTermsSheet(PostingState& posting, const AppServices& services, SettingsController& settingsController,
        QWidget* parent = nullptr);

    QCheckBox* understood() const { return m_understood; }
    QAbstractButton* agreeButton() const { return m_agree; }
    QAbstractButton* notNowButton() const { return m_notNow; }
    QAbstractButton* termsLink() const { return m_terms; }

    // Escape and the window's close button leave the terms unanswered and the sheet up.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PostingState& m_posting;
    const AppServices& m_services;
    SettingsController& m_settingsController;
    QCheckBox* m_understood;
    QAbstractButton* m_agree;
    QAbstractButton* m_notNow;
    QAbstractButton* m_terms;
};

} // namespace corvane
