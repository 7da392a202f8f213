/*
 * Builds one tall window with the brand's logo, dots, key caps, platform icons, buttons, text
 * styles, colours and symbols, and has it captured in the light and the dark look. The pictures
 * are there to be looked at; the test itself checks only that they were saved, have equal sizes
 * and show the right window colour, and that the theme ends on the system look. The helper widgets
 * ask Brand for their colours while painting, so one window can serve both captures.
 */
#include "Screenshots.h"
#include "TestSupport.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/LogoMark.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Theme/Theme.h"
#include "Views/Widgets/KeyCap.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/StatusDot.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace corvane;

namespace {

// The palette as labelled swatches, painted in the look in force.
class Swatches : public QWidget {
public:
    // Five columns of 120 by four rows of 30 hold 20 colours. A larger Brand::colorCount needs
    // more rows here, or the extra swatches fall outside the widget.
    Swatches() { setFixedSize(5 * 120, 4 * 30); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(systemFont(11));
        for (int i = 0; i < Brand::colorCount; ++i) {
            // The cast relies on the colour values running from 0 to colorCount - 1 without gaps.
            const auto name = Brand::Color(i);
            // Cells fill row by row: index 7 is column 2, row 1, at (240, 30). The cell is 4
            // smaller than its step each way, which leaves the gap.
            const QRectF cell((i % 5) * 120, (i / 5) * 30, 116, 26);
            painter.fillRect(QRectF(cell.topLeft(), QSizeF(26, 26)), Brand::color(name, Brand::scheme()));
            painter.setPen(Brand::border());
            // A one-pixel line is centred on its path, so moving the path in by half a pixel keeps
            // the outline inside the swatch and sharp.
            painter.drawRect(QRectF(cell.topLeft(), QSizeF(26, 26)).adjusted(0.5, 0.5, -0.5, -0.5));
            painter.setPen(Brand::text());
            painter.drawText(cell.adjusted(32, 0, 0, 0), Qt::AlignVCenter, Brand::name(name));
        }
    }
};

// Every symbol the application carries, in the text and the accent colour.
class SymbolSheet : public QWidget {
public:
    SymbolSheet()
        : m_symbols(Icons::symbols())
    {
        // Rounds the number of rows up so that a partly filled last row is still shown: 45 symbols
        // give (45 + 19) / 20 = 3 rows, 84 high.
        setFixedSize(columns * 28, int((m_symbols.size() + columns - 1) / columns) * 28);
    }

protected:
    static constexpr int columns = 20;

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (qsizetype i = 0; i < m_symbols.size(); ++i) {
            // Index 23 is column 3, row 1, so its icon starts at (88, 32).
            const QRect cell(int(i % columns) * 28 + 4, int(i / columns) * 28 + 4, 18, 18);
            const QColor color = i % 2 ? Brand::accent() : Brand::text();
            Icons::icon(m_symbols[i], color).paint(&painter, cell);
        }
    }

private:
    // Read once, so the size fixed in the constructor and the cells painted later go by the same
    // list.
    QStringList m_symbols;
};

// The holder's layout takes over the widgets as children. The holder itself has no parent until
// the caller adds it to a layout.
QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so the widgets stay together at the left.
    layout->addStretch();
    return holder;
}

// A panel in the primary fill, as a filled button is, for key caps that sit on one.
class Filled : public QWidget {
public:
    explicit Filled(QWidget* child)
    {
        auto* layout = new QHBoxLayout(this);
        // The margins leave a band of fill around the child. Without them, the key cap would cover
        // the panel.
        layout->setContentsMargins(10, 6, 10, 6);
        layout->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Brand::primaryBg()); }
};

} // namespace

class TestGallery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void brandElements();
};

