/*
 * Draws the theme's small widgets, icons and logo into off-screen images and compares their pixels
 * with brand colours written out as hex values; a few tests check icon keys, relative times, sizes
 * and clicks instead. A fresh Theme is made before each test function and data row, then the test
 * picks a look, builds its widget and hands it to drawnOver, which returns the image to sample.
 * Expected colours with opacity are computed by over, and distance gives the tolerance where
 * smoothed edges rule out an exact match. The look has to be set before drawing, because the
 * sampled image is a snapshot that does not follow later changes.
 */
#include "Core/Clock.h"
#include "TestSupport.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/ControlSize.h"
#include "Views/Theme/Icons.h"
#include "Views/Theme/LogoMark.h"
#include "Views/Theme/PlatformIcon.h"
#include "Views/Theme/RelativeTime.h"
#include "Views/Theme/SystemColors.h"
#include "Views/Theme/Theme.h"
#include "Views/Widgets/KeyCap.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/StatusDot.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

using namespace corvane;

namespace {

// Returns a stored instant instead of the real time, so an age computed from it is the same on
// every run.
class ManualClock : public Clock {
public:
    // UTC has no daylight saving shifts, so adding a number of seconds moves the date by exactly
    // that much.
    QDateTime time = QDateTime(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);
    QDateTime now() const override { return time; }
};

// Takes "#RRGGBB" text. Text that does not parse gives an invalid QColor rather than an error.
QColor hex(const char* value)
{
    return QColor::fromString(QLatin1StringView(value));
}

// `front` at `alpha` over an opaque `back`, as a painter composes it.
QColor over(const QColor& front, qreal alpha, const QColor& back)
{
    // Each channel is rounded to the nearest whole value. #D5FF00 at 0.8 over #0F0F0E has red 213
    // * 0.8 + 15 * 0.2 = 173.4, so 173; green comes to 207 and blue to 3.
    const auto mix = [alpha](int f, int b) { return int(std::lround(f * alpha + b * (1 - alpha))); };
    return QColor(mix(front.red(), back.red()), mix(front.green(), back.green()), mix(front.blue(), back.blue()));
}

// The largest difference in a single channel, not a sum, so a tolerance of 2 means no channel is
// off by more than 2. #F7F7F4 and #F3F3EE differ by 4, 4 and 6, which gives 6. Alpha is ignored,
// so both colours should be opaque.
int distance(const QColor& a, const QColor& b)
{
    return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
}

// Draws `widget` over an opaque background, as it shows on a window or a filled button.
QImage drawnOver(QWidget& widget, const QColor& background)
{
    // The widget is not shown or laid out here, so it has to get its size before the image is made
    // from that size.
    widget.resize(widget.sizeHint());
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    // DrawChildren without DrawWindowBackground keeps the widget's own window background out, so
    // the colour filled in above stays visible wherever the widget paints nothing.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

QImage logo(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency lets a test tell an unpainted pixel, alpha 0, from a painted
    // one.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LogoMark::paint(painter, side);
    return image;
}

// Mean difference per channel, alpha included, of two images of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    // Walks the bounds of the first image only, so both images must have the same size and must
    // not be empty.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    // Four channels per pixel are summed, so a 16 by 16 image divides by 4 * 256 = 1024. The
    // result lies between 0 for equal images and 255.
    return sum / (4.0 * a.width() * a.height());
}

} // namespace

// Qt Test runs the private slots as tests. One with a partner of the same name ending in _data
// runs once per row of that partner's table, and init runs before each of these runs.
class TestElements : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void platformIconKey_data();
    void platformIconKey();
    void platformIconPicture();
    void relativeTime_data();
    void relativeTime();
    void logoMarkScales();
    void logoMarkColors();
    void statusDot_data();
    void statusDot();
    void keyCapColors_data();
    void keyCapColors();
    void symbolsCarried();
    void iconTint();
    void primaryButtonFill_data();
    void primaryButtonFill();
    void primaryButtonLargeControlSize();
    void primaryButtonClickInPadding();
    void standardButton_data();
    void standardButton();
    void disabledSwitchShowsItsKnob_data();
    void disabledSwitchShowsItsKnob();

