/*
 * Stacks a title and an optional subtitle above a divider, and passes reads and writes of both
 * texts straight to the two labels. No other copy of the texts is kept.
 */
#include "Views/Widgets/ScreenHeader.h"

#include "Views/Theme/Fonts.h"
#include "Views/Widgets/Divider.h"
#include "Views/Widgets/PlainText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane {

ScreenHeader::ScreenHeader(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(new TextLabel(title, systemFont(15, QFont::Bold)))
    , m_subtitle(new TextLabel(QString(), systemFont(11), Tints::secondary))
{
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    // The subtitle starts out empty, so it starts out hidden too, until setSubtitle gives it some
    // text.
    m_subtitle->hide();

    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 10, 16, 10);
    row->addLayout(titles);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addWidget(new Divider(Qt::Horizontal));
}

QString ScreenHeader::title() const
{
    return m_title->text();
}

void ScreenHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString ScreenHeader::subtitle() const
{
    return m_subtitle->text();
}

void ScreenHeader::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    // A hidden widget takes no room in its layout, so without a subtitle the header closes up to
    // the title's height.
    m_subtitle->setHidden(subtitle.isEmpty());
}

} // namespace corvane
