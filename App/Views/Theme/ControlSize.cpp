/*
 * Keeps a size as a dynamic property on a container and finds it by walking up the parent chain,
 * so a control needs no link to the widget that sets it.
 */
#include "Views/Theme/ControlSize.h"

#include <QVariant>
#include <QWidget>

namespace corvane {

namespace {

constexpr const char* property = "corvaneControlSize";

} // namespace

void setControlSize(QWidget* container, ControlSize size)
{
    container->setProperty(property, QVariant::fromValue(int(size)));
    // Controls already inside measure and draw themselves again in the new size.
    const QList<QWidget*> inside = container->findChildren<QWidget*>();
    for (QWidget* widget : inside) {
        widget->updateGeometry();
        widget->update();
    }
    container->updateGeometry();
    container->update();
}

ControlSize controlSize(const QWidget* widget)
{
    // The walk starts at the widget itself, so its own size wins over an ancestor's; a null widget
    // skips the loop.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant size = w->property(property);
        if (size.isValid())
            return ControlSize(size.toInt());
    }
    return ControlSize::regular;
}

} // namespace corvane
