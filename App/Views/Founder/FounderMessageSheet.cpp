/*
 * Shows one message with its sender, an optional link and a way to reply. What is visible follows
 * from four members, `m_replying`, `m_sending`, `m_sent` and `m_error`: the handlers change them
 * and then call `follow`, which brings the widgets in line. The reply button works in two steps,
 * the first press opening the editor and the next one sending. Sending runs as a coroutine that
 * can outlive the sheet, so it touches members again only after checking that the sheet is still
 * there.
 */
#include "Views/Founder/FounderMessageSheet.h"

#include "Core/Characters.h"
#include "Core/DetachedTask.h"
#include "Core/Error.h"
#include "Model/AppServices.h"
#include "Model/FounderController.h"
#include "Model/FounderMessageFormat.h"
#include "Model/Ports/Desktop.h"
#include "Model/StillCurrent.h"
#include "Views/Founder/FounderTexts.h"
#include "Views/ScreenParts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/Panel.h"
#include "Views/Widgets/PlainText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The sheet's own colours: fixed, the same in the light and the dark look.
QColor blackAt(qreal alpha)
{
    // `alpha` runs from 0, invisible, to 1, solid black.
    QColor color(Qt::black);
    color.setAlphaF(float(alpha));
    return color;
}
QColor black()
{
    // A function and not a constant, because the panels and labels below are given their colours
    // as functions.
    return Qt::black;
}
QColor white()
{
    return Qt::white;
}
QColor dated()
{
    return blackAt(0.55);
}
QColor prompt()
{
    return blackAt(0.4);
}
QColor rim()
{
    return blackAt(0.2);
}
QColor green()
{
    return FounderMessageSheet::green();
}
QColor confirmationFill()
{
    return QColor::fromRgbF(0.91f, 0.96f, 0.89f);
}
// A red that reads on white: the light look's own.
QColor red()
{
    return Brand::color(Brand::Color::bad, Scheme::light);
}

// White with black text whatever the application's look, down to what is typed into the reply and
// the selection in it: every role the sheet's widgets draw with is set here, so a change of the
// application's look passes it by.
QPalette lightPalette()
{
    // Starts from the light look, so the roles not replaced below keep its colours.
    QPalette palette = Brand::palette(Scheme::light);
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::Button })
        palette.setColor(role, Qt::white);
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(role, Qt::black);
    palette.setColor(QPalette::PlaceholderText, prompt());
    return palette;
}

// A button of the sheet: black on white with a light rim, or white on black when filled.
class LightButton : public QPushButton {
public:
    LightButton(const QString& title, bool filled, QWidget* parent)
        : QPushButton(title, parent)
        , m_filled(filled)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(systemFont(13, QFont::DemiBold));
        setFixedHeight(32);
        // Keeps Return in a dialog from pressing whichever of these buttons has the focus.
        setAutoDefault(false);
    }

    QSize sizeHint() const override
    {
        // Measured with the flag that `paintEvent` draws with, so a shortcut mark takes no width.
        // A title 40 wide gives 40 + 2 * 14 = 68.
        return { fontMetrics().size(Qt::TextShowMnemonic, text()).width() + 2 * 14, 32 };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Being pressed is tested first, then being disabled; the value fades the fill, the rim
        // and the text together.
        painter.setOpacity(isDown() ? 0.75 : isEnabled() ? 1 : 0.5);
        // A pen one wide is centred on its path, so half a pixel inwards keeps the rim inside the
        // widget: 100 wide runs from 0.5 to 99.5.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(m_filled ? black() : white());
        // A filled button gets a fully transparent rim, so both kinds have the same shape.
        painter.setPen(QPen(m_filled ? blackAt(0) : rim(), 1));
        painter.drawPath(continuousRoundedRect(shape, 8));
        painter.setPen(m_filled ? white() : black());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
        // A ring for the keyboard's focus only: a click or the sheet opening leaves none.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(green(), 1.5));
            // Moved in by 1.5 with the corner radius reduced by the same amount, from 8 to 6.5, so
            // the ring runs parallel to the edge.
            painter.drawPath(continuousRoundedRect(shape.adjusted(1.5, 1.5, -1.5, -1.5), 6.5));
        }
    }

private:
    bool m_filled;
};

} // namespace

