/*
 * Lays out a centred placeholder: symbol, title, description and a column of actions, held in the
 * middle by equal stretches above and below. The setters and getters pass straight to the child
 * widgets, which hold the only copy of the texts and symbol. Actions can be added at any time
 * after construction.
 */
#include "Views/Widgets/EmptyState.h"

#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane {

// The children start without a parent; adding them to the layout installed on this widget makes
// them its children, so it deletes them.
EmptyState::EmptyState(const QString& symbol, const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(symbol, 44, Tints::secondary))
    , m_title(new TextLabel(title, systemFont(pointSize(TextStyle::title2), QFont::Bold)))
    , m_description(new TextLabel(description, corvane::font(TextStyle::body), Tints::secondary))
    , m_actions(new QVBoxLayout)
{
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_description->setAlignment(Qt::AlignHCenter);
    m_description->setWordWrap(true);
    m_description->setMaximumWidth(460);
    // A hidden label takes no room in the layout, so an empty description leaves no gap.
    m_description->setHidden(description.isEmpty());
    m_actions->setSpacing(10);
    m_actions->setContentsMargins(0, 8, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    // Wrapped text needs its width from the layout to know its height: centred between stretches
    // rather than by alignment, which would give it only its preferred width.
    for (QWidget* text : { static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_description) }) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        // The text gets nearly all the width, 100 parts of 102, until its maximum stops it: with
        // 600 pixels inside the margins, the description takes 460 and each side 70.
        row->addWidget(text, 100);
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addLayout(m_actions);
    layout->addStretch(1);
}

void EmptyState::setSymbol(const QString& symbol)
{
    m_symbol->setSymbol(symbol);
}

void EmptyState::setTitle(const QString& title)
{
    m_title->setText(title);
}

void EmptyState::setDescription(const QString& description)
{
    m_description->setText(description);
    // Decided again at each change, so a description that was empty at first appears once it has
    // words.
    m_description->setHidden(description.isEmpty());
}

QString EmptyState::title() const
{
    return m_title->text();
}

QString EmptyState::description() const
{
    return m_description->text();
}

QString EmptyState::symbol() const
{
    return m_symbol->symbol();
}

// The layout makes this widget the parent of the action, which is then deleted with it.
void EmptyState::addAction(QWidget* action)
{
    m_actions->addWidget(action, 0, Qt::AlignHCenter);
}

} // namespace corvane
