#include "Review/TintedIcon.h"

#include "Theme/Brand.h"
#include "Theme/Icons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMenu>
#include <QToolButton>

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

void openMenuOnClick(QToolButton* button, QMenu* menu)
{
    QObject::connect(button, &QToolButton::clicked, menu,
        [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
}

} // namespace corvane
