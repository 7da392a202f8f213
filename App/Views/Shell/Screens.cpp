#include "Shell/Screens.h"

#include "Product/ProductView.h"
#include "Review/KeysSheet.h"
#include "Review/ReviewScreen.h"
#include "Sent/SentView.h"
#include "Settings/SettingsPage.h"
#include "Settings/SettingsSidebar.h"
#include "Sheets/AddProductSheet.h"
#include "Sheets/BrowserQuestionSheet.h"
#include "Sheets/FindSheet.h"
#include "Sheets/PostingTermsSheet.h"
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
    screens.set(ScreenPlace::product, [](AppModel& m, QWidget* p) { return new ProductView(m, p); });
    screens.set(ScreenPlace::sent, [](AppModel& m, QWidget* p) { return new SentView(m, p); });
    screens.set(ScreenPlace::findSheet, [](AppModel& m, QWidget* p) { return new FindSheet(m, p); });
    screens.set(ScreenPlace::addProductSheet, [](AppModel& m, QWidget* p) { return new AddProductSheet(m, p); });
    screens.set(ScreenPlace::firstProduct, [](AppModel& m, QWidget* p) { return new AddProductScreen(m, p); });
    screens.set(
        ScreenPlace::browserQuestionSheet, [](AppModel& m, QWidget* p) { return new BrowserQuestionSheet(m, p); });
    screens.set(ScreenPlace::postingTermsSheet, [](AppModel& m, QWidget* p) { return new PostingTermsSheet(m, p); });
    screens.set(ScreenPlace::review, [](AppModel& model, QWidget* parent) { return new ReviewScreen(model, parent); });
    screens.set(ScreenPlace::keysSheet,
        [](AppModel& model, QWidget* parent) { return new KeysSheet(model, ReviewTexts::keyRows(), parent); });
    screens.set(
        ScreenPlace::settings, [](AppModel& model, QWidget* parent) { return new SettingsPage(model, parent); });
    screens.set(ScreenPlace::settingsSidebar,
        [](AppModel& model, QWidget* parent) { return new SettingsSidebar(model, parent); });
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
