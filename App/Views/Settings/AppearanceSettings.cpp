/*
 * Paints a three-part theme picker and ties it to the stored preference in both directions. A
 * click writes the chosen appearance into the preferences and then has the settings controller
 * apply it. A change of the preferences, made here or elsewhere, comes back through follow(),
 * which checks the matching button. The button group's ids are the Appearance values themselves,
 * which is what lets clicks, follow() and shown() convert with a plain cast.
 */
#include "Views/Settings/AppearanceSettings.h"

#include "Model/PreferencesState.h"
#include "Model/SettingsController.h"
#include "Views/Settings/SettingsGroup.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsTexts.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

namespace {

// One segment of the picker: its title, and a raised fill while it is the chosen one.
class Segment : public QAbstractButton {
public:
    Segment(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(systemFont(12.5, QFont::Medium));
    }

    // The title is drawn centred, so the extra 24 leaves 12 on either side: a title 40 wide gives
    // a segment of 64 by 22.
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(text()) + 24, 22 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            // The inset of 1.5 keeps the outline inside the widget and leaves a rim of the track
            // visible round the chosen segment.
            painter.setPen(QPen(Brand::border(), 0.5));
            painter.setBrush(Brand::surface());
            painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5));
        }
        painter.setPen(Brand::text());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The track the segments sit on.
class SegmentTrack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 6), Brand::surface2());
    }
};

} // namespace

AppearanceSettings::AppearanceSettings(
    PreferencesState& preferences, SettingsController& settingsController, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_settingsController(settingsController)
{
    setObjectName(QStringLiteral("appearanceSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* track = new SegmentTrack;
    track->setObjectName(QStringLiteral("themePicker"));
    track->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* line = new QHBoxLayout(track);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    // Indexed by the number of the Appearance, so the order here has to match the enum's values.
    const std::array<QString, 3> titles{ SettingsTexts::system(), SettingsTexts::light(), SettingsTexts::dark() };
    for (const Appearance appearance : allAppearances) {
        auto* segment = new Segment(titles[size_t(appearance)], track);
        m_segments->addButton(segment, int(appearance));
        line->addWidget(segment);
    }

    auto* group = new SettingsGroup(std::nullopt, this);
    group->addRow(new SettingsRow(SettingsTexts::theme(), std::nullopt, std::nullopt, false, track));
    column->addWidget(group);

    // idClicked comes from the user's clicks and not from setChecked(), so follow() can check a
    // button without writing the preference again. The choice is stored first because
    // applyAppearance() is handed no value.
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) {
        const auto appearance = Appearance(id);
        m_preferences.updatePrefs([appearance](Prefs& prefs) { prefs.appearance = appearance; });
        m_settingsController.applyAppearance();
    });
    connect(&preferences, &PreferencesState::prefsChanged, this, &AppearanceSettings::follow);
    follow();
}

Appearance AppearanceSettings::shown() const
{
    return Appearance(m_segments->checkedId());
}

void AppearanceSettings::follow()
{
    // button() gives null for an id the group does not hold, so the stored appearance has to be
    // one of allAppearances.
    m_segments->button(int(m_preferences.prefs().appearance))->setChecked(true);
}

} // namespace corvane
