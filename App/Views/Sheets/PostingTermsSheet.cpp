/*
 * Asks for consent to the posting terms and passes the answer on without closing itself. Ticking
 * the box enables the agree button, and a press on either answer goes to the send control when
 * there is one. The sheet can be rejected only once the posting state no longer asks for the
 * terms. That state, the services and the settings controller are held by reference and must
 * outlive the sheet.
 */
#include "Views/Sheets/PostingTermsSheet.h"

#include "Model/AppServices.h"
#include "Model/Ports/Desktop.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/SettingsController.h"
#include "Views/Sheets/SheetTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SheetFrame.h"
#include "Views/Widgets/SymbolView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

namespace {

QWidget* point(const SheetTexts::TermsPoint& point)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The symbol is 14 in size but its column is fixed at 18, so the texts of all points start at
    // the same left edge.
    auto* mark = new SymbolView(point.symbol, 14, Brand::accent);
    mark->setFixedWidth(18);
    layout->addWidget(mark, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLabel(point.title, systemFont(13, QFont::DemiBold)));
    auto* text = new TextLabel(point.text, systemFont(12.5), Tints::secondary);
    text->setWordWrap(true);
    texts->addWidget(text);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

PostingTermsSheet::PostingTermsSheet(
    PostingState& posting, const AppServices& services, SettingsController& settingsController, QWidget* parent)
    : QDialog(parent)
    , m_posting(posting)
    , m_services(services)
    , m_settingsController(settingsController)
    , m_understood(new QCheckBox)
    , m_agree(new PrimaryButton(SheetTexts::agreeAndContinue()))
    , m_notNow(new QPushButton(SheetTexts::notNow()))
    , m_terms(new LinkButton(SheetTexts::readTerms()))
{
    prepareSheet(this, 520);
    m_agree->setObjectName(QStringLiteral("agree"));
    m_notNow->setObjectName(QStringLiteral("notNow"));
    m_understood->setObjectName(QStringLiteral("understood"));
    // A dialog makes its push buttons auto-default, so with focus on this one Enter would decline.
    // The members are plain QAbstractButton pointers, hence the casts.
    static_cast<QPushButton*>(m_notNow)->setAutoDefault(false);
    auto* agree = static_cast<QPushButton*>(m_agree);
    agree->setDefault(true);
    agree->setAutoDefault(true);
    // Matches the box, which starts unticked: toggled fires only on a change, so the first state
    // has to be set by hand.
    m_agree->setEnabled(false);
    m_terms->setFont(systemFont(12.5));

    auto* title = new TextLabel(SheetTexts::termsTitle(), systemFont(20, QFont::DemiBold));
    auto* intro = new TextLabel(SheetTexts::termsIntro(), systemFont(13), Tints::secondary);
    intro->setWordWrap(true);
    auto* points = new QVBoxLayout;
    points->setSpacing(10);
    for (const SheetTexts::TermsPoint& entry : SheetTexts::termsPoints())
        points->addWidget(point(entry));

    // The box's text wraps, so it is a label beside the box that ticks it too.
    auto* consent = new QHBoxLayout;
    consent->setSpacing(6);
    consent->addWidget(m_understood, 0, Qt::AlignTop);
    auto* consentText = new TextLabel(SheetTexts::understand(), systemFont(12.5));
    consentText->setWordWrap(true);
    consentText->setObjectName(QStringLiteral("understoodText"));
    // The filter is put on this label alone. eventFilter doesn't look at which widget it was
    // called for, so a second one would tick the box too.
    consentText->installEventFilter(this);
    consent->addWidget(consentText, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_notNow);
    buttons->addStretch(1);
    buttons->addWidget(m_agree);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(intro);
    layout->addLayout(points);
    layout->addWidget(m_terms, 0, Qt::AlignLeft);
    layout->addLayout(consent);
    layout->addLayout(buttons);

    connect(m_understood, &QCheckBox::toggled, m_agree, &QWidget::setEnabled);
    connect(m_terms, &QAbstractButton::clicked, this,
        [this] { Desktop::open(m_services.desktop.get(), m_services.servers.terms()); });
    connect(m_agree, &QAbstractButton::clicked, this, [this] {
        // Keeps the rule that nothing is agreed without the tick, even if the button's enabled
        // state is ever driven differently.
        if (!m_understood->isChecked())
            return;
        if (SendControl* send = m_services.posting.send.get())
            send->agreePostingTerms();
    });
    connect(m_notNow, &QAbstractButton::clicked, this, [this] {
        // Without a send control there is nothing to take the refusal, so the settings controller
        // closes the terms instead.
        if (SendControl* send = m_services.posting.send.get())
            send->declinePostingTerms();
        else
            m_settingsController.closePostingTerms();
    });
    // Runs when the event loop next turns, after the constructor is done. Wrapped text has a
    // height only for a given width, here 520 less two margins of 24, which is 472.
    QTimer::singleShot(0, this, [this] { adjustSheet(this); });
}

bool PostingTermsSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The box's label ticks the box.
    if (event->type() == QEvent::MouseButtonRelease) {
        m_understood->toggle();
        // The release is used up here and does not reach the label.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog sends both Escape and the close button through reject, so this one test covers them.
// Code that closes the sheet this way must first have showPostingTerms turn false, or the call
// does nothing.
void PostingTermsSheet::reject()
{
    if (!m_posting.showPostingTerms())
        QDialog::reject();
}

} // namespace corvane
