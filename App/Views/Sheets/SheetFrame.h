#pragma once

class QWidget;

namespace corvane {

// A sheet's own frame: the given width (none: as wide as its content), the page background of
// the look in force, and no margin from the dialog the window puts it in, so the sheet's own
// padding is the only one.
void prepareSheet(QWidget* sheet, int width = 0);
// Fits the dialog around the sheet again after its content changed height.
void adjustSheet(QWidget* sheet);

} // namespace corvane
