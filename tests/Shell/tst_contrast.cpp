// Contrast where the eye finds its way, in the light and the dark look, measured as the guidelines
// for accessible web content measure it: what stands on a selected row (the sidebar's, the review
// list's, the settings list's and the Sent table's, with its Open link and proof picture), the
// sidebar's credits line, the links, the switches on and off, and the Posting settings page's rows.
// Text reaches 4.5 to 1 against what lies behind it; a symbol, and each part of a switch against
// what lies next to it, 3 to 1. Read from the application's palette and from the window as it is
// drawn, so a change of either shows here.
#include "Core/SendLog.h"
#include "Model/AppModel.h"
#include "Model/NavigationState.h"
#include "Model/PostingState.h"
#include "Screenshots.h"
#include "ShellRig.h"
#include "Views/ReviewScreen/LeadListView.h"
#include "Views/ReviewScreen/ReviewScreen.h"
#include "Views/Sent/SentTableModel.h"
#include "Views/Sent/SentView.h"
#include "Views/Settings/PermissionOK.h"
#include "Views/Settings/SettingsRow.h"
#include "Views/Settings/SettingsSidebar.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/Sidebar.h"
#include "Views/Shell/SidebarFooter.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/Theme.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SwitchToggle.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <algorithm>

using namespace corvane;
using namespace corvane::test;

