/*
 * Builds a tinted panel with an icon, a title, a detail line naming the posting browser and a
 * button that opens the posting settings. Whether it is wanted is a separate static test on the
 * preferences and a count of approved replies; the panel never runs that test on itself, so its
 * owner has to ask. The detail text is made only in refresh(), which must run again after the
 * browser preference changes.
 */
#include "Views/ReviewScreen/SetupNudge.h"

#include "Model/ModelTexts.h"
#include "Model/PreferencesState.h"
#include "Model/Prefs.h"
#include "Model/SettingsController.h"
#include "Views/ReviewScreen/ReviewTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Half the opacity of the selection colour: an alpha of 0.8 gives 0.4. Panel is handed the
// function, not a finished colour.
QColor borderTint()
{
    QColor color = Brand::selected();
    color.setAlphaF(color.alphaF() * 0.5f);
    return color;
}

} // namespace

SetupNudge::SetupNudge(PreferencesState& preferences, SettingsController& settingsController, QWidget* parent)
    : Panel(12, &Brand::selectedBg, &borderTint, 1, parent)
    , m_preferences(preferences)
    , m_settingsController(settingsController)
    , m_detail(new TextLabel(QString(), systemFont(12.5), &Brand::muted))
    , m_setUp(new QPushButton(ReviewTexts::setUp()))
{
    m_detail->setWordWrap(true);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new TextLabel(ReviewTexts::nudgeTitle(), systemFont(13.5, QFont::DemiBold));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(m_detail);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(new SymbolView(QStringLiteral("person.crop.circle.badge.checkmark"), 18, &Brand::accent));
    row->addLayout(column, 1);
    row->addWidget(m_setUp);
    connect(m_setUp, &QAbstractButton::clicked, this,
        [this] { m_settingsController.openSettings(SettingsTab::posting, std::nullopt); });
    // The detail label was created empty, so this gives it its first text.
    refresh();
}

bool SetupNudge::wanted(const PreferencesState& preferences, int approved)
{
    const Prefs& prefs = preferences.prefs();
    // All four must hold: with a browser chosen, practice off and signedIn empty, 1 approved reply
    // gives true and 0 gives false.
    return !prefs.testMode && prefs.browserChosen && prefs.signedIn.isEmpty() && approved > 0;
}

void SetupNudge::refresh()
{
    m_detail->setText(ReviewTexts::nudgeDetail(ModelTexts::browserInSentence(m_preferences.prefs().browser)));
}

QString SetupNudge::detail() const
{
    return m_detail->text();
}

} // namespace corvane
