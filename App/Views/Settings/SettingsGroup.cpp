/*
 * Stacks rows under an optional heading and a divider line. The constructor fixes the outer column
 * once, and addRow touches only the nested m_rows layout, so later rows cannot land above the
 * divider.
 */
#include "Views/Settings/SettingsGroup.h"

#include "Views/Theme/Fonts.h"
#include "Views/Widgets/Divider.h"
#include "Views/Widgets/PlainText.h"

#include <QVBoxLayout>

namespace corvane {

SettingsGroup::SettingsGroup(const std::optional<QString>& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // What counts is whether a title was given, not its length: a present but empty string still
    // makes a label and the gap.
    if (title) {
        m_title = new TextLabel(*title, systemFont(15, QFont::DemiBold), Tints::text, this);
        m_title->setObjectName(QStringLiteral("groupTitle"));
        column->addWidget(m_title);
        column->addSpacing(6);
    }
    column->addWidget(new Divider(Qt::Horizontal, this));
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
}

void SettingsGroup::addRow(QWidget* row)
{
    // Taking the row as a child ties its lifetime to the group.
    row->setParent(this);
    m_rows->addWidget(row);
}

std::optional<QString> SettingsGroup::title() const
{
    if (!m_title)
        return std::nullopt;
    return m_title->text();
}

} // namespace corvane
