// Every text field and editor of the application, built in one look and then switched to the other
// as at launch (the window is built before the look is applied): what is typed into it, and the
// prompt it shows while empty, stand out from the field's own background.
#include "Model/AppModel.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/ReviewState.h"
#include "Screenshots.h"
#include "ShellRig.h"
#include "Views/Claude/ClaudePanel.h"
#include "Views/Onboarding/OnboardingControls.h"
#include "Views/Product/VoiceSheet.h"
#include "Views/ReviewScreen/ReviewDetail.h"
#include "Views/Shell/Screens.h"
#include "Views/Theme/Theme.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>

using namespace corvane;
using namespace corvane::test;

namespace {

// The editor as the window shows it, without the blinking cursor.
double shownContrast(QWidget* editor)
{
    // Focus goes first and the events are processed before the grab, so the repaint that follows
    // losing focus is already in the picture.
    editor->clearFocus();
    QWidget* window = editor->window();
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage();
    // The grabbed image is measured in device pixels and widget positions in logical ones. At a
    // ratio of 2, an editor at (10, 20) sized 100 by 30 is found at (20, 40) sized 200 by 60.
    const qreal scale = image.devicePixelRatio();
    const QRect area(editor->mapTo(window, QPoint(0, 0)) * scale, editor->size() * scale);
    // Two image pixels are cut from each side, so a border drawn at the very edge is not measured
    // as if it were text.
    return strongestContrast(image, area.adjusted(2, 2, -2, -2));
}

// The two editor classes share no setter, so the type is tried at run time. Any other widget is
// left as it is, and the contrast would then be measured on whatever it already showed.
void setText(QWidget* editor, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        plain->setPlainText(text);
}

// What an opener hands back. The test takes ownership of the window, and the editor is a widget
// inside it; a null editor fails the row.
struct Field {
    QWidget* window = nullptr;
    QWidget* editor = nullptr;
    // Whether the field shows a prompt while empty.
    bool prompt = true;
};

using Opener = std::function<Field(AppModel&, const Screens&)>;

// Without a name, findChild takes the first descendant of type T, whatever it is called. A miss
// returns null and logs the type and name, which tells a renamed widget from a contrast failure.
template <class T> T* child(QWidget* window, const QString& name = QString())
{
    T* found = window->findChild<T*>(name);
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

// The table is built once, on the first call. The data function and the test both index it, so a
// row's number means the same entry in each; the widgets are made anew each time an opener runs.
const QList<std::pair<const char*, Opener>>& openers()
{
    static const QList<std::pair<const char*, Opener>> table{
        { "sign-in e-mail",
            [](AppModel& model, const Screens& screens) {
                QWidget* view = screens.make(ScreenPlace::onboarding, model, nullptr);
                return Field{ view, child<BigField>(view, QStringLiteral("email"))->edit() };
            } },
        { "sign-in password",
            [](AppModel& model, const Screens& screens) {
                QWidget* view = screens.make(ScreenPlace::onboarding, model, nullptr);
                return Field{ view, child<BigField>(view, QStringLiteral("password"))->edit() };
            } },
        { "founder reply",
            [](AppModel& model, const Screens& screens) {
                FounderMessage message;
                message.id = QStringLiteral("m1");
                message.from_name = QStringLiteral("Maya, who makes Corvane");
                message.body = QStringLiteral("Tell me what you'd want it to do next.");
                model.notices().setFounderMessage(message);
                QWidget* sheet = screens.make(ScreenPlace::founderMessageSheet, model, nullptr);
                // The call is direct on this thread, so the reply has been opened by the time the
                // editor is looked up. The slot is found by its name as text, so renaming it
                // breaks this at run time and not in the build.
                QMetaObject::invokeMethod(sheet, "tapReply");
                return Field{ sheet, child<QPlainTextEdit>(sheet, QStringLiteral("replyEditor")) };
            } },
        { "add product link",
            [](AppModel& model, const Screens& screens) {
                QWidget* sheet = screens.make(ScreenPlace::addProductSheet, model, nullptr);
                return Field{ sheet, child<QLineEdit>(sheet) };
            } },
        { "settings name",
            [](AppModel& model, const Screens& screens) {
                model.navigation().setSettingsTab(SettingsTab::account);
                QWidget* page = screens.make(ScreenPlace::settings, model, nullptr);
                return Field{ page, child<QLineEdit>(page, QStringLiteral("sender_name")) };
            } },
        { "voice tone",
            [](AppModel& model, const Screens&) {
                auto* sheet = new VoiceSheet(model.notices(), model.findController(), QStringLiteral("p1"));
                (void)QTest::qWaitFor([sheet] { return sheet->toneField(); }, 5000);
                return Field{ sheet, sheet->toneField() };
            } },
        { "voice story",
            [](AppModel& model, const Screens&) {
                auto* sheet = new VoiceSheet(model.notices(), model.findController(), QStringLiteral("p1"));
                (void)QTest::qWaitFor([sheet] { return sheet->storyField(); }, 5000);
                return Field{ sheet, sheet->storyField() };
            } },
        { "Claude message",
            [](AppModel& model, const Screens& screens) {
                auto* panel = qobject_cast<ClaudePanel*>(screens.make(ScreenPlace::claudePanel, model, nullptr));
                return Field{ panel, panel->field() };
            } },
        { "reply editor",
            [](AppModel& model, const Screens& screens) {
                QWidget* screen = screens.make(ScreenPlace::review, model, nullptr);
                // Editing has to start, and the views catch up, before the detail is asked for its
                // editor. This is the one entry that skips the prompt check.
                model.review().setEditingLeadID(QStringLiteral("a"));
                ShellRig::settleViews();
                return Field{ screen, child<ReviewDetail>(screen)->editor(), false };
            } },
    };
    return table;
}

} // namespace

class TestTextFields : public QObject {
    Q_OBJECT
    std::unique_ptr<TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<TestHome>(); }

