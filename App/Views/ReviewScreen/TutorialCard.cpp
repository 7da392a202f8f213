/*
 * Lays out a short invitation in a row, with an icon, two lines of text and two buttons, over a
 * rounded wash it paints itself. Both buttons hand straight over to the settings controller, one
 * to open the tutorial and one to decline the card. The card keeps no state and does not hide
 * itself on a click, so taking it off the screen is up to its owner.
 */
#include "Views/ReviewScreen/TutorialCard.h"

#include "Model/SettingsController.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

TutorialCard::TutorialCard(SettingsController& settingsController, QWidget* parent)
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
    texts->addWidget(new TextLabel(ReviewTexts::cardTitle(), systemFont(12.5, QFont::DemiBold), Tints::text, this));
    auto* line = new TextLabel(ReviewTexts::cardLine(), systemFont(12), Tints::secondary, this);
    line->setWordWrap(true);
    texts->addWidget(line);
    // The text column has the row's only stretch factor, so it takes the spare width and the
    // buttons stay at the right end.
    row->addLayout(texts, 1);
    row->addSpacing(8);
    auto* watch = new PrimaryButton(QStringLiteral("play.fill"), ReviewTexts::watch(), this);
    watch->setObjectName(QStringLiteral("watch"));
    auto* notNow = new QPushButton(ReviewTexts::notNow(), this);
    notNow->setObjectName(QStringLiteral("notNow"));
    row->addWidget(watch);
    row->addWidget(notNow);
    // Both handlers capture the controller by reference and the card stores no other link to it,
    // so the controller has to outlive the buttons.
    connect(watch, &QAbstractButton::clicked, this, [&settingsController] { settingsController.openTutorial(); });
    connect(
        notNow, &QAbstractButton::clicked, this, [&settingsController] { settingsController.declineTutorialCard(); });
}

// Qt paints a parent before its children, so the wash lies beneath the icon, text and buttons. The
// tint is fetched on each paint rather than stored.
void TutorialCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Tints::secondaryWash());
    painter.drawPath(continuousRoundedRect(rect(), 10));
}

} // namespace corvane
