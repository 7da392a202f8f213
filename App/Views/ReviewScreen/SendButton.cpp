#include "Views/ReviewScreen/SendButton.h"

#include "Model/ModelTexts.h"
#include "Model/NoticeState.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/ReviewState.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/ScreenParts.h"
#include "Views/Theme/Brand.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/ToolbarButton.h"

#include <QAction>
#include <QHBoxLayout>

namespace corvane {

namespace {

const QString symbol = QStringLiteral("paperplane");

} // namespace

SendButton::SendButton(const ScreenParts& parts, Style style, bool shortcut, QWidget* parent)
    : QWidget(parent)
    , m_posting(parts.posting)
    , m_send(parts.send)
    , m_review(parts.review)
    , m_preferences(parts.preferences)
    , m_notices(parts.notices)
    , m_style(style)
{
    if (style == Style::prominent) {
        auto* primary = new PrimaryButton(symbol, ReviewTexts::send());
        primary->setLarge(true);
        m_button = primary;
    } else {
        m_button = new ToolbarButton(symbol, ReviewTexts::send(), Tints::secondary);
    }
    m_button->setObjectName(QStringLiteral("send"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_button, &QAbstractButton::clicked, this, &SendButton::press);

    if (shortcut) {
        m_shortcut = new QAction(ReviewTexts::send(), this);
        m_shortcut->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) });
        // The whole window answers it while this screen is the one shown.
        m_shortcut->setShortcutContext(Qt::WindowShortcut);
        addAction(m_shortcut);
        connect(m_shortcut, &QAction::triggered, this, &SendButton::press);
    }
    refresh(0);
}

QString SendButton::title(int sendable)
{
    return sendable > 0 ? ReviewTexts::sendApproved(sendable) : ReviewTexts::send();
}

QString SendButton::help(int sendable, bool browserChosen, const QString& browser)
{
    if (sendable <= 0)
        return ReviewTexts::approveFirst();
    return ReviewTexts::sendHelp(browserChosen ? browser : ReviewTexts::yourBrowser());
}

QString SendButton::title() const
{
    return m_button->text();
}

bool SendButton::shortcutActive() const
{
    return m_shortcut && m_shortcut->isEnabled();
}

void SendButton::refresh(int sendable)
{
    m_sendable = sendable;
    const Prefs& prefs = m_preferences.prefs();
    const bool enabled = sendable > 0 && !m_posting.paused() && !m_posting.isSending();
    m_button->setText(title(sendable));
    m_button->setEnabled(enabled);
    m_button->setToolTip(
        plainToolTip(help(sendable, prefs.browserChosen, ModelTexts::browserInSentence(prefs.browser))));
    if (auto* toolbar = qobject_cast<ToolbarButton*>(m_button))
        toolbar->setTint(sendable > 0 ? &Brand::accent : &Tints::secondary);
    if (m_shortcut)
        m_shortcut->setEnabled(enabled && !m_review.editingLeadID());
}

void SendButton::press()
{
    if (!m_button->isEnabled())
        return;
    // The states outlive the button, which sending may take away before it answers.
    const PostingState& state = m_posting;
    NoticeState& notices = m_notices;
    SendControl* send = m_send;
    if (!send)
        return;
    const QString status = send->sendApproved(std::nullopt, QStringLiteral("you"), m_review.productFilter());
    // A run that started reports through the run panel; the browser question speaks for itself.
    if (!state.isSending() && !state.showBrowserQuestion())
        notices.say(status, !state.sendHeldByLimit(), false);
}

} // namespace corvane
