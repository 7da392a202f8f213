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
    if (auto* dialog = qobject_cast<QDialog*>(sheet->parentWidget()))
        dialog->adjustSize();
}

} // namespace corvane
