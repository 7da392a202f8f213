/*
 * Checks the colours, palette, style and fonts that the application's screens draw with. The
 * colour tests build a Theme without a desktop, force an appearance and read the result through
 * Brand's static accessors, the application palette or a painted window. The look in force is
 * shared by the whole process, so these tests each create their own Theme before reading colours.
 * The expected values sit in the _data tables and must change together with the palette. The font
 * tests need no Theme and check font() and Brand::registerFonts directly.
 */
#include "TestSupport.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QWidget>
#include <map>

using namespace corvane;

namespace {

// Builds an expected colour from a hex string and an opacity between 0 and 1. The opacity loses
// precision when read back through QColor::rgba(): 0.55 comes out as 140 of 255.
QColor rgba(const char* hex, double alpha = 1)
{
    QColor color = QColor::fromString(QLatin1StringView(hex));
    color.setAlphaF(float(alpha));
    return color;
}

// Paints itself in the brand background and counts its frames.
class Swatch : public QWidget {
public:
    // Lets a test tell a new frame from an old one by comparing the count before and after a
    // switch.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        // Asks for the colour at paint time, so each frame shows the look then in force. The
        // temporary painter ends with this statement, before paintEvent returns, as Qt requires.
        QPainter(this).fillRect(rect(), Brand::bg());
    }
};

} // namespace

class TestBrand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void colors_data();
    void colors();
    void themeFollowsForcedAppearance();
    void switchingRepaintsOpenWindows();
    void applicationPalette_data();
    void applicationPalette();
    void textStyles_data();
    void textStyles();
    void registerFontsTopLevelFirst();
    void registerFontsWithoutFontsIsSilent();
};

void TestBrand::colors_data()
{
    // The row names are part of the check: colors() compares each one with Brand::name(), so a
    // renamed colour needs its row renamed too.
    QTest::addColumn<Brand::Color>("color");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");

    QTest::newRow("ink") << Brand::Color::ink << rgba("#111111") << rgba("#111111");
    QTest::newRow("accent") << Brand::Color::accent << rgba("#4F7300") << rgba("#D5FF00");
    QTest::newRow("controlTint") << Brand::Color::controlTint << rgba("#4F7300") << rgba("#6B9A00");
    QTest::newRow("primaryBg") << Brand::Color::primaryBg << rgba("#111111") << rgba("#D5FF00");
    QTest::newRow("primaryFg") << Brand::Color::primaryFg << rgba("#FFFFFF") << rgba("#141A00");
    // The dark value is the dark accent at 55% opacity, so what appears on screen depends on what
    // lies beneath it. selectedBg does the same at 7%.
    QTest::newRow("selected") << Brand::Color::selected << rgba("#6B9A00") << rgba("#D5FF00", 0.55);
    QTest::newRow("selectedBg") << Brand::Color::selectedBg << rgba("#F2F7E6") << rgba("#D5FF00", 0.07);
    QTest::newRow("bg") << Brand::Color::bg << rgba("#F7F7F4") << rgba("#0F0F0E");
    QTest::newRow("surface") << Brand::Color::surface << rgba("#FFFFFF") << rgba("#1B1B19");
    QTest::newRow("surface2") << Brand::Color::surface2 << rgba("#F3F3EE") << rgba("#242421");
    QTest::newRow("border") << Brand::Color::border << rgba("#E3E3DC") << rgba("#2D2D2A");
    QTest::newRow("borderLoud") << Brand::Color::borderLoud << rgba("#CDCDC4") << rgba("#3C3C38");
    QTest::newRow("text") << Brand::Color::text << rgba("#191917") << rgba("#F4F4F0");
    QTest::newRow("muted") << Brand::Color::muted << rgba("#5F5F57") << rgba("#A8A89F");
    QTest::newRow("faint") << Brand::Color::faint << rgba("#85857C") << rgba("#7C7C74");
    QTest::newRow("warn") << Brand::Color::warn << rgba("#7A5200") << rgba("#F2C14E");
    QTest::newRow("warnBg") << Brand::Color::warnBg << rgba("#FFF0C9") << rgba("#F2C14E", 0.15);
    QTest::newRow("bad") << Brand::Color::bad << rgba("#B42318") << rgba("#FF8A7A");
    QTest::newRow("badBg") << Brand::Color::badBg << rgba("#FFE4DF") << rgba("#FF6B57", 0.16);
}