private:
    // Held by the fixture so that tests can switch the look while their widgets live. Each init
    // replaces it, so a look set by one test does not carry over through this object.
    std::unique_ptr<Theme> m_theme;
};

void TestElements::init()
{
    m_theme = std::make_unique<Theme>(nullptr);
}

// Each row leads from a source name to the picture key and the name read out by assistive tools.
// The column names and types must match the QFETCH calls in platformIconKey.
void TestElements::platformIconKey_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("spoken");

    // Two source names lead to one key here, so the picture and the spoken name are the same for
    // both.
    QTest::newRow("twitter") << "twitter"
                             << "x"
                             << "X";
    QTest::newRow("x") << "x"
                       << "x"
                       << "X";
    // This row and the next two share the key "maps", and the spoken name tells what is found
    // there rather than naming a map service.
    QTest::newRow("google_maps") << "google_maps"
                                 << "maps"
                                 << "Local business";
    QTest::newRow("local") << "local"
                           << "maps"
                           << "Local business";
    QTest::newRow("maps") << "maps"
                          << "maps"
                          << "Local business";
    QTest::newRow("reddit") << "reddit"
                            << "reddit"
                            << "Reddit";
    QTest::newRow("hn") << "hn"
                        << "hn"
                        << "Hacker News";
    QTest::newRow("youtube") << "youtube"
                             << "youtube"
                             << "YouTube";
    QTest::newRow("linkedin") << "linkedin"
                              << "linkedin"
                              << "LinkedIn";
    QTest::newRow("instagram") << "instagram"
                               << "instagram"
                               << "Instagram";
    // Matching is case-sensitive: "Reddit" is treated like any unknown source and falls back to
    // the web key, while "reddit" has its own.
    QTest::newRow("capitalised is not a site") << "Reddit"
                                               << "web"
                                               << "Forums and web";
    QTest::newRow("empty") << ""
                           << "web"
                           << "Forums and web";
    QTest::newRow("forum") << "indiehackers"
                           << "web"
                           << "Forums and web";
}

void TestElements::platformIconKey()
{
    QFETCH(QString, source);
    QFETCH(QString, key);
    QFETCH(QString, spoken);

    const PlatformIcon icon(source, 14);
    QCOMPARE(icon.key(), key);
    QCOMPARE(icon.accessibleName(), spoken);
    // The picture is looked up as "logo-" plus the key, not the source: "twitter" needs "logo-x".
    // A key without such a picture fails here by name.
    QVERIFY2(Icons::exists(QStringLiteral("logo-") + key), "no picture for the key");
}

// Each key has its own picture, and an unknown source shows the web's.
void TestElements::platformIconPicture()
{
    // Both sides of a comparison use one size and one background, so the images can differ only
    // through the source.
    const auto drawn = [](const QString& source) {
        PlatformIcon icon(source, 24);
        return drawnOver(icon, Brand::bg());
    };
    // The capitalised name is an unknown source, so this covers the fallback picture.
    QCOMPARE(drawn(QStringLiteral("Reddit")), drawn(QStringLiteral("web")));
    QCOMPARE(drawn(QStringLiteral("twitter")), drawn(QStringLiteral("x")));
    QVERIFY(drawn(QStringLiteral("reddit")) != drawn(QStringLiteral("web")));
    QVERIFY(drawn(QStringLiteral("x")) != drawn(QStringLiteral("linkedin")));
    // The picture takes the text colour, so it changes with the look.
    PlatformIcon icon(QStringLiteral("reddit"), 24);
    // The icon is grabbed directly instead of through drawnOver, so it gets its size here.
    icon.resize(24, 24);
    const QImage light = icon.grab().toImage();
    m_theme->setAppearance(Theme::Appearance::dark);
    // The application's palette reaches widgets through posted events.
    QCoreApplication::sendPostedEvents();
    // The same icon object is grabbed again, so this shows that an existing widget is recoloured,
    // not just one built after the switch.
    QVERIFY(icon.grab().toImage() != light);
}