namespace {

constexpr double forText = 4.5;
constexpr double forMarks = 3;

// One mark drawn on a surface: a run of text or a symbol, apart from the next by blank space.
struct Mark {
    QRect box;
    double contrast;
};

// The marks in `area`: ink (pixels that stand apart from the area's background) parted into
// lines by blank rows and into runs by at least six blank columns. Each is measured against what
// lies around it, so a count on a pill of its own is held to the pill.
QList<Mark> marks(const QImage& image, const QRect& area)
{
    const QColor background = commonest(image, area);
    const auto ink = [&](int x, int y) { return contrast(image.pixelColor(x, y), background) > 1.4; };
    QList<Mark> found;
    int y = area.top();
    while (y <= area.bottom()) {
        const auto inkedRow = [&](int row) {
            for (int x = area.left(); x <= area.right(); ++x)
                if (ink(x, row))
                    return true;
            return false;
        };
        if (!inkedRow(y)) {
            ++y;
            continue;
        }
        int bottom = y;
        while (bottom + 1 <= area.bottom() && inkedRow(bottom + 1))
            ++bottom;
        const auto inkedColumn = [&](int x) {
            for (int row = y; row <= bottom; ++row)
                if (ink(x, row))
                    return true;
            return false;
        };
        int x = area.left();
        while (x <= area.right()) {
            if (!inkedColumn(x)) {
                ++x;
                continue;
            }
            int right = x;
            int blank = 0;
            for (int next = x + 1; next <= area.right() && blank < 6; ++next) {
                if (inkedColumn(next)) {
                    right = next;
                    blank = 0;
                } else {
                    ++blank;
                }
            }
            QRect box(QPoint(x, y), QPoint(right, bottom));
            const QRect around = box.adjusted(-3, -3, 3, 3).intersected(area);
            found.append({ box, strongestContrast(image, around) });
            x = right + 1;
        }
        y = bottom + 1;
    }
    return found;
}

// Every mark in `area` of the window reads: as text, or as a graphic where it stands in one of
// the places of `symbols`. `what` names the place in a failure.
void allRead(const QImage& image, const QRect& area, const QString& what, const QList<QRect>& symbols = {})
{
    const QList<Mark> found = marks(image, area);
    QVERIFY2(!found.isEmpty(), qPrintable(what + QStringLiteral(": nothing drawn")));
    for (const Mark& mark : found) {
        const bool symbol = std::any_of(
            symbols.begin(), symbols.end(), [&](const QRect& place) { return place.contains(mark.box.center()); });
        const double wanted = symbol ? forMarks : forText;
        QVERIFY2(mark.contrast >= wanted,
            qPrintable(QStringLiteral("%1: the mark at %2,%3 (%4×%5) reads at %6, wants %7")
                           .arg(what)
                           .arg(mark.box.x())
                           .arg(mark.box.y())
                           .arg(mark.box.width())
                           .arg(mark.box.height())
                           .arg(mark.contrast, 0, 'f', 2)
                           .arg(wanted)));
    }
}

// Where the rows draw their site or screen symbol: this much of their leading edge.
constexpr int sidebarSymbol = 8 + 16 + 4;
constexpr int leadSymbol = 8 + 8 + 16 + 4;
constexpr int sentSymbol = 6 + 15 + 4;

QRect leading(const QRect& area, int width)
{
    return { area.topLeft(), QSize(width, area.height()) };
}

QRect inWindow(QWidget* widget, const QRect& rect, QWidget* window)
{
    return { widget->mapTo(window, rect.topLeft()), rect.size() };
}

QImage grab(QWidget& window)
{
    ShellRig::settleViews();
    QImage image = window.grab().toImage();
    // Measured in the window's own points.
    return image.scaled(window.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestContrast : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    // The roles the standard controls draw with: a selected item or menu entry, a link, text in a
    // field and on a button.
    void paletteReads_data()
    {
        QTest::addColumn<Scheme>("scheme");
        QTest::addColumn<QPalette::ColorRole>("front");
        QTest::addColumn<QPalette::ColorRole>("back");
        for (const auto& [look, scheme] : { std::pair("light", Scheme::light), std::pair("dark", Scheme::dark) }) {
            QTest::addRow("%s: selection", look) << scheme << QPalette::HighlightedText << QPalette::Highlight;
            QTest::addRow("%s: link on the page", look) << scheme << QPalette::Link << QPalette::Window;
            QTest::addRow("%s: link in a field", look) << scheme << QPalette::Link << QPalette::Base;
            QTest::addRow("%s: text in a field", look) << scheme << QPalette::Text << QPalette::Base;
            QTest::addRow("%s: text on the page", look) << scheme << QPalette::WindowText << QPalette::Window;
            QTest::addRow("%s: button", look) << scheme << QPalette::ButtonText << QPalette::Button;
        }
    }

    void paletteReads()
    {
        QFETCH(Scheme, scheme);
        QFETCH(QPalette::ColorRole, front);
        QFETCH(QPalette::ColorRole, back);
        const QPalette palette = Brand::palette(scheme);
        const double ratio = contrast(palette.color(QPalette::Active, front), palette.color(QPalette::Active, back));
        QVERIFY2(ratio >= forText, qPrintable(QString::number(ratio, 'f', 2)));
    }

    void windowReads_data()
    {
        QTest::addColumn<Theme::Appearance>("look");
        QTest::newRow("light") << Theme::Appearance::light;
        QTest::newRow("dark") << Theme::Appearance::dark;
    }

    void windowReads()
    {
        QFETCH(Theme::Appearance, look);
        Theme theme(nullptr);
        theme.setAppearance(look);
        ShellRig rig;
        // A post of the application's own, with its proof picture, for the Sent table.
        const QString proof = rig.dir.filePath(QStringLiteral("proof.png"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(proof));
        rig.posting->showsAccess = true;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig.signIn();
        SendRecord posted = SendRecord::made(SendRecord::Outcome::posted, QStringLiteral("c"), Site::reddit,
            QStringLiteral("https://www.reddit.com/r/SaaS/comments/c/"), QStringLiteral("Need a CRM for two"),
            QStringLiteral("Try Tiny CRM."), rig->now());
        posted.proofPath = proof;
        posted.commentURL = QStringLiteral("https://www.reddit.com/r/SaaS/comments/c/reply/");
        rig->log().add(posted);
        rig->posting().bumpLogVersion();
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Review: the sidebar's row, the lead list's selected row, the links of the reply pane.
        rig->navigation().setScreen(Screen::review);
        QImage image = grab(window);
        ScreenList* screens = window.sidebar()->screens();
        const QRect sidebarRow = inWindow(
            screens->viewport(), screens->visualItemRect(screens->item(screens->rowOf(Screen::review))), &window);
        QVERIFY(screens->item(screens->rowOf(Screen::review))->isSelected());
        QVERIFY(screens->reviewBadge() > 0);
        allRead(image, sidebarRow, QStringLiteral("sidebar row"), { leading(sidebarRow, sidebarSymbol) });
        // The credits line under the account's address, at the foot of the sidebar.
        auto* credits = window.findChild<QAbstractButton*>(QStringLiteral("credits"));
        QVERIFY(credits && credits->isVisibleTo(&window));
        allRead(image, inWindow(credits, credits->rect(), &window), QStringLiteral("credits line"));
        // Its strokes, at caption size, seldom cover a whole pixel: it reads also where one
        // covers nine tenths of a pixel.
        const QColor sidebar = commonest(image, inWindow(credits, credits->rect(), &window));
        const QColor ink = AccountRow::creditsInk(look == Theme::Appearance::light ? Scheme::light : Scheme::dark);
        const QColor stroke
            = QColor::fromRgbF(0.9 * ink.redF() * ink.alphaF() + (1 - 0.9 * ink.alphaF()) * sidebar.redF(),
                0.9 * ink.greenF() * ink.alphaF() + (1 - 0.9 * ink.alphaF()) * sidebar.greenF(),
                0.9 * ink.blueF() * ink.alphaF() + (1 - 0.9 * ink.alphaF()) * sidebar.blueF());
        QVERIFY2(contrast(stroke, sidebar) >= forText,
            qPrintable(QStringLiteral("credits line's stroke: %1").arg(contrast(stroke, sidebar), 0, 'f', 2)));
        auto* review = window.findChild<ReviewScreen*>();
        QVERIFY(review);
        LeadListView* list = review->list();
        QVERIFY(list->currentIndex().isValid());
        QVERIFY(list->selectionModel()->isSelected(list->currentIndex()));
        const QRect leadRow = inWindow(list->viewport(), list->visualRect(list->currentIndex()), &window);
        allRead(image, leadRow, QStringLiteral("review list row"), { leading(leadRow, leadSymbol) });
        int links = 0;
        for (LinkButton* link : window.findChildren<LinkButton*>()) {
            if (!link->isVisibleTo(&window) || !link->isEnabled())
                continue;
            ++links;
            const QRect area = inWindow(link, link->rect().adjusted(-2, -2, 2, 2), &window);
            allRead(image, area, QStringLiteral("link ") + link->text(),
                { leading(area, 2 + link->fontMetrics().height() + 2) });
        }
        QVERIFY(links > 0);

        // Sent: the selected row, its Open link and proof picture included.
        rig->navigation().setScreen(Screen::sent);
        ShellRig::settleViews();
        auto* sent = window.findChild<SentView*>();
        QVERIFY(sent);
        QTableView* table = sent->tableView();
        int ours = -1;
        for (int i = 0; i < sent->table().rows().size(); ++i)
            if (sent->table().row(i).id == posted.id)
                ours = i;
        QVERIFY(ours >= 0);
        QVERIFY(SentView::proofShown(sent->table().row(ours)));
        table->selectRow(ours);
        image = grab(window);
        const auto cell = [&](int column) {
            return inWindow(table->viewport(), table->visualRect(table->model()->index(ours, column)), &window);
        };
        const QRect actions = cell(SentTableModel::actions);
        const QRect open = SentView::openRect(actions, true);
        const QRect openSymbol = leading(open, QFontMetrics(font(TextStyle::body)).ascent() + 2);
        allRead(image, cell(0).united(actions), QStringLiteral("Sent row"),
            { leading(cell(SentTableModel::where), sentSymbol), SentView::proofRect(actions), openSymbol });
        // Each there to be seen at all: drawn in the selection's own green, they were gone.
        allRead(image, open, QStringLiteral("Sent row's Open link"), { openSymbol });
        allRead(image, SentView::proofRect(actions).adjusted(-2, -2, 2, 2), QStringLiteral("Sent row's proof picture"),
            { SentView::proofRect(actions).adjusted(-2, -2, 2, 2) });

        // Settings: the list's chosen page, and the Posting page's switches, on and off.
        rig->navigation().setSettingsTab(SettingsTab::posting);
        rig->navigation().setScreen(Screen::settings);
        ShellRig::settleViews();
        image = grab(window);
        auto* tabs = window.findChild<SettingsTabList*>();
        QVERIFY(tabs);
        const QRect tabRow = inWindow(tabs->viewport(), tabs->visualItemRect(tabs->currentItem()), &window);
        allRead(image, tabRow, QStringLiteral("settings list row"), { leading(tabRow, sidebarSymbol) });
        int on = 0;
        int off = 0;
        for (SwitchToggle* toggle : window.findChildren<SwitchToggle*>()) {
            // Only what the page shows now: the rest lies scrolled out of view.
            if (!toggle->isVisibleTo(&window) || !toggle->isEnabled()
                || toggle->visibleRegion() != QRegion(toggle->rect()))
                continue;
            (toggle->isOn() ? on : off) += 1;
            const QRect area = inWindow(toggle, toggle->rect(), &window);
            const QPoint middle = area.center();
            // The track beside the knob, the knob's middle, and the page just left of the switch.
            const QColor track = image.pixelColor(toggle->isOn() ? area.left() + 5 : area.right() - 5, middle.y());
            const QColor knob = image.pixelColor(toggle->isOn() ? area.right() - 8 : area.left() + 8, middle.y());
            const QColor page = image.pixelColor(area.left() - 3, middle.y());
            const QString which
                = toggle->accessibleName() + (toggle->isOn() ? QStringLiteral(" (on)") : QStringLiteral(" (off)"));
            QVERIFY2(contrast(track, page) >= forMarks,
                qPrintable(which + QStringLiteral(": track on the page %1").arg(contrast(track, page))));
            QVERIFY2(contrast(knob, track) >= forMarks,
                qPrintable(which + QStringLiteral(": knob on the track %1").arg(contrast(knob, track))));
        }
        QVERIFY(on > 0 && off > 0);

        // The Posting page's rows: their titles, notes and the "Allowed" mark with its check.
        const auto whole = [&](QWidget* widget) {
            return widget->isVisibleTo(&window) && widget->visibleRegion() == QRegion(widget->rect());
        };
        int rows = 0;
        for (SettingsRow* row : window.findChildren<SettingsRow*>()) {
            if (!whole(row))
                continue;
            ++rows;
            for (TextLabel* label : row->findChildren<TextLabel*>())
                if (whole(label) && !label->text().isEmpty())
                    allRead(image, inWindow(label, label->rect(), &window),
                        row->title() + QStringLiteral(": ") + label->text());
        }
        QVERIFY(rows > 3);
        int allowed = 0;
        for (PermissionOK* mark : window.findChildren<PermissionOK*>()) {
            if (!whole(mark))
                continue;
            ++allowed;
            const QRect area = inWindow(mark, mark->rect(), &window);
            allRead(
                image, area.adjusted(-2, -2, 2, 2), QStringLiteral("Allowed"), { leading(area, area.height() + 2) });
        }
        QVERIFY(allowed > 0);
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
