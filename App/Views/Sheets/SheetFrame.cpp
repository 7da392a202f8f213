#include "Sheets/SheetFrame.h"

#include "Shell/Tone.h"

#include <QDialog>
#include <QLayout>

namespace corvane {

void prepareSheet(QWidget* sheet, int width)
{
    if (width > 0)
        sheet->setFixedWidth(width);
    sheet->setAutoFillBackground(true);
    tone(sheet, Brand::Color::bg, QPalette::Window);
    if (auto* dialog = qobject_cast<QDialog*>(sheet->parentWidget())) {
        tone(dialog, Brand::Color::bg, QPalette::Window);
        if (QLayout* frame = dialog->layout())
            frame->setContentsMargins(0, 0, 0, 0);
    }
}

void adjustSheet(QWidget* sheet)
{
    // A window does not ask its content for the height that wrapped text needs at its width; the
    // sheet works it out and holds to it.
    if (QLayout* layout = sheet->layout()) {
        layout->activate();
        const int width = sheet->minimumWidth() == sheet->maximumWidth() ? sheet->maximumWidth() : sheet->width();
        const int height
            = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
        sheet->setMinimumHeight(height);
    }
    if (auto* dialog = qobject_cast<QDialog*>(sheet->parentWidget()))
        dialog->adjustSize();
}

} // namespace corvane
