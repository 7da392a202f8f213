/*
 * Lays a note out as one row: the symbol, the stretching text and a gap, with each added button
 * after them. The layout is the only record of the buttons, so their titles are read back by
 * walking it.
 */
#include "Views/ReviewScreen/ReviewNote.h"

#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace corvane {

ReviewNote::ReviewNote(const QString& symbol, const QString& text, QWidget* parent)
    : Panel(10, &Tints::secondaryWash, nullptr, 1, parent)
    , m_text(new TextLabel(text, systemFont(12.5)))
    , m_layout(new QHBoxLayout(this))
{
    setControlSize(this, ControlSize::small);
    m_text->setWordWrap(true);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(8);
    m_layout->addWidget(new SymbolView(symbol, 16, &Tints::secondary), 0, Qt::AlignVCenter);
    m_layout->addWidget(m_text, 1);
    // This gap comes before the buttons because they are appended later by addButton().
    m_layout->addSpacing(8);
}

QAbstractButton* ReviewNote::addButton(const QString& title, bool prominent)
{
    QAbstractButton* button = prominent ? static_cast<QAbstractButton*>(new PrimaryButton(title))
                                        : static_cast<QAbstractButton*>(new QPushButton(title));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_layout->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

QString ReviewNote::text() const
{
    return m_text->text();
}

QStringList ReviewNote::buttonTitles() const
{
    QStringList titles;
    // The row also holds the gap, whose widget is null; qobject_cast turns that, like a widget
    // that is no button, into null and it is passed over.
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* button = qobject_cast<QAbstractButton*>(m_layout->itemAt(i)->widget()))
            titles.append(button->text());
    return titles;
}

} // namespace corvane
