/*
 * Puts the add-product form into two settings: a dialog with a closing button, and a full-window
 * screen with a header and a sign-out button. Both build their own form on the same state objects,
 * so they show the same work. The dialog also follows the two progress signals, for its button's
 * caption and its height; the screen leaves updates to the form. Button presses go to a
 * controller, not to the window itself.
 */
#include "Views/Sheets/AddProductSheet.h"

#include "Model/AccountController.h"
#include "Model/FindController.h"
#include "Model/FindState.h"
#include "Model/PreferencesState.h"
#include "Views/ScreenParts.h"
#include "Views/Sheets/AddProductForm.h"
#include "Views/Sheets/BannerModel.h"
#include "Views/Sheets/SheetTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/LogoMark.h"
#include "Views/Theme/Tone.h"
#include "Views/Widgets/Banners.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SheetFrame.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

AddProductSheet::AddProductSheet(const ScreenParts& parts, QWidget* parent)
    : QDialog(parent)
    , m_findController(parts.findController)
    , m_form(new AddProductForm(parts.finding, parts.review, parts.services, parts.findController))
    , m_close(new QPushButton(SheetTexts::cancel()))
{
    FindState& finding = parts.finding;
    prepareSheet(this, 600);
    m_close->setObjectName(QStringLiteral("close"));
    // In a dialog a push button is auto-default, so Return in the link field could press this one
    // and close the sheet.
    static_cast<QPushButton*>(m_close)->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(18);
    layout->addWidget(m_form);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    // Closing leaves whatever runs running.
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_findController.closeAddProduct(); });
    for (auto signal : { &FindState::addingProductChanged, &FindState::findProgressChanged })
        connect(&finding, signal, this, &AddProductSheet::refresh);
    refresh();
}

void AddProductSheet::refresh()
{
    // running() reads the state directly, so the caption is right even if the form has not redrawn
    // yet.
    m_close->setText(m_form->running() ? SheetTexts::close() : SheetTexts::cancel());
    // The form hears the same signals and swaps its blocks in its own refresh. The zero timer puts
    // the measuring off to the event loop, and having this as context cancels it if the sheet is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { adjustSheet(this); });
}

AddProductScreen::AddProductScreen(const ScreenParts& parts, QWidget* parent)
    : QWidget(parent)
    , m_form(new AddProductForm(parts.finding, parts.review, parts.services, parts.findController))
    , m_signOut(new QPushButton(SheetTexts::signOut()))
{
    PreferencesState& preferences = parts.preferences;
    AccountController& accountController = parts.accountController;
    setWindowTitle(SheetTexts::appName());
    // A plain widget does not paint its palette's window colour unless told to.
    setAutoFillBackground(true);
    tone(this, Brand::Color::bg, QPalette::Window);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    static_cast<QPushButton*>(m_signOut)->setFlat(true);
    tone(m_signOut, brandColor(Brand::Color::muted), QPalette::ButtonText);
    // The capture refers to the controller itself, which must outlive this screen.
    connect(m_signOut, &QAbstractButton::clicked, this, [&accountController] { accountController.signOut(); });

    auto* banner = new TestModeBanner;
    follow(banner, preferences);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 12, 20, 12);
    header->setSpacing(10);
    header->addWidget(new LogoMark(24));
    header->addWidget(new TextLabel(SheetTexts::appName(), corvane::font(TextStyle::headline)));
    header->addStretch(1);
    header->addWidget(m_signOut);

    m_form->setFixedWidth(560);
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_form);
    middle->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    layout->addLayout(header);
    layout->addStretch(1);
    layout->addLayout(middle);
    layout->addStretch(1);
    // Equal stretches above and below would centre the form; this fixed space lifts it by 30
    // pixels when there is room to spare.
    layout->addSpacing(60);
}

} // namespace corvane
