#include "Shell/Screens.h"

#include "Assistant/ClaudePanel.h"
#include "Review/KeysSheet.h"
#include "Review/ReviewScreen.h"
#include "Shell/ShellTexts.h"
#include "Shell/Tone.h"
#include "Theme/Brand.h"
#include "Theme/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

Screens Screens::built()
{
    // Each screen group adds its makers here as it arrives.
    Screens screens;
    screens.set(ScreenPlace::review, [](AppModel& model, QWidget* parent) { return new ReviewScreen(model, parent); });
    screens.set(ScreenPlace::keysSheet,
        [](AppModel& model, QWidget* parent) { return new KeysSheet(model, ReviewTexts::keyRows(), parent); });
    screens.set(
        ScreenPlace::claudePanel, [](AppModel& model, QWidget* parent) { return new ClaudePanel(model, parent); });
    return screens;
}

QWidget* Screens::make(ScreenPlace place, AppModel& model, QWidget* parent) const
{
    if (const Make& maker = m_makers[size_t(place)])
        return maker(model, parent);
    return new PendingPlace(place, parent);
}

PendingPlace::PendingPlace(ScreenPlace place, QWidget* parent)
    : QWidget(parent)
    , m_place(place)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(6);
    layout->addStretch();
    auto* title = new QLabel(ShellTexts::placeTitle(place), this);
    title->setObjectName(QStringLiteral("placeTitle"));
    title->setFont(corvane::font(TextStyle::title3));
    title->setAlignment(Qt::AlignCenter);
    auto* line = new QLabel(ShellTexts::notInThisBuild(), this);
    line->setFont(corvane::font(TextStyle::callout));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    tone(line, Brand::Color::muted);
    layout->addWidget(title);
    layout->addWidget(line);
    layout->addStretch();
}

} // namespace corvane
