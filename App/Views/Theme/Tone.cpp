#include "Views/Theme/Tone.h"

#include <QEvent>
#include <QWidget>

namespace corvane {

namespace {

// Lives as a child of the widget it colours.
class ToneKeeper : public QObject {
public:
    ToneKeeper(QWidget* widget, ColorSource color, QPalette::ColorRole role)
        : QObject(widget)
        , m_widget(widget)
        , m_color(std::move(color))
        , m_role(role)
    {
        widget->installEventFilter(this);
        apply();
    }

    QPalette::ColorRole role() const { return m_role; }
    void set(ColorSource color)
    {
        m_color = std::move(color);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A new application palette reaches a widget as one of these, depending on whether the
        // event loop runs yet; setting the colour causes one more, which finds it already right.
        if (watched == m_widget
            && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        const QColor color = m_color();
        QPalette palette = m_widget->palette();
        if (palette.color(QPalette::Active, m_role) == color && palette.color(QPalette::Inactive, m_role) == color)
            return;
        palette.setColor(QPalette::Active, m_role, color);
        palette.setColor(QPalette::Inactive, m_role, color);
        m_widget->setPalette(palette);
    }

    QWidget* m_widget;
    ColorSource m_color;
    QPalette::ColorRole m_role;
};

} // namespace

ColorSource brandColor(Brand::Color color)
{
    return [color] { return Brand::color(color, Brand::scheme()); };
}

ColorSource fixedColor(QColor color)
{
    return [color] { return color; };
}

void tone(QWidget* widget, ColorSource color, QPalette::ColorRole role)
{
    for (QObject* child : widget->children()) {
        if (auto* keeper = dynamic_cast<ToneKeeper*>(child); keeper && keeper->role() == role) {
            keeper->set(std::move(color));
            return;
        }
    }
    new ToneKeeper(widget, std::move(color), role);
}

void tone(QWidget* widget, Brand::Color color, QPalette::ColorRole role)
{
    tone(widget, brandColor(color), role);
}

} // namespace corvane