// Offsets are seconds from the clock's time, negative for the past. The rows sit on both sides of
// the points where the unit changes, and a row without a value stands for a missing date.
void TestElements::relativeTime_data()
{
    QTest::addColumn<std::optional<qint64>>("offset");
    QTest::addColumn<QString>("text");

    QTest::newRow("no date") << std::optional<qint64>() << "";
    QTest::newRow("now") << std::optional<qint64>(0) << "just now";
    QTest::newRow("59 s ago") << std::optional<qint64>(-59) << "just now";
    QTest::newRow("30 s ahead") << std::optional<qint64>(30) << "just now";
    QTest::newRow("59 s ahead") << std::optional<qint64>(59) << "just now";
    // One second more than the 59 s row moves from "just now" to minutes; the next row checks the
    // same limit for the future.
    QTest::newRow("60 s ago") << std::optional<qint64>(-60) << "1 min ago";
    QTest::newRow("60 s ahead") << std::optional<qint64>(60) << "in 1 min";
    // 359 seconds are 5 full minutes and 59 seconds. The rest is dropped, not rounded up to 6.
    QTest::newRow("5 min 59 s ago") << std::optional<qint64>(-(5 * 60 + 59)) << "5 min ago";
    QTest::newRow("59 min ago") << std::optional<qint64>(-59 * 60) << "59 min ago";
    QTest::newRow("1 h ago") << std::optional<qint64>(-3600) << "1 h ago";
    // 11100 seconds are 3 full hours and 5 minutes, and just the largest unit is shown.
    QTest::newRow("3 h 5 min ahead") << std::optional<qint64>(3 * 3600 + 300) << "in 3 h";
    QTest::newRow("23 h ago") << std::optional<qint64>(-23 * 3600) << "23 h ago";
    QTest::newRow("2 d ago") << std::optional<qint64>(-2 * 86400) << "2 d ago";
    QTest::newRow("6 d ago") << std::optional<qint64>(-6 * 86400 - 3600) << "6 d ago";
    // From seven days on the unit is weeks: 8 / 7 gives 1, and the 29 days in the next row give 4.
    QTest::newRow("8 d ago") << std::optional<qint64>(-8 * 86400) << "1 wk ago";
    QTest::newRow("29 d ago") << std::optional<qint64>(-29 * 86400) << "4 wk ago";
    QTest::newRow("45 d ago") << std::optional<qint64>(-45 * 86400) << "1 mo ago";
    // 364 days before 14 March 2025 is 15 March 2024, one day short of a year, so 11 full months
    // have passed. Dividing by 30-day months would give 12.
    QTest::newRow("364 d ago") << std::optional<qint64>(-364 * 86400) << "11 mo ago";
    QTest::newRow("400 d ago") << std::optional<qint64>(-400 * 86400) << "1 yr ago";
    // Three times 366 is 1098 days, two more than the 1096 from 14 March 2025 to 14 March 2028, so
    // three full years are reached in spite of the leap day.
    QTest::newRow("3 years ahead") << std::optional<qint64>(3 * 366 * 86400) << "in 3 yr";
}

void TestElements::relativeTime()
{
    QFETCH(std::optional<qint64>, offset);
    QFETCH(QString, text);

    // Text formatted through the default locale would otherwise depend on the machine. The setting
    // holds for the whole process, so it stays in force for the tests that follow.
    QLocale::setDefault(QLocale::c());
    ManualClock clock;
    // The date is counted from the same clock that is passed to relative, so the difference is
    // exactly the row's offset however long the test takes.
    const std::optional<QDateTime> date
        = offset ? std::optional<QDateTime>(clock.time.addSecs(*offset)) : std::optional<QDateTime>();
    QCOMPARE(relative(date, clock), text);
}