// The message is moved into `m_message`, and the name is then read from that member, not from the
// emptied parameter. The first name is taken from `m_name` in turn, so these three members must be
// declared in this order.
FounderMessageSheet::FounderMessageSheet(const ScreenParts& parts, FounderMessage message, QWidget* parent)
    : QWidget(parent)
    , m_services(parts.services)
    , m_founderController(parts.founderController)
    , m_message(std::move(message))
    , m_name(FounderMessageFormat::name(m_message))
    , m_firstName(FounderMessageFormat::firstName(m_name))
{
    const AppServices& services = parts.services;
    setObjectName(QStringLiteral("founderMessageSheet"));
    setFixedWidth(sheetWidth);
    setPalette(lightPalette());
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    // The extra 5 at the top leaves room for the green strip that `paintEvent` draws.
    outer->setContentsMargins(22, 5 + 22, 22, 22);
    outer->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // A corner radius of half the 40 pixel side makes the badge round.
    auto* badge = new Panel(20, black, nullptr, 1, this);
    badge->setFixedSize(40, 40);
    auto* initials
        = new TextLabel(FounderMessageFormat::initials(m_name), systemFont(15, QFont::DemiBold), white, badge);
    initials->setObjectName(QStringLiteral("initials"));
    initials->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(badge))->addWidget(initials);
    badge->layout()->setContentsMargins(0, 0, 0, 0);
    header->addWidget(badge);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* name = new TextLabel(m_name, systemFont(15, QFont::Bold), black, this);
    name->setObjectName(QStringLiteral("name"));
    auto* when = new TextLabel(
        FounderTexts::fromCorvane(FounderMessageFormat::ago(m_message.created_at, services.clock->now())),
        systemFont(12), dated, this);
    when->setObjectName(QStringLiteral("when"));
    who->addWidget(name);
    who->addWidget(when);
    header->addLayout(who, 1);
    outer->addLayout(header);

    auto* body = new TextLabel(m_message.body, systemFont(14), black, this);
    body->setObjectName(QStringLiteral("body"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    outer->addWidget(body);

    // Made at once but shown only after a reply went out; `follow` switches between this box and
    // the editor.
    m_confirmationBox = new Panel(8, confirmationFill, nullptr, 1, this);
    m_confirmation
        = new TextLabel(FounderTexts::sentConfirmation(m_firstName), systemFont(13), green, m_confirmationBox);
    m_confirmation->setObjectName(QStringLiteral("confirmation"));
    m_confirmation->setWordWrap(true);
    auto* confirmationLayout = new QVBoxLayout(m_confirmationBox);
    confirmationLayout->setContentsMargins(10, 10, 10, 10);
    confirmationLayout->addWidget(m_confirmation);
    outer->addWidget(m_confirmationBox);

    // The editor draws no frame or background of its own: the rounded box around it does.
    m_editorBox = new Panel(8, white, rim, 1, this);
    m_editorBox->setFixedHeight(96);
    m_editor = new QPlainTextEdit(m_editorBox);
    m_editor->setObjectName(QStringLiteral("replyEditor"));
    m_editor->setAccessibleName(FounderTexts::yourReply());
    m_editor->setFont(systemFont(13));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->viewport()->setAutoFillBackground(false);
    QPalette editorPalette = lightPalette();
    // The light palette fills the base with white, which would cover the box behind the editor.
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    m_editor->setPalette(editorPalette);
    m_placeholder = new TextLabel(FounderTexts::replyPlaceholder(m_firstName), systemFont(13), prompt, m_editorBox);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    // The label lies over the editor, so clicks have to pass through it to reach the text.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setWordWrap(true);
    // Outside any layout a label keeps a default size and cuts its text: it is given the
    // editor's width, less the text's margins, and the height its lines need.
    const int placeholderWidth = sheetWidth - 2 * 22 - 2 * 11;
    // The 22 is the side margin of the outer layout and the 11 is the label's own offset, so a
    // change to either belongs in the width above too.
    m_placeholder->setGeometry(11, 6, placeholderWidth, m_placeholder->heightForWidth(placeholderWidth));
    auto* editorLayout = new QVBoxLayout(m_editorBox);
    editorLayout->setContentsMargins(2, 2, 2, 2);
    editorLayout->addWidget(m_editor);
    // Keeps the label in front of the editor, which fills the box.
    m_placeholder->raise();
    outer->addWidget(m_editorBox);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // Runs first, so the placeholder is judged by the text that remains after cutting.
        limitReply();
        m_placeholder->setVisible(m_editor->toPlainText().isEmpty());
    });

    m_errorLabel = new TextLabel(QString(), systemFont(12), red, this);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setWordWrap(true);
    outer->addWidget(m_errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Without a link that passes `safeLink` there is no button at all.
    if (const std::optional<QUrl> link = FounderMessageFormat::safeLink(m_message.link_url)) {
        // Drawn as sent: a server's "&" is a character here, not a shortcut mark.
        m_linkButton = new LightButton(mnemonicSafe(FounderMessageFormat::linkTitle(m_message)), false, this);
        m_linkButton->setObjectName(QStringLiteral("link"));
        // The address is copied into the handler, since `link` is gone once this block ends.
        connect(m_linkButton, &QAbstractButton::clicked, this, [this, url = *link] {
            // A mail link goes to the mail program; a page to the browser. Both as one argument.
            if (url.scheme().compare(u"mailto", Qt::CaseInsensitive) == 0) {
                // Without a desktop port a mail link does nothing. Full encoding turns spaces and
                // the like into percent codes within the one argument.
                if (const std::shared_ptr<Desktop>& desktop = m_services.desktop)
                    desktop->startDetached(QStringLiteral("xdg-open"), { url.toString(QUrl::FullyEncoded) });
            } else {
                Desktop::open(m_services.desktop.get(), url);
            }
        });
        buttons->addWidget(m_linkButton);
    }
    // Pushes Close and Reply to the right, away from the link.
    buttons->addStretch();
    m_closeButton = new LightButton(FounderTexts::close(), false, this);
    m_closeButton->setObjectName(QStringLiteral("close"));
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { m_founderController.closeFounderMessage(); });
    buttons->addWidget(m_closeButton);
    m_replyButton = new LightButton(FounderTexts::reply(), true, this);
    m_replyButton->setObjectName(QStringLiteral("reply"));
    connect(m_replyButton, &QAbstractButton::clicked, this, &FounderMessageSheet::tapReply);
    buttons->addWidget(m_replyButton);
    outer->addLayout(buttons);

    // Escape is "Close": the message is dismissed on the service too, not just hidden.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works while the focus is on the sheet or anything in it, the editor included, but not
    // elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_founderController.closeFounderMessage(); });

    // Hides the parts that do not apply yet; without it the empty error line and the confirmation
    // would show from the start.
    follow();
}

void FounderMessageSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only the strip is drawn here; the white behind it comes from the palette's automatic fill.
    painter.fillRect(QRect(0, 0, width(), 5), green());
}

void FounderMessageSheet::limitReply()
{
    const QString text = m_editor->toPlainText();
    if (characterCount(text) <= longestReply)
        return;
    // Setting the text would fire `textChanged` and call this method again from within itself.
    const QSignalBlocker block(m_editor);
    m_editor->setPlainText(firstCharacters(text, longestReply));
    // Setting the text puts the cursor at the start, so typing would go on in front of the reply.
    m_editor->moveCursor(QTextCursor::End);
}

void FounderMessageSheet::tapReply()
{
    // The first press only opens the editor. Nothing here sets the flag back, so every later press
    // tries to send.
    if (!m_replying) {
        m_replying = true;
        // The editor is made visible before it gets the focus, which a hidden widget cannot hold.
        follow();
        m_editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Spaces and line breaks at the ends are dropped, so a reply made only of them counts as empty
    // and brings up the error.
    const QString text = m_editor->toPlainText().trimmed();
    if (text.isEmpty()) {
        m_error = FounderTexts::writeFirst();
        follow();
        m_editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    // `follow` disables the button while this is set, so a second press cannot send the reply
    // twice. An error from an earlier attempt is cleared at the same time.
    m_sending = true;
    m_error.reset();
    follow();
    runDetached(send(text), "Sending a message to the founder");
}

// Takes the text by value, so the coroutine has its own copy after `tapReply` has returned.
QCoro::Task<void> FounderMessageSheet::send(QString text)
{
    // Has to be made before the wait, while the sheet certainly exists.
    const StillCurrent still = StillCurrent(this);
    // Kept in a local and not in `m_error`, because the sheet may be gone by the time a failure is
    // caught.
    std::optional<QString> failure;
    try {
        co_await m_founderController.replyFounderMessage(text);
    } catch (const Error& error) {
        const QString description = error.errorDescription();
        // An error's own description is shown when it has one, else the general text, which other
        // exceptions get as well.
        failure = description.isEmpty() ? FounderTexts::couldNotSend() : description;
    } catch (...) {
        failure = FounderTexts::couldNotSend();
    }
    // The sheet may have been closed while the reply was on its way; the reply still went.
    if (!still)
        co_return;
    // After a failure `m_replying` stays set and the text stays in the editor, so the user can
    // press the button again.
    if (failure)
        m_error = failure;
    else
        m_sent = true;
    // Reset after success and failure alike, or the button would stay disabled after an error.
    m_sending = false;
    follow();
}

void FounderMessageSheet::follow()
{
    m_confirmationBox->setVisible(m_sent);
    // A sent reply takes precedence over the reply mode, which is still on at that point.
    m_editorBox->setVisible(!m_sent && m_replying);
    m_placeholder->setVisible(m_editor->toPlainText().isEmpty());
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_replyButton->setVisible(!m_sent);
    m_replyButton->setEnabled(!m_sending);
    // Sending is tested first, since `m_replying` is true then too.
    m_replyButton->setText(m_sending ? FounderTexts::sending()
            : m_replying             ? FounderTexts::sendReply()
                                     : FounderTexts::reply());
    // The button's width depends on its title, so the layout has to ask for it again.
    m_replyButton->updateGeometry();
}

} // namespace corvane
