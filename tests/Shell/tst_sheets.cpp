// The sheets as the main window presents them, with the screens the application has: each belongs
// to the window (modal to it, without the window manager's frame), takes the look in force, is as
// large as its content, and one that comes up on its own waits while a run posts.
#include "Model/AppModel.h"
#include "Screenshots.h"
#include "ShellRig.h"
#include "Views/Founder/FounderMessageSheet.h"
#include "Views/Shell/MainWindow.h"
#include "Views/Shell/SheetHost.h"
#include "Views/Theme/Theme.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QTest>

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

} // namespace

class TestSheets : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void sheetsBelongToTheWindow_data()
    {
        QTest::addColumn<ScreenPlace>("sheet");
        QTest::addColumn<QString>("name");
        QTest::newRow("find") << ScreenPlace::findSheet << QStringLiteral("sheet-find");
        QTest::newRow("add product") << ScreenPlace::addProductSheet << QStringLiteral("sheet-add-product");
        QTest::newRow("browser question")
            << ScreenPlace::browserQuestionSheet << QStringLiteral("sheet-browser-question");
        QTest::newRow("posting terms") << ScreenPlace::postingTermsSheet << QStringLiteral("sheet-posting-terms");
        QTest::newRow("founder message") << ScreenPlace::founderMessageSheet << QStringLiteral("sheet-founder-message");
        QTest::newRow("keys") << ScreenPlace::keysSheet << QStringLiteral("sheet-keys");
    }

    void sheetsBelongToTheWindow()
    {
        QFETCH(ScreenPlace, sheet);
        QFETCH(QString, name);
        // Built in the light look and then turned dark, as the window is at launch.
        Theme theme(nullptr);
        theme.setAppearance(Theme::Appearance::light);
        ShellRig rig;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig.signIn();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        theme.setAppearance(Theme::Appearance::dark);
        ask(rig.model(), sheet);
        QDialog* dialog = window.sheets()->dialog(sheet);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        ShellRig::settleViews();

        QCOMPARE(dialog->parentWidget(), &window);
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

        // The page background of the dark look, in its corner and behind its content, inside an
        // edge of its own.
        const QImage image = dialog->grab().toImage();
        const QColor bg = Brand::color(Brand::Color::bg, Scheme::dark);
        QCOMPARE(image.pixelColor(0, image.height() / 2), Brand::color(Brand::Color::borderLoud, Scheme::dark));
        QCOMPARE(image.pixelColor(image.width() - 3, image.height() - 3), bg);
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 3), bg);
        QVERIFY(screenshot(*dialog, name, theme).saved);
    }

    void founderMessageAddressesTheFounderByName()
    {
        ShellRig rig;
        MainWindow& window = rig.makeShell(Screens::built()).window();
        rig.signIn();
        window.show();
        rig->notices().setFounderMessage(messageFromMaya());
        QDialog* dialog = window.sheets()->dialog(ScreenPlace::founderMessageSheet);
        QVERIFY(dialog);
        auto* sheet = dialog->findChild<FounderMessageSheet*>();
        QVERIFY(sheet);
        sheet->tapReply();
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("placeholder"))->text(),
            QStringLiteral("Write your reply. It goes straight to Maya."));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("confirmation"))->text(),
            QStringLiteral("Sent. Maya reads every reply and answers the same day."));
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
