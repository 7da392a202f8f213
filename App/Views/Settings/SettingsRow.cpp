/*
 * Builds a settings row as a horizontal line of icon, texts and control, with a divider beneath.
 * The note and the divider are created in every case and merely hidden when not wanted, so their
 * setters can bring them in later without rebuilding the layout. The getters read that hidden flag
 * back instead of keeping a second copy of the state.
 */
#include "Views/Settings/SettingsRow.h"

#include "Views/Theme/Fonts.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Widgets/Divider.h"
#include "Views/Widgets/PlainText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int rowPadding = 12;
constexpr int itemSpacing = 12;
constexpr qreal iconSize = 18;

} // namespace

SettingsRow::SettingsRow(const QString& title, const std::optional<QString>& note, const std::optional<QString>& icon,
    bool divider, QWidget* control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, rowPadding, 0, rowPadding);
    // The spacing also keeps at least this much room between the texts and the control.
    line->setSpacing(itemSpacing);
    // The icon is settled at construction: without one m_icon stays null and the texts start at
    // the leading edge.
    if (icon) {
        m_icon = new PlatformIcon(*icon, iconSize, this);
        line->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new TextLabel(title, systemFont(13.5, QFont::Medium), Tints::text, this);
    m_title->setObjectName(QStringLiteral("rowTitle"));
    m_note = new TextLabel(note.value_or(QString()), systemFont(12), Tints::secondary, this);
    m_note->setObjectName(QStringLiteral("rowNote"));
    m_note->setMaxLines(0);
    // Wrapped text is measured before the final width is known; spare height goes below it.
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_note->setVisible(note.has_value());
    // A control taller than the texts leaves them centred, title and note kept together.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_note);
    texts->addStretch(1);
    // The stretch hands all spare width to the texts, which pushes the control to the trailing
    // end.
    line->addLayout(texts, 1);
    // A row may have no control, and control() then returns null. A given one becomes the row's
    // child and is deleted with it.
    if (control) {
        control->setParent(this);
        line->addWidget(control, 0, Qt::AlignVCenter);
    }
    column->addLayout(line);

    m_divider = new Divider(Qt::Horizontal, this);
    // A hidden widget takes no room in a Qt layout, so a row without its divider is also that much
    // shorter.
    m_divider->setVisible(divider);
    column->addWidget(m_divider);
}

QString SettingsRow::title() const
{
    return m_title->text();
}

void SettingsRow::setTitle(const QString& title)
{
    m_title->setText(title);
}

std::optional<QString> SettingsRow::note() const
{
    // isHidden is used rather than isVisible, which would be false for each note whenever the page
    // itself is not on screen.
    if (m_note->isHidden())
        return std::nullopt;
    return m_note->text();
}

void SettingsRow::setNote(const std::optional<QString>& note)
{
    // Presence decides, as in the constructor: an empty note that is present stays shown and
    // note() returns it as an empty string.
    m_note->setText(note.value_or(QString()));
    m_note->setVisible(note.has_value());
}

bool SettingsRow::hasDivider() const
{
    return !m_divider->isHidden();
}

void SettingsRow::setDivider(bool divider)
{
    m_divider->setVisible(divider);
}

QWidget* controlStrip(const QList<QWidget*>& widgets, int spacing, QWidget* parent)
{
    auto* strip = new QWidget(parent);
    auto* line = new QHBoxLayout(strip);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    for (QWidget* widget : widgets)
        line->addWidget(widget, 0, Qt::AlignVCenter);
    return strip;
}

} // namespace corvane
