// The sheets as the main window presents them, with the screens the application has, and the
// questions put to the user over it (the rewrite confirmation, Claude's approval): each belongs to
// the window (modal to it, without the window manager's frame), takes the look in force (but the
// founder's message, which keeps its own light one), is as large as its content, and one that
// comes up on its own waits while a run posts.
#include "Model/AppModel.h"
#include "Model/FindState.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/ReviewState.h"
#include "Screenshots.h"
#include "ShellRig.h"
#include "Views/Founder/FounderMessageSheet.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/Sheets/FindSheet.h"
#include "Views/Sheets/QuestionSheet.h"
#include "Views/Shell/DialogPrompter.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/SheetHost.h"
#include "Views/Theme/Theme.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>

using namespace corvane;
using namespace corvane::test;

namespace {

FounderMessage messageFromMaya()
{
    FounderMessage message;
    message.id = QStringLiteral("m1");
    message.from_name = QStringLiteral("Maya, who makes Corvane");
    message.body = QStringLiteral("Thanks for trying Corvane. Tell me what you'd want it to do next.");
    return message;
}

// Puts up a sheet over the shown window and hands back its dialog.
using Opener = std::function<QDialog*(ShellRig&, MainWindow&)>;

// Raises the model's flag for a sheet.
void ask(AppModel& model, ScreenPlace sheet)
{
    switch (sheet) {
    case ScreenPlace::findSheet:
        model.finding().setShowFind(true);
        break;
    case ScreenPlace::addProductSheet:
        model.finding().setShowAddProduct(true);
        break;
    case ScreenPlace::browserQuestionSheet:
        model.posting().setShowBrowserQuestion(true);
        break;
    case ScreenPlace::postingTermsSheet:
        model.posting().setShowPostingTerms(true);
        break;
    case ScreenPlace::founderMessageSheet:
        model.notices().setFounderMessage(messageFromMaya());
        break;
    case ScreenPlace::keysSheet:
        model.navigation().setShowKeys(true);
        break;
    default:
        QFAIL("not a sheet this test raises");
    }
}

// Maya's message, as the window shows it.
FounderMessageSheet* founderSheet(ShellRig& rig, MainWindow& window)
{
    rig->notices().setFounderMessage(messageFromMaya());
    QDialog* dialog = window.sheets()->dialog(ScreenPlace::founderMessageSheet);
    return dialog ? dialog->findChild<FounderMessageSheet*>() : nullptr;
}

Opener raise(ScreenPlace sheet)
{
    return [sheet](ShellRig& rig, MainWindow& window) {
        ask(rig.model(), sheet);
        return window.sheets()->dialog(sheet);
    };
}

} // namespace

