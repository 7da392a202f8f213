#pragma once

class QDialog;
class QWidget;

namespace corvane {

// A sheet's own frame: the given width (none: as wide as its content) and the page background of
// the look in force.
void prepareSheet(QWidget* sheet, int width = 0);
// Fits the sheet to its content again after the content changed height.
void adjustSheet(QWidget* sheet);

// How a sheet is sized: by its content, or by the user, from its minimum size up.
enum class SheetSize { content, resizable };

// Shows `dialog` as a sheet of the window it was made for, which is the one place that decides
// what a sheet is: modal to that window, a dialog window with a title and a close button only (no
// minimise or maximise), in the page background of the look in force and, unless it is
// resizable, exactly as large as its content.
void presentSheet(QDialog* dialog, SheetSize size = SheetSize::content);

} // namespace corvane
