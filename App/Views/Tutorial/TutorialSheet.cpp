#include "Views/Tutorial/TutorialSheet.h"

#include "Core/Settings.h"
#include "Model/ModelCore.h"
#include "Platform/TutorialPlayer.h"
#include "Views/Onboarding/OnboardingTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Tutorial/PlayerView.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace corvane {

namespace {

const QString cardDoneKey = QStringLiteral("CVTutorialCardDone");

QFont semibold(TextStyle style)
{
    QFont font = corvane::font(style);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

TutorialSheet::TutorialSheet(ModelCore& model, TutorialPlayer& player, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_player(player)
{
    setObjectName(QStringLiteral("tutorialSheet"));
    setFixedWidth(sheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TextLabel(OnboardingTexts::howItWorks(), semibold(TextStyle::title3), Tints::text, this));
    titles->addWidget(
        new TextLabel(OnboardingTexts::howItWorksLine(), corvane::font(TextStyle::callout), Tints::secondary, this));
    header->addLayout(titles, 1);
    auto* done = new QPushButton(OnboardingTexts::done(), this);
    done->setObjectName(QStringLiteral("done"));
    header->addWidget(done);
    column->addLayout(header);
    const auto finish = [this] {
        m_player.pause();
        m_model.navigation().setShowTutorial(false);
    };
    connect(done, &QAbstractButton::clicked, this, finish);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, finish);

    // The video's own holder, so that it comes back to this place from full screen.
    auto* holder = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_video = new PlayerView(player, 10, holder);
    m_video->setFixedHeight((sheetWidth - 40) * 9 / 16);
    holderLayout->addWidget(m_video);
    column->addWidget(holder);

    auto* tip = new QHBoxLayout;
    tip->setSpacing(6);
    tip->addWidget(new SymbolView(QStringLiteral("person.2"), 15, &Brand::accent, this));
    tip->addWidget(new TextLabel(OnboardingTexts::tip(), corvane::font(TextStyle::callout), Tints::secondary, this), 1);
    column->addLayout(tip);
}

void TutorialSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_player.play();
    m_model.services().settings->setValue(cardDoneKey, true);
    m_model.track(QStringLiteral("tutorial_opened"));
}

void TutorialSheet::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_player.pause();
}

TutorialCard::TutorialCard(ModelCore& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tutorialCard"));
    setControlSize(this, ControlSize::small);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(
        new SymbolView(QStringLiteral("play.rectangle.fill"), pointSize(TextStyle::title3), &Brand::accent, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new TextLabel(OnboardingTexts::cardTitle(), systemFont(12.5, QFont::DemiBold), Tints::text, this));
    auto* line = new TextLabel(OnboardingTexts::cardLine(), systemFont(12), Tints::secondary, this);
    line->setWordWrap(true);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    auto* watch = new PrimaryButton(QStringLiteral("play.fill"), OnboardingTexts::watch(), this);
    watch->setObjectName(QStringLiteral("watch"));
    auto* notNow = new QPushButton(OnboardingTexts::notNow(), this);
    notNow->setObjectName(QStringLiteral("notNow"));
    row->addWidget(watch);
    row->addWidget(notNow);
    connect(watch, &QAbstractButton::clicked, this, [&model] { model.navigation().setShowTutorial(true); });
    connect(notNow, &QAbstractButton::clicked, this, [&model] {
        model.services().settings->setValue(cardDoneKey, true);
        model.navigation().setTutorialCard(false);
    });
}

void TutorialCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Tints::secondaryWash());
    painter.drawPath(continuousRoundedRect(rect(), 10));
}

} // namespace corvane