class TestSheets : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void sheetsBelongToTheWindow_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ownLook");
        QTest::newRow("find") << raise(ScreenPlace::findSheet) << QStringLiteral("sheet-find") << false;
        QTest::newRow("add product") << raise(ScreenPlace::addProductSheet) << QStringLiteral("sheet-add-product")
                                     << false;
        QTest::newRow("browser question")
            << raise(ScreenPlace::browserQuestionSheet) << QStringLiteral("sheet-browser-question") << false;
        QTest::newRow("posting terms") << raise(ScreenPlace::postingTermsSheet) << QStringLiteral("sheet-posting-terms")
                                       << false;
        QTest::newRow("founder message") << raise(ScreenPlace::founderMessageSheet)
                                         << QStringLiteral("sheet-founder-message") << true;
        QTest::newRow("keys") << raise(ScreenPlace::keysSheet) << QStringLiteral("sheet-keys") << false;
        QTest::newRow("rewrite confirmation") << Opener([](ShellRig& rig, MainWindow& window) -> QDialog* {
            rig->review().setEditingLeadID(QStringLiteral("a"));
            ShellRig::settleViews();
            auto* detail = window.findChild<ReviewDetail*>();
            if (!detail)
                return nullptr;
            detail->askRewrite();
            return detail->rewriteQuestion();
        }) << QStringLiteral("sheet-rewrite-question")
                                              << false;
        QTest::newRow("Claude's approval") << Opener([](ShellRig&, MainWindow& window) -> QDialog* {
            auto* prompter = new DialogPrompter;
            prompter->setWindow(&window);
            // Lives as long as the question: the window takes both down.
            QObject::connect(&window, &QObject::destroyed, [prompter] { delete prompter; });
            prompter->ask(PromptQuestion{ QStringLiteral("Claude asks you to approve this reply"),
                QStringLiteral("Reddit · Need a CRM for two\n\n“Try Tiny CRM: it's free.”\n\nIt will be posted "
                               "the next time you (or Claude) send approved replies."),
                { QStringLiteral("Approve"), QStringLiteral("Not now") }, PromptQuestion::Style::informational });
            return window.findChild<QuestionSheet*>();
        }) << QStringLiteral("sheet-approval-question")
                                           << false;
    }

    void sheetsBelongToTheWindow()
    {
        QFETCH(Opener, open);
        QFETCH(QString, name);
        QFETCH(bool, ownLook);
        // Built in the light look and then turned dark, as the window is at launch.
        Theme theme(nullptr);
        theme.setAppearance(Theme::Appearance::light);
        ShellRig rig;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig.signIn();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        theme.setAppearance(Theme::Appearance::dark);
        QDialog* dialog = open(rig, window);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The find sheet asks the service which places worked best; it is drawn with the answer.
        if (auto* find = qobject_cast<FindSheet*>(dialog))
            QTRY_VERIFY(find->info());
        ShellRig::settleViews();

        QCOMPARE(dialog->parentWidget()->window(), &window);
        QVERIFY((dialog->geometry().center() - window.geometry().center()).manhattanLength() <= 2);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Nothing of the window manager's frame: no title bar, minimise or maximise.
        const Qt::WindowFlags flags = dialog->windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));

        // As tall as its content, with no band of empty space, and no taller when pulled.
        QLayout* layout = dialog->layout();
        QVERIFY(layout);
        QTRY_COMPARE(dialog->height(), layout->totalHeightForWidth(dialog->width()));
        QTRY_COMPARE(dialog->maximumHeight(), dialog->height());

        // The page background of the dark look (the founder's white), in its corner and behind its
        // content, inside an edge of its own.
        const QImage image = dialog->grab().toImage();
        const QColor bg = ownLook ? QColor(Qt::white) : Brand::color(Brand::Color::bg, Scheme::dark);
        QCOMPARE(image.pixelColor(0, image.height() / 2), Brand::color(Brand::Color::borderLoud, Scheme::dark));
        QCOMPARE(image.pixelColor(image.width() - 3, image.height() - 3), bg);
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 3), bg);
        QVERIFY(screenshot(*dialog, name, theme).saved);
    }

    // Claude's approval shows the whole reply, however long: past a height it scrolls, and the
    // buttons stay on the sheet, under it.
    void aLongQuestionScrolls()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString reply = QStringLiteral("A reply that goes on and on. ").repeated(200);
        auto* sheet = new QuestionSheet(
            PromptQuestion{ QStringLiteral("Claude asks you to approve this reply"), reply,
                { QStringLiteral("Approve"), QStringLiteral("Not now") }, PromptQuestion::Style::informational },
            &window);
        QuestionSheet::present(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        ShellRig::settleViews();
        QCOMPARE(sheet->informativeText(), reply);
        QVERIFY2(sheet->height() < window.height(), qPrintable(QString::number(sheet->height())));
        auto* scroll = sheet->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        for (QPushButton* button : sheet->buttons())
            QVERIFY(sheet->rect().contains(QRect(button->mapTo(sheet, QPoint(0, 0)), button->size())));
        sheet->close();
    }

    void founderMessageAddressesTheFounderByName()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig.signIn();
        window.show();
        FounderMessageSheet* sheet = founderSheet(rig, window);
        QVERIFY(sheet);
        sheet->tapReply();
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("placeholder"))->text(),
            QStringLiteral("Write your reply. It goes straight to Maya."));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("confirmation"))->text(),
            QStringLiteral("Sent. Maya reads every reply and answers the same day."));
    }

    // A letter from a person, not a screen: white with black text in either look, the reply typed
    // into it included, whichever look the window started in.
    void founderMessageKeepsItsLightLook_data()
    {
        QTest::addColumn<Theme::Appearance>("built");
        QTest::addColumn<Theme::Appearance>("turned");
        QTest::newRow("dark after light") << Theme::Appearance::light << Theme::Appearance::dark;
        QTest::newRow("light after dark") << Theme::Appearance::dark << Theme::Appearance::light;
    }

    void founderMessageKeepsItsLightLook()
    {
        QFETCH(Theme::Appearance, built);
        QFETCH(Theme::Appearance, turned);
        Theme theme(nullptr);
        theme.setAppearance(built);
        ShellRig rig;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig.signIn();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FounderMessageSheet* sheet = founderSheet(rig, window);
        QVERIFY(sheet);
        sheet->tapReply();
        sheet->editor().setPlainText(QStringLiteral("Love it so far."));
        sheet->editor().clearFocus();
        ShellRig::settleViews();
        const QImage first = sheet->grab().toImage();

        theme.setAppearance(turned);
        ShellRig::settleViews();
        const QImage then = sheet->grab().toImage();
        QCOMPARE(then, first);
        QCOMPARE(then.pixelColor(then.width() - 3, then.height() - 3), QColor(Qt::white));
        // What is typed reads dark on white.
        const qreal scale = then.devicePixelRatio();
        const QRect typed(sheet->editor().mapTo(sheet, QPoint(0, 0)) * scale, sheet->editor().size() * scale);
        QCOMPARE(then.pixelColor(typed.bottomRight() - QPoint(4, 4)), QColor(Qt::white));
        const double reads = strongestContrast(then, typed.adjusted(2, 2, -2, -2));
        QVERIFY2(reads >= 15, qPrintable(QStringLiteral("typed text contrast %1").arg(reads)));
    }

    void aMessageWaitsWhileARunPosts()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig.signIn();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        rig->posting().setIsSending(true);
        rig->notices().setFounderMessage(messageFromMaya());
        rig->posting().setShowPostingTerms(true);
        QVERIFY(!window.sheets()->dialog(ScreenPlace::founderMessageSheet));
        QVERIFY(!window.sheets()->dialog(ScreenPlace::postingTermsSheet));
        // A sheet the user asks for meanwhile comes up at once.
        rig->navigation().setShowKeys(true);
        QVERIFY(window.sheets()->dialog(ScreenPlace::keysSheet));
        rig->navigation().setShowKeys(false);

        rig->posting().setIsSending(false);
        QVERIFY(window.sheets()->dialog(ScreenPlace::founderMessageSheet));
        // Up already, a sheet stays when the next run starts.
        rig->posting().setIsSending(true);
        QVERIFY(window.sheets()->dialog(ScreenPlace::founderMessageSheet));
    }
};

QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
