#include "Views/Widgets/TintedIcon.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/Icons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

namespace corvane {

namespace {

// Lives on the button and paints its icon again in the new look.
class IconTint : public QObject {
public:
    IconTint(QAbstractButton* button, QString symbol, Tint tint)
        : QObject(button)
        , m_button(button)
        , m_symbol(std::move(symbol))
        , m_tint(tint)
    {
        button->installEventFilter(this);
        apply();
    }

    void set(QString symbol, Tint tint)
    {
        m_symbol = std::move(symbol);
        m_tint = tint;
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Every window is drawn again when the look changes; the icon follows before it is drawn.
        if (event->type() == QEvent::Paint && m_scheme != Brand::scheme())
            apply();
        return false;
    }

private:
    void apply()
    {
        m_scheme = Brand::scheme();
        m_button->setIcon(Icons::icon(m_symbol, m_tint()));
    }

    QAbstractButton* m_button;
    QString m_symbol;
    Tint m_tint;
    std::optional<Scheme> m_scheme;
};

} // namespace

void setTintedIcon(QAbstractButton* button, const QString& symbol, Tint tint)
{
    if (auto* existing = button->findChild<IconTint*>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->set(symbol, tint);
        return;
    }
    new IconTint(button, symbol, tint);
}

QPoint menuPlace(const QWidget* anchor, const QSize& menu)
{
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
    const QRect window(anchor->window()->mapToGlobal(QPoint(0, 0)), anchor->window()->size());
    QPoint place = below;
    // Past the window's right edge the menu hangs from the anchor's right edge instead, and past
    // its bottom it opens above the anchor.
    if (place.x() + menu.width() > window.right() + 1)
        place.setX(anchor->mapToGlobal(QPoint(anchor->width(), 0)).x() - menu.width());
    if (place.y() + menu.height() > window.bottom() + 1) {
        const int above = anchor->mapToGlobal(QPoint(0, 0)).y() - menu.height();
        if (above >= window.top())
            place.setY(above);
    }
    // Whatever the window, the whole menu stays on the screen it opens on.
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - menu.width())));
        place.setY(std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - menu.height())));
    }
    return place;
}

void openMenuOnClick(QToolButton* button, QMenu* menu)
{
    QObject::connect(button, &QToolButton::clicked, menu, [button, menu] {
        menu->ensurePolished();
        menu->popup(menuPlace(button, menu->sizeHint()));
    });
}

} // namespace corvane
