#include "Views/Widgets/SheetFrame.h"

#include "Views/Theme/Tone.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScreen>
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

// A sheet has no frame from the window manager: it draws its own hairline edge, which keeps it apart
// from the window behind it in either look.
class SheetEdge : public QObject {
public:
    explicit SheetEdge(QWidget* sheet)
        : QObject(sheet)
        , m_sheet(sheet)
    {
        sheet->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The background is filled before the sheet's own paint event, whose children then draw
        // inside the margin the edge keeps free.
        if (watched == m_sheet && event->type() == QEvent::Paint) {
            QPainter painter(m_sheet);
            painter.setPen(QPen(Brand::borderLoud(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(m_sheet->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        return false;
    }

private:
    QWidget* m_sheet;
};

// Keeps a sheet over the middle of its window. The sheet is a window of its own to the window
// manager, which moves it with nothing: where the window goes, or however it is resized, the sheet
// follows, and a sheet that grows or shrinks stays centred.
class SheetAnchor : public QObject {
public:
    SheetAnchor(QWidget* sheet, QWidget* window)
        : QObject(sheet)
        , m_sheet(sheet)
        , m_window(window)
    {
        window->installEventFilter(this);
        sheet->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool windowMoved
            = watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize);
        if (windowMoved || (watched == m_sheet && event->type() == QEvent::Resize))
            place();
        return false;
    }

private:
    void place()
    {
        if (!m_window)
            return;
        const QPoint at = m_window->geometry().center() - QPoint(m_sheet->width() / 2, m_sheet->height() / 2);
        if (m_sheet->pos() != at)
            m_sheet->move(at);
    }

    QWidget* m_sheet;
    QPointer<QWidget> m_window;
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
    // Without its frame the window manager offers nothing a sheet does not (some keep minimise
    // and maximise on every dialog, whatever the dialog asks); the sheet is closed by its own
    // buttons and Escape, and stays where it opened, over the middle of its window.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Without a window to belong to, it holds up the whole application instead.
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    if (QLayout* layout = dialog->layout()) {
        const QMargins margins = layout->contentsMargins();
        layout->setContentsMargins(std::max(margins.left(), 1), std::max(margins.top(), 1),
            std::max(margins.right(), 1), std::max(margins.bottom(), 1));
    }
    new SheetEdge(dialog);
    if (size == SheetSize::content) {
        prepareSheet(dialog);
        adjustSheet(dialog);
    } else {
        dialog->setAutoFillBackground(true);
        tone(dialog, Brand::Color::bg, QPalette::Window);
        if (!dialog->testAttribute(Qt::WA_Resized))
            dialog->adjustSize();
    }
    // Placed by us, over the middle of its window, at its fitted size, and kept there: left to the
    // window system a frameless dialog may open in the corner of the screen, and stays put when its
    // window moves.
    if (QWidget* owner = dialog->parentWidget())
        new SheetAnchor(dialog, owner->window());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->open();
}

} // namespace corvane
