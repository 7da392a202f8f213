#include "Views/Sheets/SheetFrame.h"

#include "Views/Shell/Tone.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace corvane {

namespace {

// A window does not ask its content for the height that wrapped text needs at its width, and
// that height changes whenever the content or its fonts do: the sheet is fitted again after each.
class SheetFitter : public QObject {
public:
    explicit SheetFitter(QWidget* sheet)
        : QObject(sheet)
        , m_sheet(sheet)
    {
        sheet->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_sheet
            && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show
                || event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            && !m_queued) {
            m_queued = true;
            QTimer::singleShot(0, this, [this] {
                m_queued = false;
                if (m_sheet)
                    adjustSheet(m_sheet);
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_sheet;
    bool m_queued = false;
};

} // namespace

void prepareSheet(QWidget* sheet, int width)
{
    if (width > 0)
        sheet->setFixedWidth(width);
    sheet->setAutoFillBackground(true);
    tone(sheet, Brand::Color::bg, QPalette::Window);
    const QObjectList& children = sheet->children();
    if (std::none_of(children.begin(), children.end(),
            [](const QObject* child) { return dynamic_cast<const SheetFitter*>(child); }))
        new SheetFitter(sheet);
}

void adjustSheet(QWidget* sheet)
{
    QLayout* layout = sheet->layout();
    if (!layout)
        return;
    layout->activate();
    const int width = sheet->minimumWidth() == sheet->maximumWidth() ? sheet->maximumWidth() : sheet->width();
    const int height
        = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // A sheet is as tall as its content and no taller: stretched, its layout would spread the
    // rows apart with empty bands between them.
    if (sheet->minimumHeight() != height || sheet->maximumHeight() != height)
        sheet->setFixedHeight(height);
    if (sheet->height() != height)
        sheet->resize(width, height);
}

void presentSheet(QDialog* dialog, SheetSize size)
{
    // Set before the dialog is first shown: the window manager reads them when it maps the window.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setWindowModality(Qt::WindowModal);
    if (size == SheetSize::content) {
        prepareSheet(dialog);
    } else {
        dialog->setAutoFillBackground(true);
        tone(dialog, Brand::Color::bg, QPalette::Window);
    }
    dialog->open();
}

} // namespace corvane