// The mark at 16 points is the mark at 64 points made smaller: same shapes, strokes scaled too.
void TestElements::logoMarkScales()
{
    const QImage small = logo(16);
    // Smooth scaling averages the larger picture down to the same 16 by 16 pixels, which
    // meanDifference needs for a pixel-by-pixel comparison.
    const QImage large = logo(64).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double same = meanDifference(small, large);
    // A different picture (the mark turned upside down) is far off by the same measure.
    const double other = meanDifference(small, large.mirrored(false, true));
    QVERIFY2(same < 8, qPrintable(QStringLiteral("16 and 64 differ by %1").arg(same)));
    // Guards the check above: if the true pair differs by 2, the flipped one must differ by more
    // than 6. Without it, a mark that drew almost nothing could pass as scaling well.
    QVERIFY2(other > 3 * same, qPrintable(QStringLiteral("the measure does not tell pictures apart: %1").arg(other)));

    LogoMark mark(16);
    QCOMPARE(mark.sizeHint(), QSize(16, 16));
}

void TestElements::logoMarkColors()
{
    // At 64 points one unit is two pixels; sample where only one shape lies.
    const QImage mark = logo(64);
    // Turns drawing units into pixels, cutting off fractions: (25.6, 9) becomes pixel (51, 18) and
    // (16, 12.5) becomes (32, 25).
    const auto at = [&mark](qreal ux, qreal uy) { return mark.pixelColor(int(ux * 2), int(uy * 2)); };
    QCOMPARE(mark.pixelColor(0, 0).alpha(), 0); // outside the rounded corner
    QCOMPARE(mark.pixelColor(32, 0), hex("#2D2D2A")); // the tile's edge
    QCOMPARE(at(16, 28), hex("#0B0B0B")); // the tile
    QCOMPARE(at(8, 16), hex("#F4F4F0")); // the stem, part of the upper path
    QCOMPARE(at(16, 12.5), hex("#F4F4F0")); // upper branch
    QCOMPARE(at(25.6, 9), hex("#F4F4F0")); // upper dot
    QCOMPARE(at(16, 19.5), hex("#55554F")); // lower branch
    QCOMPARE(at(25.6, 23), hex("#55554F")); // lower dot
    // The same in the other look.
    m_theme->setAppearance(Theme::Appearance::dark);
    // The two images must be equal in every pixel, so the mark has fixed colours and must not pick
    // up those of the look.
    QCOMPARE(logo(64), mark);
}

// The expected colour is the same in both looks, so the rows also check that switching the look
// leaves the dot alone.
void TestElements::statusDot_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Theme::Appearance>("appearance");
    QTest::addColumn<QColor>("color");

    QTest::newRow("ok, light") << true << Theme::Appearance::light << hex("#4CB21C");
    QTest::newRow("ok, dark") << true << Theme::Appearance::dark << hex("#4CB21C");
    QTest::newRow("attention, light") << false << Theme::Appearance::light << hex("#D99A00");
    QTest::newRow("attention, dark") << false << Theme::Appearance::dark << hex("#D99A00");
}

void TestElements::statusDot()
{
    QFETCH(bool, ok);
    QFETCH(Theme::Appearance, appearance);
    QFETCH(QColor, color);

    m_theme->setAppearance(appearance);
    StatusDot dot(ok);
    const QImage drawn = drawnOver(dot, Brand::bg());
    QCOMPARE(drawn.size(), QSize(8, 8));
    QCOMPARE(drawn.pixelColor(4, 4), color);
    // At opacity 0 the mix is exactly the background. A circle of radius 4 around (4, 4) does not
    // reach this pixel, whose nearest corner is about 4.24 away, so even smoothing leaves no
    // trace.
    QCOMPARE(drawn.pixelColor(0, 0), over(color, 0, Brand::bg())); // round, not square
}

void TestElements::keyCapColors_data()
{
    QTest::addColumn<Theme::Appearance>("appearance");
    QTest::addColumn<bool>("onFill");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("border");

    // In the rows on a fill, these colours are what the cap is drawn over, and the translucent
    // text and border are mixed with them.
    const QColor darkFill = hex("#D5FF00"), lightFill = hex("#111111");
    QTest::newRow("dark") << Theme::Appearance::dark << false << hex("#0F0F0E") << hex("#A8A89F") << hex("#3C3C38");
    QTest::newRow("light") << Theme::Appearance::light << false << hex("#F7F7F4") << hex("#5F5F57") << hex("#CDCDC4");
    // Text has opacity 0.8 and the border 0.45 over the fill. With #141A00 on #D5FF00 that is (59,
    // 72, 0) for the text and (126, 152, 0) for the border.
    QTest::newRow("dark, on fill") << Theme::Appearance::dark << true << darkFill << over(hex("#141A00"), 0.8, darkFill)
                                   << over(hex("#141A00"), 0.45, darkFill);
    QTest::newRow("light, on fill") << Theme::Appearance::light << true << lightFill
                                    << over(hex("#FFFFFF"), 0.8, lightFill) << over(hex("#FFFFFF"), 0.45, lightFill);
}

