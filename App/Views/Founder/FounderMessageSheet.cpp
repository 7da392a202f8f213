#include "Views/Founder/FounderMessageSheet.h"

#include "Core/Characters.h"
#include "Core/Error.h"
#include "Model/FounderController.h"
#include "Model/FounderMessageFormat.h"
#include "Model/ModelCore.h"
#include "Model/Ports/Desktop.h"
#include "Model/StillCurrent.h"
#include "Views/Onboarding/OnboardingTexts.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace corvane {

namespace {

QColor black(qreal alpha)
{
    QColor color(Qt::black);
    color.setAlphaF(float(alpha));
    return color;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The sheet's look is its own: white, black text, whatever the application's look.
QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0xB4, 0xD5, 0xFE));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, black(0.4));
    return palette;
}

} // namespace

LightButton::LightButton(const QString& title, bool filled, QWidget* parent)
    : QPushButton(title, parent)
    , m_filled(filled)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
}

QSize LightButton::sizeHint() const
{
    const QFont font = systemFont(13, QFont::DemiBold);
    return QSize(int(std::ceil(QFontMetricsF(font).horizontalAdvance(text()))) + 28, 32);
}

void LightButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.75 : isEnabled() ? 1 : 0.5);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(m_filled ? QColor(Qt::black) : QColor(Qt::white));
    painter.setPen(QPen(m_filled ? black(0) : black(0.2), 1));
    painter.drawPath(continuousRoundedRect(shape, 8));
    painter.setPen(m_filled ? Qt::white : Qt::black);
    painter.setFont(systemFont(13, QFont::DemiBold));
    // Drawn as given: a server's "&" is a character here, not a shortcut mark.
    painter.drawText(rect(), Qt::AlignCenter, text());
}

FounderMessageSheet::FounderMessageSheet(
    ModelCore& model, FounderController& founderController, FounderMessage message, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_founderController(founderController)
    , m_message(std::move(message))
    , m_name(FounderMessageFormat::name(m_message))
    , m_firstName(FounderMessageFormat::firstName(m_name))
{
    setObjectName(QStringLiteral("founderMessageSheet"));
    setPalette(lightPalette());
    setAutoFillBackground(true);
    setFixedWidth(sheetWidth);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 5 + 22, 22, 22);
    outer->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* initials
        = plainLabel(FounderMessageFormat::initials(m_name), systemFont(15, QFont::DemiBold), Qt::white, this);
    initials->setObjectName(QStringLiteral("initials"));
    initials->setAlignment(Qt::AlignCenter);
    initials->setFixedSize(40, 40);
    initials->setStyleSheet(QStringLiteral("QLabel { background: black; border-radius: 20px; color: white; }"));
    header->addWidget(initials);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* name = plainLabel(m_name, systemFont(15, QFont::Bold), Qt::black, this);
    name->setObjectName(QStringLiteral("name"));
    auto* when = plainLabel(OnboardingTexts::fromCorvane(FounderMessageFormat::ago(m_message.created_at, model.now())),
        systemFont(12), black(0.55), this);
    when->setObjectName(QStringLiteral("when"));
    who->addWidget(name);
    who->addWidget(when);
    header->addLayout(who, 1);
    outer->addLayout(header);

    auto* body = plainLabel(m_message.body, systemFont(14), Qt::black, this);
    body->setObjectName(QStringLiteral("body"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    outer->addWidget(body);

    m_confirmation = plainLabel(OnboardingTexts::sentConfirmation(m_firstName), systemFont(13), green(), this);
    m_confirmation->setObjectName(QStringLiteral("confirmation"));
    m_confirmation->setWordWrap(true);
    m_confirmation->setContentsMargins(10, 10, 10, 10);
    m_confirmation->setStyleSheet(QStringLiteral("QLabel { background: rgb(232, 245, 227); border-radius: 8px; }"));
    outer->addWidget(m_confirmation);

    m_editorBox = new QWidget(this);
    m_editorBox->setFixedHeight(96);
    m_editor = new QPlainTextEdit(m_editorBox);
    m_editor->setObjectName(QStringLiteral("replyEditor"));
    m_editor->setAccessibleName(OnboardingTexts::yourReply());
    m_editor->setFont(systemFont(13));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPalette(lightPalette());
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; border: 1px solid rgba(0, 0, 0, 51); "
                                           "border-radius: 8px; padding: 4px; color: black; }"));
    m_placeholder = plainLabel(OnboardingTexts::replyPlaceholder(m_firstName), systemFont(13), black(0.4), m_editorBox);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setWordWrap(true);
    // Outside any layout a label keeps a default size and cuts its text: it is given the
    // editor's width, less the text's margins, and the height its lines need.
    const int placeholderWidth = sheetWidth - 2 * 22 - 2 * 11;
    m_placeholder->setGeometry(11, 6, placeholderWidth, m_placeholder->heightForWidth(placeholderWidth));
    auto* editorLayout = new QVBoxLayout(m_editorBox);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(m_editor);
    m_placeholder->raise();
    outer->addWidget(m_editorBox);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        limitReply();
        m_placeholder->setVisible(m_editor->toPlainText().isEmpty());
    });

    m_errorLabel = plainLabel(QString(), systemFont(12), Qt::red, this);
    m_errorLabel->setObjectName(QStringLiteral("error"));
    m_errorLabel->setWordWrap(true);
    outer->addWidget(m_errorLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    if (const std::optional<QUrl> link = FounderMessageFormat::safeLink(m_message.link_url)) {
        m_linkButton = new LightButton(FounderMessageFormat::linkTitle(m_message), false, this);
        m_linkButton->setObjectName(QStringLiteral("link"));
        connect(m_linkButton, &QAbstractButton::clicked, this, [this, url = *link] {
            // A mail link goes to the mail program; a page to the browser. Both as one argument.
            if (url.scheme().compare(u"mailto", Qt::CaseInsensitive) == 0) {
                if (const std::shared_ptr<Desktop>& desktop = m_model.services().desktop)
                    desktop->startDetached(QStringLiteral("xdg-open"), { url.toString(QUrl::FullyEncoded) });
            } else {
                m_model.openLink(url);
            }
        });
        buttons->addWidget(m_linkButton);
    }
    buttons->addStretch();
    m_closeButton = new LightButton(OnboardingTexts::close(), false, this);
    m_closeButton->setObjectName(QStringLiteral("close"));
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { m_founderController.closeFounderMessage(); });
    buttons->addWidget(m_closeButton);
    m_replyButton = new LightButton(OnboardingTexts::reply(), true, this);
    m_replyButton->setObjectName(QStringLiteral("reply"));
    connect(m_replyButton, &QAbstractButton::clicked, this, &FounderMessageSheet::tapReply);
    buttons->addWidget(m_replyButton);
    outer->addLayout(buttons);

    // Escape is "Close": the message is dismissed on the service too, not just hidden.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_founderController.closeFounderMessage(); });

    follow();
}

void FounderMessageSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The sheet fills the window it is shown in, edge to edge, in its own light look.
    if (QWidget* host = parentWidget()) {
        if (QLayout* layout = host->layout())
            layout->setContentsMargins(0, 0, 0, 0);
        host->setPalette(lightPalette());
        host->adjustSize();
    }
}

void FounderMessageSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 5), green());
}

void FounderMessageSheet::limitReply()
{
    const QString text = m_editor->toPlainText();
    if (characterCount(text) <= longestReply)
        return;
    const QSignalBlocker block(m_editor);
    m_editor->setPlainText(firstCharacters(text, longestReply));
    m_editor->moveCursor(QTextCursor::End);
}

void FounderMessageSheet::tapReply()
{
    if (!m_replying) {
        m_replying = true;
        follow();
        m_editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString text = m_editor->toPlainText().trimmed();
    if (text.isEmpty()) {
        m_error = OnboardingTexts::writeFirst();
        follow();
        m_editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_sending = true;
    m_error.reset();
    follow();
    send(text);
}

QCoro::Task<void> FounderMessageSheet::send(QString text)
{
    const StillCurrent still = StillCurrent(this);
    std::optional<QString> failure;
    try {
        co_await m_founderController.replyFounderMessage(text);
    } catch (const Error& error) {
        const QString description = error.errorDescription();
        failure = description.isEmpty() ? OnboardingTexts::couldNotSend() : description;
    } catch (...) {
        failure = OnboardingTexts::couldNotSend();
    }
    // The sheet may have been closed while the reply was on its way; the reply still went.
    if (!still)
        co_return;
    if (failure)
        m_error = failure;
    else
        m_sent = true;
    m_sending = false;
    follow();
}

void FounderMessageSheet::follow()
{
    m_confirmation->setVisible(m_sent);
    m_editorBox->setVisible(!m_sent && m_replying);
    m_placeholder->setVisible(m_editor->toPlainText().isEmpty());
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_replyButton->setVisible(!m_sent);
    m_replyButton->setEnabled(!m_sending);
    m_replyButton->setText(m_sending ? OnboardingTexts::sending()
            : m_replying             ? OnboardingTexts::sendReply()
                                     : OnboardingTexts::reply());
    m_replyButton->updateGeometry();
    fitWindow();
}

void FounderMessageSheet::fitWindow()
{
    // The wrapped message makes the window's layout give up its minimum height, so a window left
    // alone would not grow when the editor or the error appears, and they would overlap.
    if (!isVisible())
        return;
    QWidget* top = window();
    if (QLayout* own = layout())
        own->activate();
    if (top != this && top->layout())
        top->layout()->activate();
    top->adjustSize();
}

} // namespace corvane
