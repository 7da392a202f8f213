/*
 * Builds the strips shown across the window, each a row of symbol, text and optional buttons over
 * a flat fill. Two helpers give them the same margins and lettering. The strips with changing
 * content take an optional value: their setter fills the labels and then sets the visibility from
 * whether a value is present. Of the buttons, only Copy is wired up here; the others are handed
 * out through accessors for the owner to connect.
 */
#include "Views/Widgets/Banners.h"

#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Tone.h"
#include "Views/Widgets/SymbolView.h"
#include "Views/Widgets/WidgetTexts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Installs the row as the banner's own layout, so the banner owns it and a second call for the
// same banner would not work.
QHBoxLayout* bannerRow(QWidget* banner)
{
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(8);
    return row;
}

QLabel* bannerText(const QString& text, Brand::Color color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps QLabel from guessing at rich text, so a message holding "<b>" shows those
    // characters as they are.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(pointSize(TextStyle::callout), QFont::Medium));
    tone(label, color);
    return label;
}

} // namespace

TestModeBanner::TestModeBanner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("testModeBanner"));
    QHBoxLayout* row = bannerRow(this);
    row->addWidget(new SymbolView(QStringLiteral("testtube.2"), 14, &Brand::warn, this));
    row->addWidget(bannerText(WidgetTexts::practiceBanner(), Brand::Color::warn, this));
    row->addStretch();
}

void TestModeBanner::paintEvent(QPaintEvent*)
{
    // The painter is a temporary that ends with this statement, before the handler returns. The
    // colour is asked for at each paint rather than stored.
    QPainter(this).fillRect(rect(), Brand::warnBg());
}

PausedBanner::PausedBanner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pausedBanner"));
    QHBoxLayout* row = bannerRow(this);
    row->addWidget(new SymbolView(QStringLiteral("pause.circle.fill"), 14, &Brand::bad, this));
    row->addWidget(bannerText(WidgetTexts::pausedBanner(), Brand::Color::bad, this));
    row->addStretch();
    m_resume = new QPushButton(WidgetTexts::resume(), this);
    setControlSize(m_resume, ControlSize::small);
    m_resume->setFont(systemFont(pointSize(TextStyle::callout) - 1, QFont::Medium));
    // Tints only the button's lettering, through the ButtonText role; the default role of the
    // helper is used for labels.
    tone(m_resume, Brand::Color::bad, QPalette::ButtonText);
    row->addWidget(m_resume);
}

void PausedBanner::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Brand::badBg());
}

StoreBanner::StoreBanner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("storeBanner"));
    QHBoxLayout* row = bannerRow(this);
    // Top alignment keeps the symbol beside the first line when a long notice wraps; the dismiss
    // button below gets the same.
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 14, &Brand::bad, this), 0, Qt::AlignTop);
    m_text = bannerText(QString(), Brand::Color::bad, this);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch of 1 gives the text all the spare width, which pushes the button to the right
    // edge without a separate spacer.
    row->addWidget(m_text, 1);
    m_dismiss = new QPushButton(WidgetTexts::storeNoticeDismiss(), this);
    setControlSize(m_dismiss, ControlSize::small);
    m_dismiss->setFont(systemFont(pointSize(TextStyle::callout) - 1, QFont::Medium));
    tone(m_dismiss, Brand::Color::bad, QPalette::ButtonText);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
}

// Visibility follows the presence of a value, not its length: an empty string that is present
// still shows the strip. Without a value the old text is cleared too, so the label never keeps a
// notice that is gone. The constructor does not hide the strip, so call this before the first
// show, even with none.
void StoreBanner::setNotice(const std::optional<QString>& notice)
{
    m_text->setText(notice.value_or(QString()));
    setVisible(notice.has_value());
}

void StoreBanner::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Brand::badBg());
}

CommandBanner::CommandBanner(QClipboard* clipboard, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("commandBanner"));
    QHBoxLayout* row = bannerRow(this);
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.circle"), 14, &Brand::warn, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    m_text = bannerText(QString(), Brand::Color::warn, this);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    // The command whole, on as many lines as it takes, in the letters a terminal shows.
    m_command = new QLabel(this);
    m_command->setObjectName(QStringLiteral("command"));
    m_command->setTextFormat(Qt::PlainText);
    m_command->setWordWrap(true);
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = systemFont(pointSize(TextStyle::callout), QFont::Medium);
    mono.setStyleHint(QFont::Monospace);
    // Replaces the family list that came with the system font while keeping its size and weight;
    // the generic name is the fallback when the first family is not installed.
    mono.setFamilies({ QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace") });
    m_command->setFont(mono);
    tone(m_command, Brand::Color::text);
    column->addWidget(m_command);
    // The text and command column takes the spare width, so both wrap there while the buttons stay
    // at the right.
    row->addLayout(column, 1);
    m_copy = new QPushButton(WidgetTexts::copyCommand(), this);
    m_close = new QPushButton(WidgetTexts::closeCommand(), this);
    for (QPushButton* button : { m_copy, m_close }) {
        setControlSize(button, ControlSize::small);
        button->setFont(systemFont(pointSize(TextStyle::callout) - 1, QFont::Medium));
        tone(button, Brand::Color::warn, QPalette::ButtonText);
        row->addWidget(button, 0, Qt::AlignTop);
    }
    // Reads the label at the moment of the click, so Copy always takes the command now shown,
    // without the line breaks that wrapping adds on screen. A clipboard passed in is kept as a
    // bare pointer and must outlive the banner; with null, the application's clipboard is looked
    // up at each click.
    connect(m_copy, &QPushButton::clicked, this,
        [this, clipboard] { (clipboard ? clipboard : QGuiApplication::clipboard())->setText(m_command->text()); });
}

// Sets both labels together, so an explanation never stands beside an earlier command; with none,
// both are emptied before the strip hides.
void CommandBanner::setCommand(const std::optional<Command>& command)
{
    m_text->setText(command ? command->text : QString());
    m_command->setText(command ? command->command : QString());
    setVisible(command.has_value());
}

void CommandBanner::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Brand::warnBg());
}

} // namespace corvane