void TestElements::keyCapColors()
{
    QFETCH(Theme::Appearance, appearance);
    QFETCH(bool, onFill);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QFETCH(QColor, border);

    m_theme->setAppearance(appearance);
    KeyCap cap(QStringLiteral("J"), onFill);
    const QImage drawn = drawnOver(cap, background);

    // The 1-point border lies inside the bounds: the outermost pixels of the straight sides.
    const int midY = drawn.height() / 2, midX = drawn.width() / 2;
    // Sampled at the middle of each side, away from the rounded corners, where the background
    // would mix in. The tolerance of 2 absorbs rounding when the border is blended.
    QVERIFY(distance(drawn.pixelColor(0, midY), border) <= 2);
    QVERIFY(distance(drawn.pixelColor(drawn.width() - 1, midY), border) <= 2);
    QVERIFY(distance(drawn.pixelColor(midX, 0), border) <= 2);
    // No fill: between border and text the background shows.
    QCOMPARE(drawn.pixelColor(2, midY), background);

    // The glyph's most covered pixel is the text colour.
    QColor strongest = background;
    // Two pixels are left out on each side so that the border cannot be taken for the strongest
    // pixel of the glyph.
    for (int y = 2; y < drawn.height() - 2; ++y) {
        for (int x = 2; x < drawn.width() - 2; ++x) {
            if (distance(drawn.pixelColor(x, y), background) > distance(strongest, background))
                strongest = drawn.pixelColor(x, y);
        }
    }
    // Thin strokes at this size may not cover any pixel completely, so the strongest one can fall
    // a little short of the full text colour.
    QVERIFY2(distance(strongest, text) <= 12,
        qPrintable(QStringLiteral("text drawn %1, expected %2").arg(strongest.name(), text.name())));

    // Padding of 5 points beside the text and 1.5 above and below.
    const QFontMetricsF metrics(cap.font());
    // Ten is 5 points on both sides. The sum is rounded up so the text is not cut: an advance of
    // 5.3 gives 15.3, and so a width of 16.
    QCOMPARE(cap.sizeHint().width(), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("J")) + 10)));
    QCOMPARE(cap.sizeHint().height(), int(std::ceil(metrics.height() + 3)));
}

