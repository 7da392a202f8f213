#pragma once

class QWidget;

namespace corvane {

// A sheet's own frame: the given width (none: as wide as its content) and the page background of
// the look in force.
void prepareSheet(QWidget* sheet, int width = 0);
// Fits the sheet to its content again after the content changed height.
void adjustSheet(QWidget* sheet);

} // namespace corvane