    void typedTextAndPromptsStandOut_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<Theme::Appearance>("built");
        QTest::addColumn<Theme::Appearance>("shown");
        // Nine fields in two directions make 18 rows, named like "voice tone, dark after light".
        for (int i = 0; i < openers().size(); ++i) {
            const char* name = openers().at(i).first;
            QTest::addRow("%s, dark after light", name) << i << Theme::Appearance::light << Theme::Appearance::dark;
            QTest::addRow("%s, light after dark", name) << i << Theme::Appearance::dark << Theme::Appearance::light;
        }
    }

    void typedTextAndPromptsStandOut()
    {
        QFETCH(int, field);
        QFETCH(Theme::Appearance, built);
        QFETCH(Theme::Appearance, shown);
        Theme theme(nullptr);
        // The first look is in force before any widget is built, so colours picked up during
        // construction belong to the look that is later replaced.
        theme.setAppearance(built);
        ShellRig rig;
        AppModel& model = rig.make();
        rig.signIn();
        const Screens screens = Screens::built();
        const Field opened = openers().at(field).second(model, screens);
        QVERIFY(opened.editor);
        // Declared after the rig and the theme, so the window is destroyed before the model it was
        // built on.
        std::unique_ptr<QWidget> window(opened.window);
        window->resize(window->sizeHint().expandedTo(QSize(900, 600)));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        theme.setAppearance(shown);
        ShellRig::settleViews();

        // Emptying comes first because a field may open with text already in it, which would hide
        // the prompt.
        setText(opened.editor, QString());
        if (opened.prompt) {
            const double prompt = shownContrast(opened.editor);
            QVERIFY2(prompt >= 3, qPrintable(QStringLiteral("prompt contrast %1").arg(prompt)));
        }
        setText(opened.editor, QStringLiteral("Hello there"));
        const double typed = shownContrast(opened.editor);
        // Typed text is held to a stricter limit than a prompt: a contrast of 3.5 passes above and
        // fails here.
        QVERIFY2(typed >= 4.5, qPrintable(QStringLiteral("text contrast %1").arg(typed)));
    }
};

QTEST_MAIN(TestTextFields)
#include "tst_textfields.moc"