// Every symbol the screens name has an icon.
void TestElements::symbolsCarried()
{
    // The list is kept by hand, so a symbol newly used on a screen is checked here only once it is
    // added. The names starting with "logo-" are the platform pictures.
    const QStringList used = {
        "arrow.clockwise.circle.fill",
        "arrow.down.circle",
        "arrow.triangle.2.circlepath",
        "arrow.triangle.branch",
        "arrow.up.left.and.arrow.down.right",
        "arrow.up.right",
        "arrow.uturn.backward",
        "checkmark",
        "checkmark.circle",
        "checkmark.circle.fill",
        "checkmark.seal",
        "checkmark.seal.fill",
        "chevron.down",
        "chevron.left",
        "chevron.right",
        "chevron.up",
        "chevron.up.chevron.down",
        "circle",
        "circle.dotted",
        "circle.lefthalf.filled",
        "clock",
        "doc.on.doc",
        "doc.text",
        "ellipsis",
        "ellipsis.circle",
        "envelope",
        "envelope.badge",
        "exclamationmark.circle",
        "exclamationmark.circle.fill",
        "exclamationmark.triangle",
        "exclamationmark.triangle.fill",
        "gearshape",
        "hand.raised",
        "hand.raised.circle.fill",
        "largecircle.fill.circle",
        "line.3.horizontal.decrease.circle",
        "line.3.horizontal.decrease.circle.fill",
        "lock.fill",
        "lock.shield",
        "magnifyingglass",
        "map",
        "minus.circle",
        "paperplane",
        "paperplane.fill",
        "pause.circle",
        "pause.circle.fill",
        "pause.fill",
        "person.2",
        "person.crop.circle.badge.checkmark",
        "photo",
        "play.circle.fill",
        "play.fill",
        "play.rectangle",
        "play.rectangle.fill",
        "quote.bubble",
        "shield.lefthalf.filled",
        "shippingbox",
        "slider.horizontal.3",
        "sparkles",
        "square.and.arrow.up",
        "sunrise",
        "switch.2",
        "testtube.2",
        "text.bubble",
        "tray",
        "tray.full",
        "xmark",
        "logo-reddit",
        "logo-x",
        "logo-linkedin",
        "logo-instagram",
        "logo-hn",
        "logo-youtube",
        "logo-maps",
        "logo-web",
    };
    // Gaps are collected first and reported together, so one run names each missing symbol instead
    // of stopping at the first.
    QStringList missing;
    for (const QString& symbol : used) {
        if (Icons::icon(symbol, Qt::black).isNull())
            missing.append(symbol);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
    QVERIFY(Icons::symbols().contains(QStringLiteral("paperplane.fill")));
    // An unknown name has to give a null icon. The loop above relies on this, since a placeholder
    // picture would hide the gaps it looks for.
    QVERIFY(Icons::icon(QStringLiteral("no.such.symbol"), Qt::black).isNull());
}

// An icon is drawn in exactly the colour asked for, outline and filled alike, and its opacity.
void TestElements::iconTint()
{
    // One filled and one outline symbol, because the two kinds could be tinted in different ways.
    for (const QString& symbol : { QStringLiteral("checkmark.circle.fill"), QStringLiteral("paperplane") }) {
        const QColor color = hex("#FF8A7A");
        // 32 points at a pixel ratio of 2 make 64 by 64 pixels. The format converted to stores
        // colour without multiplying it by alpha, so pixels compare directly with the colour asked
        // for.
        const QImage drawn
            = Icons::pixmap(symbol, color, QSize(32, 32), 2).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn.size(), QSize(64, 64));
        int opaque = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                // Only fully covered pixels are compared. On smoothed edges the colour passes
                // through a low alpha and may come back slightly rounded.
                if (pixel.alpha() == 255) {
                    ++opaque;
                    QCOMPARE(pixel, color);
                }
            }
        }
        // Without a minimum of opaque pixels, an empty picture would pass the loop above without a
        // single comparison.
        QVERIFY2(opaque > 20, qPrintable(symbol));

        // Half of 255 is about 128, so that is the highest alpha the symbol may reach. If the
        // opacity were ignored, the peak would be 255.
        QColor half = color;
        half.setAlphaF(0.5f);
        const QImage faint = Icons::pixmap(symbol, half, QSize(32, 32)).toImage();
        int strongest = 0;
        for (int y = 0; y < faint.height(); ++y) {
            for (int x = 0; x < faint.width(); ++x) {
                strongest = std::max(strongest, qAlpha(faint.pixel(x, y)));
            }
        }
        QVERIFY2(std::abs(strongest - 128) <= 2, qPrintable(QString::number(strongest)));
    }
}

