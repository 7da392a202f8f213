#pragma once

class QWidget;

namespace corvane {

// How large the controls inside a part of a window are drawn. Set once on a container; every
// control inside it that cares reads the size in force from its nearest ancestor that has one.
enum class ControlSize { mini, small, regular, large };

void setControlSize(QWidget* container, ControlSize size);
// The size set on the widget or its nearest ancestor; regular where none is set.
ControlSize controlSize(const QWidget* widget);

} // namespace corvane