// Every colour in both looks, through the same call the screens make while a look is in force.
void TestBrand::colors()
{
    QFETCH(Brand::Color, color);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    QCOMPARE(Brand::name(color), QString::fromLatin1(QTest::currentDataTag()));

    Theme theme(nullptr);
    // The accessors the screens call, each answering for the look in force.
    const std::map<Brand::Color, QColor (*)()> accessors{
        { Brand::Color::ink, &Brand::ink },
        { Brand::Color::accent, &Brand::accent },
        { Brand::Color::controlTint, &Brand::controlTint },
        { Brand::Color::primaryBg, &Brand::primaryBg },
        { Brand::Color::primaryFg, &Brand::primaryFg },
        { Brand::Color::selected, &Brand::selected },
        { Brand::Color::selectedBg, &Brand::selectedBg },
        { Brand::Color::bg, &Brand::bg },
        { Brand::Color::surface, &Brand::surface },
        { Brand::Color::surface2, &Brand::surface2 },
        { Brand::Color::border, &Brand::border },
        { Brand::Color::borderLoud, &Brand::borderLoud },
        { Brand::Color::text, &Brand::text },
        { Brand::Color::muted, &Brand::muted },
        { Brand::Color::faint, &Brand::faint },
        { Brand::Color::warn, &Brand::warn },
        { Brand::Color::warnBg, &Brand::warnBg },
        { Brand::Color::bad, &Brand::bad },
        { Brand::Color::badBg, &Brand::badBg },
    };
    // A row whose colour is missing from the map makes at() throw, so a new colour needs an entry
    // here as well as a row in the table.
    const auto current = accessors.at(color);
    // Opacities go through 8 bits, so compare the colours as a painter would use them.
    theme.setAppearance(Theme::Appearance::light);
    QCOMPARE(current().rgba(), light.rgba());
    theme.setAppearance(Theme::Appearance::dark);
    // The same function pointer is called again after the switch, so an accessor that kept its
    // first answer would fail here.
    QCOMPARE(current().rgba(), dark.rgba());
}

void TestBrand::themeFollowsForcedAppearance()
{
    // Without a desktop preference the light look is in force.
    Theme theme(nullptr);
    QCOMPARE(theme.scheme(), Scheme::light);
    QCOMPARE(Brand::accent(), rgba("#4F7300"));
    // The application style is a proxy wrapped around Fusion, so the name is checked on the base
    // style. The cast gives null for any other kind of style, hence the check before it is used.
    const auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(style);
    QCOMPARE(style->baseStyle()->name(), QStringLiteral("fusion"));

    QSignalSpy changed(&theme, &Theme::schemeChanged);
    theme.setAppearance(Theme::Appearance::dark);
    QCOMPARE(Brand::scheme(), Scheme::dark);
    QCOMPARE(Brand::accent(), rgba("#D5FF00"));
    // The signal is sent during setAppearance itself, so the count can be compared without
    // waiting.
    QCOMPARE(changed.count(), 1);

    // Asking for the look already in force changes nothing.
    theme.setAppearance(Theme::Appearance::dark);
    QCOMPARE(changed.count(), 1);

    // With no desktop to follow, system falls back to light. That is a real change from dark, so
    // the count goes from 1 to 2.
    theme.setAppearance(Theme::Appearance::system);
    QCOMPARE(Brand::scheme(), Scheme::light);
    QCOMPARE(changed.count(), 2);
}

