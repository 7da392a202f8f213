/*
 * Lays out three notice strips and ties each one's visibility to a piece of model state. Each
 * constructor fills a row made by bannerRow(), sets the visibility from the current state and then
 * follows the matching change signal, so a strip is right from the start and afterwards. Buttons
 * only call the model; the strip disappears when the model's signal comes back.
 */
#include "Views/Shell/Banners.h"

#include "Model/AppModel.h"
#include "Model/Ports/PostingActions.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Shell/Tone.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace corvane {

namespace {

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
    // Notices are shown literally: QLabel's default would detect markup in the text and render it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(pointSize(TextStyle::callout), QFont::Medium));
    tone(label, color);
    return label;
}

} // namespace

TestModeBanner::TestModeBanner(ModelCore& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("testModeBanner"));
    QHBoxLayout* row = bannerRow(this);
    row->addWidget(new SymbolView(QStringLiteral("testtube.2"), 14, &Brand::warn, this));
    row->addWidget(bannerText(ShellTexts::practiceBanner(), Brand::Color::warn, this));
    row->addStretch();
    setVisible(model.prefs().testMode);
    // The strip is the context object, so the connection ends with it; the model is captured by
    // reference and must outlive the strip.
    connect(&model.preferences(), &PreferencesState::prefsChanged, this,
        [this, &model] { setVisible(model.prefs().testMode); });
}

void TestModeBanner::paintEvent(QPaintEvent*)
{
    // The colour is asked for at each paint rather than stored, so a repaint picks up whatever
    // Brand gives then.
    QPainter(this).fillRect(rect(), Brand::warnBg());
}

PausedBanner::PausedBanner(AppModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pausedBanner"));
    QHBoxLayout* row = bannerRow(this);
    row->addWidget(new SymbolView(QStringLiteral("pause.circle.fill"), 14, &Brand::bad, this));
    row->addWidget(bannerText(ShellTexts::pausedBanner(), Brand::Color::bad, this));
    row->addStretch();
    m_resume = new QPushButton(ShellTexts::resume(), this);
    setControlSize(m_resume, ControlSize::small);
    m_resume->setFont(systemFont(pointSize(TextStyle::callout) - 1, QFont::Medium));
    tone(m_resume, Brand::Color::bad, QPalette::ButtonText);
    row->addWidget(m_resume);
    connect(m_resume, &QPushButton::clicked, this, [&model] {
        // Does not hide the strip itself: that waits for pausedChanged, so with no posting port
        // the click leaves it showing.
        if (PostingActions* posting = model.postingActions())
            posting->setPaused(false);
    });
    setVisible(model.posting().paused());
    connect(
        &model.posting(), &PostingState::pausedChanged, this, [this, &model] { setVisible(model.posting().paused()); });
}

void PausedBanner::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Brand::badBg());
}

StoreBanner::StoreBanner(AppModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("storeBanner"));
    QHBoxLayout* row = bannerRow(this);
    // Aligned to the top, as the dismiss button is, so both stay beside the first line when a long
    // notice wraps.
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 14, &Brand::bad, this), 0, Qt::AlignTop);
    m_text = bannerText(QString(), Brand::Color::bad, this);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    m_dismiss = new QPushButton(ShellTexts::storeNoticeDismiss(), this);
    setControlSize(m_dismiss, ControlSize::small);
    m_dismiss->setFont(systemFont(pointSize(TextStyle::callout) - 1, QFont::Medium));
    tone(m_dismiss, Brand::Color::bad, QPalette::ButtonText);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QPushButton::clicked, this, [&model] { model.dismissStoreNotice(); });
    const auto show = [this, &model] {
        const std::optional<QString>& notice = model.notices().storeNotice();
        m_text->setText(notice.value_or(QString()));
        // Visibility follows whether a notice exists, not its text: none clears the label and
        // hides the strip, while a present but empty one would still show it.
        setVisible(notice.has_value());
    };
    show();
    connect(&model.notices(), &NoticeState::storeNoticeChanged, this, show);
}

void StoreBanner::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Brand::badBg());
}

} // namespace corvane
