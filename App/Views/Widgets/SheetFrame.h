#pragma once

class QDialog;
class QWidget;

namespace corvane {

// A sheet's own frame: the given width (none: as wide as its content) and the page background of
// the look in force.
void prepareSheet(QWidget* sheet, int width = 0);
// Fits the sheet to its content again after the content changed height.
void adjustSheet(QWidget* sheet);

// How a sheet is sized: by its content, or by the size it was given (at least its minimum).
enum class SheetSize { content, given };

// Shows `dialog` as a sheet of the window it was made for, which is the one place that decides
// what a sheet is: modal to that window and over its middle, moving with it, a dialog window
// without the window manager's frame (so no title bar, minimise or maximise: its own buttons and
// Escape close it), edged with a hairline, in the page background of the look in force and,
// unless sized as given, exactly as large as its content.
void presentSheet(QDialog* dialog, SheetSize size = SheetSize::content);

} // namespace corvane