// A switch shows at once in an open window, including in widgets that paint brand colours
// themselves rather than through the palette.
void TestBrand::switchingRepaintsOpenWindows()
{
    Theme theme(nullptr);
    QWidget window;
    window.resize(60, 40);
    // The window owns the swatch once it is the parent and deletes it. The window itself goes
    // before the theme, being declared after it.
    auto* swatch = new Swatch;
    swatch->setParent(&window);
    // Covers pixels 10 to 29 in both directions, so (15, 15) below falls inside the swatch and (2,
    // 2) on the window's own background.
    swatch->setGeometry(10, 10, 20, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first frame must be counted before the switch; otherwise it could arrive later and pass
    // for the repaint.
    QTRY_VERIFY(swatch->paints > 0);

    const int before = swatch->paints;
    theme.setAppearance(Theme::Appearance::dark);
    // Checked before grab(), because grab() renders the widgets itself and would raise the count
    // without any repaint on screen.
    QTRY_VERIFY(swatch->paints > before);
    const QImage shown = window.grab().toImage();
    QCOMPARE(shown.pixelColor(15, 15), rgba("#0F0F0E"));
    QCOMPARE(shown.pixelColor(2, 2), rgba("#0F0F0E"));
}

void TestBrand::applicationPalette_data()
{
    // Window, WindowText and Base carry the same values as bg, text and surface in the colour
    // table above.
    QTest::addColumn<Theme::Appearance>("appearance");
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("light window") << Theme::Appearance::light << QPalette::Window << rgba("#F7F7F4");
    QTest::newRow("light text") << Theme::Appearance::light << QPalette::WindowText << rgba("#191917");
    QTest::newRow("light field") << Theme::Appearance::light << QPalette::Base << rgba("#FFFFFF");
    QTest::newRow("light selection") << Theme::Appearance::light << QPalette::Highlight << rgba("#4F7300");
    QTest::newRow("dark window") << Theme::Appearance::dark << QPalette::Window << rgba("#0F0F0E");
    QTest::newRow("dark text") << Theme::Appearance::dark << QPalette::WindowText << rgba("#F4F4F0");
    QTest::newRow("dark field") << Theme::Appearance::dark << QPalette::Base << rgba("#1B1B19");
    // Selection follows controlTint, not accent. Both are #4F7300 in light, so only this row tells
    // them apart: accent would be #D5FF00 here.
    QTest::newRow("dark selection") << Theme::Appearance::dark << QPalette::Highlight << rgba("#6B9A00");
}

void TestBrand::applicationPalette()
{
    QFETCH(Theme::Appearance, appearance);
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, expected);

    Theme theme(nullptr);
    theme.setAppearance(appearance);
    // The expected colours are opaque, so whole QColor values can be compared without going
    // through 8 bits.
    QCOMPARE(QApplication::palette().color(QPalette::Active, role), expected);
    // Created after the switch, to show that a new widget takes over the application palette
    // without any setup of its own.
    QWidget widget;
    QCOMPARE(widget.palette().color(role), expected);
}

void TestBrand::textStyles_data()
{
    QTest::addColumn<TextStyle>("style");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("weight");

    QTest::newRow("largeTitle") << TextStyle::largeTitle << 26 << int(QFont::Normal);
    QTest::newRow("title3") << TextStyle::title3 << 15 << int(QFont::Normal);
    // Same size as body; only the weight sets the two apart.
    QTest::newRow("headline") << TextStyle::headline << 13 << int(QFont::Bold);
    QTest::newRow("body") << TextStyle::body << 13 << int(QFont::Normal);
    QTest::newRow("callout") << TextStyle::callout << 12 << int(QFont::Normal);
    QTest::newRow("caption2") << TextStyle::caption2 << 10 << int(QFont::Medium);
}

// Sizes are device-independent pixels on the desktop's own font family.
void TestBrand::textStyles()
{
    QFETCH(TextStyle, style);
    QFETCH(int, pixels);
    QFETCH(int, weight);

    const QFont styled = font(style);
    QCOMPARE(styled.family(), QGuiApplication::font().family());
    // QFontInfo describes the font actually matched and gives its size in pixels, whereas
    // QFont::pixelSize() returns -1 for a font sized in points.
    QCOMPARE(QFontInfo(styled).pixelSize(), pixels);
    QCOMPARE(int(styled.weight()), weight);
}

void TestBrand::registerFontsTopLevelFirst()
{
    // The result lists the files tried, in order: the folder's own files first, then those in its
    // Fonts subfolder. Being listed does not mean being registered, as broken.woff2 shows.
    const QStringList tried = Brand::registerFonts(QStringLiteral(":/fixture-fonts"));
    // The damaged file is tried and skipped; the others still register.
    QCOMPARE(tried,
        QStringList({ QStringLiteral(":/fixture-fonts/broken.woff2"), QStringLiteral(":/fixture-fonts/top.woff2"),
            QStringLiteral(":/fixture-fonts/Fonts/nested.woff2") }));
    // Registration is therefore checked through the font database, by the family names stored
    // inside the files rather than the file names.
    const QStringList families = QFontDatabase::families();
    QVERIFY2(families.contains(QStringLiteral("Corvane Fixture Top")), "the top-level font did not register");
    QVERIFY2(families.contains(QStringLiteral("Corvane Fixture Nested")), "the font in Fonts did not register");
}

void TestBrand::registerFontsWithoutFontsIsSilent()
{
    // Set before the calls, since it acts only on messages that come after it. From here to the
    // end of this test any warning is a failure.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // A missing folder is a normal case and gives an empty list.
    QVERIFY(Brand::registerFonts(QStringLiteral(":/no-such-folder")).isEmpty());
    // The application's own resources carry no font files.
    Brand::registerFonts();
}

// Builds the application object before any test runs; the windows, palette and font lookups above
// cannot work without it.
QTEST_MAIN(TestBrand)
#include "tst_brand.moc"