void TestGallery::brandElements()
{
    // Declared before the gallery, so it is destroyed after it and outlives the widgets drawn with
    // it.
    Theme theme(nullptr);
    QWidget gallery;
    auto* layout = new QVBoxLayout(&gallery);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    layout->addWidget(row({ new LogoMark(16), new LogoMark(32), new LogoMark(64), new StatusDot(true),
        new StatusDot(false), new KeyCap(QStringLiteral("J"), false), new KeyCap(QStringLiteral("⌘K"), false),
        new KeyCap(QStringLiteral("esc"), false), new Filled(new KeyCap(QStringLiteral("⌘↩"), true)) }));

    // Filled in step, so the same index holds one platform in both sizes and the grid can put them
    // in one column.
    QList<QWidget*> small, large;
    for (const char* key : { "reddit", "x", "linkedin", "instagram", "hn", "youtube", "maps", "web" }) {
        small.append(new PlatformIcon(QString::fromLatin1(key), 14));
        large.append(new PlatformIcon(QString::fromLatin1(key), 28));
    }
    auto* icons = new QWidget;
    auto* iconGrid = new QGridLayout(icons);
    iconGrid->setContentsMargins(0, 0, 0, 0);
    iconGrid->setHorizontalSpacing(14);
    for (int i = 0; i < small.size(); ++i) {
        iconGrid->addWidget(small[i], 0, i, Qt::AlignCenter);
        iconGrid->addWidget(large[i], 1, i, Qt::AlignCenter);
    }
    // The icons occupy columns 0 to 7, so the stretch goes to the empty column 8 and keeps them
    // packed at the left.
    iconGrid->setColumnStretch(int(small.size()), 1);
    layout->addWidget(icons);

    auto* approve = new PrimaryButton(QStringLiteral("checkmark"), QStringLiteral("Approve & Next"));
    auto* send = new PrimaryButton(QStringLiteral("paperplane"), QStringLiteral("Send 3 Approved"));
    send->setLarge(true);
    auto* pressed = new PrimaryButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy & Open Thread"));
    // Shows the pressed look without a mouse event, since the picture is taken with no one
    // clicking.
    pressed->setDown(true);
    auto* disabled = new PrimaryButton(QStringLiteral("checkmark"), QStringLiteral("Approve"));
    disabled->setEnabled(false);
    layout->addWidget(row({ approve, send, pressed, disabled, new PrimaryButton(QStringLiteral("Find More People")) }));

    auto* styles = new QWidget;
    auto* styleRows = new QVBoxLayout(styles);
    styleRows->setContentsMargins(0, 0, 0, 0);
    styleRows->setSpacing(2);
    const std::pair<TextStyle, const char*> samples[]
        = { { TextStyle::largeTitle, "Large title" }, { TextStyle::title, "Title" }, { TextStyle::title3, "Title 3" },
              { TextStyle::headline, "Headline" }, { TextStyle::body, "Body: Approve the new text to post it." },
              { TextStyle::callout, "Callout" }, { TextStyle::caption, "Caption" } };
    for (const auto& [style, text] : samples) {
        auto* label = new QLabel(QString::fromUtf8(text));
        label->setFont(font(style));
        styleRows->addWidget(label);
    }
    layout->addWidget(styles);
    layout->addWidget(new Swatches);
    layout->addWidget(new SymbolSheet);

    // Taken after the last widget is added, as both pictures come from this one call.
    const test::Screenshots shots = test::screenshot(gallery, QStringLiteral("theme-gallery"), theme);
    QVERIFY2(shots.saved, qPrintable(shots.lightFile));
    // Switching the look may change colours but not the layout, so the two pictures can be
    // compared side by side.
    QCOMPARE(shots.light.size(), shots.dark.size());
    // The window's own background shows each look.
    QCOMPARE(shots.light.pixelColor(2, 2), QColor(0xF7, 0xF7, 0xF4));
    QCOMPARE(shots.dark.pixelColor(2, 2), QColor(0x0F, 0x0F, 0x0E));
    // The capture has to leave the theme on the system look, not on the last one it drew.
    QCOMPARE(theme.appearance(), Theme::Appearance::system);
}

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
