#include "Shell/Banners.h"

#include "Model/AppModel.h"
#include "Posting/PostingPort.h"
#include "Shell/ShellTexts.h"
#include "Shell/Tone.h"
#include "Theme/ControlSize.h"
#include "Theme/Fonts.h"
#include "Theme/SymbolView.h"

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
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(pointSize(TextStyle::callout), QFont::Medium));
    tone(label, color);
    return label;
}

} // namespace

TestModeBanner::TestModeBanner(AppModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("testModeBanner"));
    QHBoxLayout* row = bannerRow(this);
    row->addWidget(new SymbolView(QStringLiteral("testtube.2"), 14, &Brand::warn, this));
    row->addWidget(bannerText(ShellTexts::practiceBanner(), Brand::Color::warn, this));
    row->addStretch();
    setVisible(model.prefs().testMode);
    connect(&model.preferences(), &PreferencesState::prefsChanged, this,
        [this, &model] { setVisible(model.prefs().testMode); });
}

void TestModeBanner::paintEvent(QPaintEvent*)
{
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
        if (PostingPort* posting = model.services().posting.get())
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

} // namespace corvane
