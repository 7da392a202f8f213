/*
 * Lays out a settings row for a site that cannot be turned on: a faded logo, the name beside a
 * painted badge, the reason below, and a disabled switch. Everything is set once in the
 * constructor from the site and the reason; the row listens to no signal and has nothing to
 * refresh.
 */
#include "Views/Settings/BlockedSiteRow.h"

#include "Views/Settings/SettingsTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Widgets/Divider.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvane {

namespace {

// "Not posted" with a lock, on a capsule of the secondary colour.
class NotPostedBadge : public QWidget {
public:
    explicit NotPostedBadge(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("notPosted"));
        setAccessibleName(SettingsTexts::notPosted());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // From left to right: 6 of padding, the lock, a gap of 3, the text, 6 of padding. With a
        // lock of 10 and a text 50 wide that is 75. paintEvent() places the lock and the text by
        // the same numbers, so the two have to change together.
        const QFontMetrics metrics(badgeFont());
        return { 6 + lockSide() + 3 + metrics.horizontalAdvance(SettingsTexts::notPosted()) + 6, metrics.height() + 4 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor wash = Tints::secondary();
        // Scales the colour's own alpha instead of replacing it, so a colour that is already
        // translucent stays in proportion: 0.5 becomes 0.075.
        wash.setAlphaF(wash.alphaF() * 0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        // A radius of half the height rounds the ends into full semicircles at whatever height the
        // font gives.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const int side = lockSide();
        Icons::icon(QStringLiteral("lock.fill"), Tints::secondary())
            .paint(&painter, QRect(6, (height() - side) / 2, side, side));
        painter.setFont(badgeFont());
        painter.setPen(Tints::secondary());
        painter.drawText(
            rect().adjusted(6 + side + 3, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, SettingsTexts::notPosted());
    }

private:
    static QFont badgeFont() { return systemFont(10.5, QFont::DemiBold); }
    // The lock takes its size from the font's ascent, so it grows and shrinks with the badge's
    // text.
    static int lockSide() { return QFontMetrics(badgeFont()).ascent(); }
};

} // namespace

BlockedSiteRow::BlockedSiteRow(Site site, const QString& why, bool last, QWidget* parent)
    : QWidget(parent)
    , m_site(site)
    , m_why(why)
    , m_last(last)
{
    setObjectName(QStringLiteral("blocked-") + id(site));
    setToolTip(plainToolTip(why));
    // Joins the name, the badge's words and the reason, so that a screen reader gets from the row
    // itself what the faded look tells the eye.
    setAccessibleName(label(site) + QStringLiteral(", ") + SettingsTexts::notPosted() + QStringLiteral(", ") + why);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 12, 0, 12);
    line->setSpacing(12);
    // The logo is dimmed and softened: a holder carries the dimming, the logo the blur.
    auto* logoHolder = new QWidget(this);
    auto* holderLayout = new QHBoxLayout(logoHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto* logo = new PlatformIcon(id(site), 18, logoHolder);
    holderLayout->addWidget(logo);
    // A widget holds one graphics effect at a time, and setting a second deletes the first. Blur
    // and opacity therefore need two nested widgets; putting both on the logo would lose the blur.
    auto* blur = new QGraphicsBlurEffect(logo);
    blur->setBlurRadius(0.6);
    logo->setGraphicsEffect(blur);
    auto* dim = new QGraphicsOpacityEffect(logoHolder);
    dim->setOpacity(0.35);
    logoHolder->setGraphicsEffect(dim);
    line->addWidget(logoHolder, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* name = new TextLabel(label(site), systemFont(13.5, QFont::Medium), Tints::secondary, this);
    name->setObjectName(QStringLiteral("rowTitle"));
    heading->addWidget(name, 0, Qt::AlignVCenter);
    heading->addWidget(new NotPostedBadge(this), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    texts->addLayout(heading);
    auto* note = new TextLabel(why, systemFont(12), Tints::secondary, this);
    note->setObjectName(QStringLiteral("rowNote"));
    note->setMaxLines(0);
    texts->addWidget(note);
    // The stretch gives the texts the spare width, which pushes the switch to the right edge.
    line->addLayout(texts, 1);

    m_switch = new SwitchToggle(label(site), this);
    m_switch->setOn(false);
    // Nothing is connected to this switch; being disabled is what keeps the user from flipping it.
    m_switch->setEnabled(false);
    line->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addLayout(line);
    if (!last)
        column->addWidget(new Divider(Qt::Horizontal, this));
}

} // namespace corvane