void TestElements::primaryButtonFill_data()
{
    QTest::addColumn<Theme::Appearance>("appearance");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("text");

    const QColor lightBg = hex("#F7F7F4"), darkBg = hex("#0F0F0E");
    QTest::newRow("light") << Theme::Appearance::light << true << false << hex("#111111") << hex("#FFFFFF");
    QTest::newRow("dark") << Theme::Appearance::dark << true << false << hex("#D5FF00") << hex("#141A00");
    // A pressed button shows its fill at 0.8 over the window, while the label keeps its full
    // colour. #111111 over #F7F7F4 becomes (63, 63, 62). The window colours above must equal
    // Brand::bg(), which the test draws on.
    QTest::newRow("light, pressed") << Theme::Appearance::light << true << true << over(hex("#111111"), 0.8, lightBg)
                                    << hex("#FFFFFF");
    QTest::newRow("dark, pressed") << Theme::Appearance::dark << true << true << over(hex("#D5FF00"), 0.8, darkBg)
                                   << hex("#141A00");
    // Disabled buttons have a fill of their own, and the label is translucent over it: black at
    // 0.6 over #F3F3EE gives (97, 97, 95).
    QTest::newRow("light, disabled") << Theme::Appearance::light << false << false << hex("#F3F3EE")
                                     << over(hex("#000000"), 0.6, hex("#F3F3EE"));
    QTest::newRow("dark, disabled") << Theme::Appearance::dark << false << false << hex("#242421")
                                    << over(hex("#FFFFFF"), 0.55, hex("#242421"));
    // A disabled button does not dim further when pressed.
    QTest::newRow("dark, disabled, pressed")
        << Theme::Appearance::dark << false << true << hex("#242421") << over(hex("#FFFFFF"), 0.55, hex("#242421"));
}

void TestElements::primaryButtonFill()
{
    QFETCH(Theme::Appearance, appearance);
    QFETCH(bool, enabled);
    QFETCH(bool, pressed);
    QFETCH(QColor, fill);
    QFETCH(QColor, text);

    m_theme->setAppearance(appearance);
    PrimaryButton button(QStringLiteral("checkmark"), QStringLiteral("Approve & Next"));
    button.setEnabled(enabled);
    // Comes after setEnabled because a Qt button that is disabled while down is released. In the
    // other order, the disabled and pressed row would draw a button that is not pressed.
    button.setDown(pressed);
    const QImage drawn = drawnOver(button, Brand::bg());

    // Four pixels in lies left of the label, and half the height keeps clear of the rounded
    // corners, so the pixel holds nothing but fill.
    QVERIFY(distance(drawn.pixelColor(4, drawn.height() / 2), fill) <= 1);
    // Within the padding: 12 points beside the label, 4 above and below.
    QColor strongest = fill;
    // The corners must stay out of the search: they show the window colour, which can lie further
    // from the fill than much of the label and would then be picked as text.
    for (int y = 4; y < drawn.height() - 4; ++y) {
        for (int x = 12; x < drawn.width() - 12; ++x) {
            if (distance(drawn.pixelColor(x, y), fill) > distance(strongest, fill))
                strongest = drawn.pixelColor(x, y);
        }
    }
    QVERIFY2(distance(strongest, text) <= 12,
        qPrintable(QStringLiteral("text drawn %1, expected %2").arg(strongest.name(), text.name())));
}

// The large metrics come from the flag or from a large control size around the button; both draw
// the same button.
void TestElements::primaryButtonLargeControlSize()
{
    PrimaryButton regular(QStringLiteral("paperplane"), QStringLiteral("Send 3 Approved"));
    PrimaryButton flagged(QStringLiteral("paperplane"), QStringLiteral("Send 3 Approved"));
    flagged.setLarge(true);
    QWidget bar;
    auto* layout = new QVBoxLayout(&bar);
    auto* inside = new PrimaryButton(QStringLiteral("paperplane"), QStringLiteral("Send 3 Approved"));
    // The layout makes the bar the button's parent, so the bar deletes it.
    layout->addWidget(inside);
    QVERIFY(!inside->usesLargeMetrics());
    // Set after the button is already inside and known to be regular, so the button has to notice
    // a change around it and not just read the size when it is built.
    setControlSize(&bar, ControlSize::large);

    QVERIFY(inside->usesLargeMetrics());
    QCOMPARE(inside->sizeHint(), flagged.sizeHint());
    QVERIFY(flagged.sizeHint().height() > regular.sizeHint().height());
    QCOMPARE(drawnOver(*inside, Brand::bg()), drawnOver(flagged, Brand::bg()));
    // Shows that the image comparison can tell the two sizes apart, so the equality above means
    // something.
    QVERIFY(drawnOver(regular, Brand::bg()) != drawnOver(flagged, Brand::bg()));
}

