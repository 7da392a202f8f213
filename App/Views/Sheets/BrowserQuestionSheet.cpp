/*
 * Puts the browser choice in a modal-style sheet between a held send and its delivery. Continuing
 * tells the send control to store the answer and go on; declining, by button or by reject(),
 * cancels the held send. The sheet does not close itself on either button: it calls the model, and
 * reject() asks the posting state whether the question is still open.
 */
#include "Views/Sheets/BrowserQuestionSheet.h"

#include "Model/AppServices.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/SettingsController.h"
#include "Views/Sheets/BrowserChoiceView.h"
#include "Views/Sheets/SheetTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SheetFrame.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

BrowserQuestionSheet::BrowserQuestionSheet(PostingState& posting, PreferencesState& preferences,
    const AppServices& services, SettingsController& settingsController, QWidget* parent)
    : QDialog(parent)
    , m_posting(posting)
    , m_settingsController(settingsController)
    , m_sendControl(services.posting.send.get())
    , m_choice(new BrowserChoiceView(preferences, services))
    , m_notNow(new QPushButton(SheetTexts::notNowLower()))
    , m_send(new PrimaryButton(SheetTexts::continueAndSend()))
{
    prepareSheet(this, 560);
    m_notNow->setObjectName(QStringLiteral("notNow"));
    m_send->setObjectName(QStringLiteral("continueAndSend"));
    // An auto-default button becomes the dialog's default when it gains focus, so this keeps Enter
    // on the send button.
    static_cast<QPushButton*>(m_notNow)->setAutoDefault(false);
    auto* send = static_cast<QPushButton*>(m_send);
    send->setDefault(true);
    send->setAutoDefault(true);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(
        new TextLabel(SheetTexts::whichBrowser(), systemFont(pointSize(TextStyle::title2), QFont::DemiBold)));
    auto* asked = new TextLabel(SheetTexts::askedOnce(), systemFont(13.5), Brand::muted);
    asked->setWordWrap(true);
    heading->addWidget(asked);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(new TextLabel(SheetTexts::changeInSettings(), systemFont(12), Brand::faint));
    buttons->addStretch(1);
    buttons->addWidget(m_notNow);
    buttons->addWidget(m_send);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);
    layout->addLayout(heading);
    layout->addWidget(m_choice);
    layout->addLayout(buttons);

    connect(m_notNow, &QAbstractButton::clicked, this, &BrowserQuestionSheet::notNow);
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (!m_send->isEnabled())
            return;
        if (m_sendControl)
            m_sendControl->browserChosenThenSend();
    });
    connect(&preferences, &PreferencesState::prefsChanged, this, &BrowserQuestionSheet::refresh);
    connect(m_choice, &BrowserChoiceView::usableChanged, this, &BrowserQuestionSheet::refresh);
    // The signals report later changes only, so the first enabled state has to be set here.
    refresh();
}

void BrowserQuestionSheet::refresh()
{
    m_send->setEnabled(m_choice->usable());
    // Resizing waits for the event loop, when the receivers of the current signal have finished
    // and the choice's new size can be measured. With the sheet as context, the call is dropped if
    // the sheet is destroyed first.
    QTimer::singleShot(0, this, [this] { adjustSheet(this); });
}

void BrowserQuestionSheet::notNow()
{
    // Without a send control there is no held send to cancel, so only the question is closed.
    if (m_sendControl)
        m_sendControl->cancelBrowserQuestion();
    else
        m_settingsController.closeBrowserQuestion();
}

void BrowserQuestionSheet::reject()
{
    // The held send goes with the question; once the model took the sheet down this only closes.
    if (m_posting.showBrowserQuestion())
        notNow();
    QDialog::reject();
}

} // namespace corvane
