/*
 * Draws push button faces in the brand's colours, sizes buttons by their titles and puts off
 * loading standard icons; the rest goes to the base style. Colours are read from Brand at each
 * paint, so a new scheme shows at the next repaint. standardIcon() hands out a light placeholder
 * engine, which asks the base style for the real icon at its first use and keeps the answer.
 */
#include "Views/Theme/AppStyle.h"

#include "Views/Theme/Brand.h"
#include "Views/Theme/ContinuousRect.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QWidget>

namespace corvane {

namespace {

// Stands for one standard icon of the base style and asks the style for it at the first use.
class LazyStandardIcon : public QIconEngine {
public:
    LazyStandardIcon(const QStyle* style, QStyle::StandardPixmap icon, const QWidget* widget)
        : m_style(style)
        , m_icon(icon)
        , m_widget(widget)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return real().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return real().availableSizes(mode, state);
    }
    QString iconName() override { return real().name(); }
    QString key() const override { return QStringLiteral("LazyStandardIcon"); }
    QIconEngine* clone() const override
    {
        // The icon already read goes along, so a copy doesn't load it again; a copy made earlier
        // asks for itself.
        auto* copy = new LazyStandardIcon(m_style, m_icon, m_widget);
        copy->m_real = m_real;
        copy->m_resolved = m_resolved;
        return copy;
    }

private:
    const QIcon& real()
    {
        // A flag and not a test for a null icon: a style may answer with a null icon, and it would
        // then be asked again at every call.
        if (!m_resolved) {
            m_resolved = true;
            // A style replaced since leaves the icon to the one in force.
            const QStyle* style = m_style ? m_style.data() : QApplication::style();
            m_real = style->standardIcon(m_icon, nullptr, m_widget);
        }
        return m_real;
    }

    // Both pointers turn null when their object is destroyed, as an icon can outlive the style and
    // the widget it was asked for.
    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_icon;
    QPointer<const QWidget> m_widget;
    QIcon m_real;
    bool m_resolved = false;
};

} // namespace

AppStyle::AppStyle(QStyle* base)
    : QProxyStyle(base)
{
}

void AppStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Dropped before the base style sees it, so a default button gets no extra frame.
    if (element == PE_FrameDefaultButton)
        return;
    if (element != PE_PanelButtonCommand) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool dark = Brand::scheme() == Scheme::dark;
    const bool enabled = option->state & State_Enabled;
    // State_On makes a checked button look held down. Pressed is tested before hovered below,
    // since a pressed button is usually under the pointer too; a disabled one shows neither.
    const bool pressed = option->state & (State_Sunken | State_On);
    const bool hovered = option->state & State_MouseOver;
    QColor fill = option->palette.color(QPalette::Button);
    if (enabled && pressed)
        fill = dark ? Brand::borderLoud() : Brand::border();
    else if (enabled && hovered)
        fill = dark ? Brand::border() : Brand::surface2();
    // Half a pixel inwards, the 1 pixel border fills whole pixels inside the rectangle and is not
    // cut off at its edge.
    const QRectF face = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Brand::borderLoud(), 1));
    painter->setBrush(fill);
    painter->drawPath(continuousRoundedRect(face, buttonRadius));
    // The ring lies 1 pixel inside the face with a radius of 5 instead of 6, so both curves run
    // parallel. Focus gained by a click draws none.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
        painter->setPen(QPen(Brand::accent(), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(continuousRoundedRect(face.adjusted(1, 1, -1, -1), buttonRadius - 1));
    }
    painter->restore();
}

QSize AppStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& contents, const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    // Only the width is replaced: contents 50 wide give 50 + 2 × 12 = 74. The height stays the
    // base style's, as does the whole size of a button without text.
    if (type == CT_PushButton) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            button && !button->text.isEmpty())
            size.setWidth(contents.width() + 2 * buttonPadding);
    }
    return size;
}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // An option cannot be kept for later; such a request is answered at once.
    if (option)
        return QProxyStyle::standardIcon(icon, option, widget);
    // The base style is passed, not this one, which would answer with another placeholder.
    return QIcon(new LazyStandardIcon(baseStyle(), icon, widget));
}

} // namespace corvane