// The whole padded rectangle takes clicks, even its rounded-off corners.
void TestElements::primaryButtonClickInPadding()
{
    PrimaryButton button(QStringLiteral("Find More People"));
    // No layout sizes the button here, and the click positions below are worked out from its width
    // and height.
    button.resize(button.sizeHint());
    QSignalSpy clicked(&button, &QPushButton::clicked);
    // One pixel in from the corner, where the rounded fill leaves the background showing. The
    // second click does the same at the opposite corner, and the third lands on the lowest row of
    // pixels.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() - 2, button.height() - 2));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() / 2, button.height() - 1));
    QCOMPARE(clicked.count(), 3);
}

// A standard button is the brand's too: a flat face on the button colour inside a loud hairline
// border with rounded corners, and being the default adds no ring of its own.
void TestElements::standardButton_data()
{
    QTest::addColumn<Theme::Appearance>("appearance");
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("border");
    QTest::newRow("light") << Theme::Appearance::light << hex("#FFFFFF") << hex("#CDCDC4");
    QTest::newRow("dark") << Theme::Appearance::dark << hex("#242421") << hex("#3C3C38");
}

void TestElements::standardButton()
{
    QFETCH(Theme::Appearance, appearance);
    QFETCH(QColor, face);
    QFETCH(QColor, border);
    m_theme->setAppearance(appearance);
    QPushButton plain(QStringLiteral("Cancel"));
    // Both buttons have the same label, so the default flag is the only thing that can make their
    // images differ.
    QPushButton chosen(QStringLiteral("Cancel"));
    chosen.setDefault(true);
    const QImage drawn = drawnOver(plain, Brand::bg());
    QCOMPARE(drawnOver(chosen, Brand::bg()), drawn);

    const int middle = drawn.height() / 2;
    // The face is sampled beside the label near the top and below it near the bottom. Two equal
    // readings far apart are what makes it flat, since a gradient would miss one of them.
    QVERIFY(distance(drawn.pixelColor(4, 3), face) <= 1);
    QVERIFY(distance(drawn.pixelColor(drawn.width() / 2, drawn.height() - 4), face) <= 1);
    // The tolerance is wider here because a hairline with smoothed edges can mix with what lies
    // next to it.
    QVERIFY(distance(drawn.pixelColor(0, middle), border) <= 24);
    QVERIFY(distance(drawn.pixelColor(drawn.width() - 1, middle), border) <= 24);
    // The corner pixel has to be close to the window colour, which a square border would paint
    // over.
    QVERIFY(distance(drawn.pixelColor(0, 0), Brand::bg()) <= 8);
}

void TestElements::disabledSwitchShowsItsKnob_data()
{
    QTest::addColumn<Theme::Appearance>("appearance");
    QTest::addColumn<bool>("on");
    QTest::newRow("light, off") << Theme::Appearance::light << false;
    QTest::newRow("light, on") << Theme::Appearance::light << true;
    QTest::newRow("dark, off") << Theme::Appearance::dark << false;
    QTest::newRow("dark, on") << Theme::Appearance::dark << true;
}

// A switch that cannot be changed still shows which way it stands: its knob stands out from the
// track it sits on.
void TestElements::disabledSwitchShowsItsKnob()
{
    QFETCH(Theme::Appearance, appearance);
    QFETCH(bool, on);
    m_theme->setAppearance(appearance);
    SwitchToggle toggle(QStringLiteral("Open at login"));
    toggle.setOn(on);
    // Disabled last, so the switch already stands in the row's position when it is drawn.
    toggle.setEnabled(false);
    const QImage drawn = drawnOver(toggle, Brand::bg());
    const int middle = drawn.height() / 2;
    // The knob sits at the right when on and at the left when off, and the track is read near the
    // opposite end. For a width of 40, on reads 31 and 6, off reads 9 and 34.
    const int knobX = on ? drawn.width() - 9 : 9;
    const int trackX = on ? 6 : drawn.width() - 6;
    QVERIFY2(distance(drawn.pixelColor(knobX, middle), drawn.pixelColor(trackX, middle)) >= 25,
        qPrintable(drawn.pixelColor(knobX, middle).name() + u' ' + drawn.pixelColor(trackX, middle).name()));
}

// Supplies main with a QApplication, which the widgets need. The moc include below is required
// because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestElements)
#include "tst_elements.moc"
