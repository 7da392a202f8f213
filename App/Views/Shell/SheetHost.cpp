/*
 * Keeps one dialog per sheet in step with the model. A change of a model flag, of the founder
 * message or of the sending state calls follow(), which compares what the model wants with the
 * dialogs in m_dialogs and opens or takes down the difference. A sheet the user closes goes the
 * other way: its finished handler empties the slot and runs the binding's dismissal. A take-down
 * by follow() cuts that handler off first, so a dismissal reaches the model only from the user's
 * side.
 */
#include "Views/Shell/SheetHost.h"

#include "Model/AppModel.h"
#include "Model/FindController.h"
#include "Model/FindState.h"
#include "Model/FounderController.h"
#include "Model/NavigationState.h"
#include "Model/NoticeState.h"
#include "Model/PostingState.h"
#include "Model/SettingsController.h"
#include "Views/Shell/ShellTexts.h"
#include "Views/Widgets/SheetFrame.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

SheetHost::SheetHost(AppModel& model, const Screens& screens, QWidget* window)
    : QObject(window)
    , m_model(model)
    , m_screens(screens)
    , m_window(window)
{
    FindState& finding = model.finding();
    PostingState& posting = model.posting();
    NoticeState& notices = model.notices();
    NavigationState& navigation = model.navigation();
    FindController& find = model.findController();
    SettingsController& settings = model.settingsController();
    // The binding keeps the raw state pointer and calls the getter anew on each check, so the
    // state objects must outlive this host.
    const auto flag = [](auto* state, auto getter, std::function<void()> dismissed, bool waitsForRun = false) {
        return Binding{ [state, getter] { return (state->*getter)(); }, std::move(dismissed), waitsForRun };
    };
    m_bindings[slot(ScreenPlace::findSheet)] = flag(&finding, &FindState::showFind, [&find] { find.closeFind(); });
    m_bindings[slot(ScreenPlace::addProductSheet)]
        = flag(&finding, &FindState::showAddProduct, [&find] { find.closeAddProduct(); });
    // The sheets that come up on their own, not at the user's asking, wait while a run posts: they
    // would take the keyboard from the window in the middle of it.
    m_bindings[slot(ScreenPlace::browserQuestionSheet)] = flag(
        &posting, &PostingState::showBrowserQuestion, [&settings] { settings.closeBrowserQuestion(); }, true);
    m_bindings[slot(ScreenPlace::postingTermsSheet)] = flag(
        &posting, &PostingState::showPostingTerms, [&settings] { settings.closePostingTerms(); }, true);
    // Here the wish is an optional value, not a flag: the sheet is wanted as long as a message is
    // present.
    m_bindings[slot(ScreenPlace::founderMessageSheet)]
        = Binding{ [&notices] { return notices.founderMessage().has_value(); },
              [this] { m_model.founderController().putAwayFounderMessage(); }, true };
    m_bindings[slot(ScreenPlace::tutorialSheet)]
        = flag(&navigation, &NavigationState::showTutorial, [&settings] { settings.closeTutorial(); });
    m_bindings[slot(ScreenPlace::keysSheet)]
        = flag(&navigation, &NavigationState::showKeys, [&settings] { settings.closeKeys(); });

    // The constructor only connects. A flag that is already set shows its sheet at the next change
    // or setActive() call.
    for (auto signal : { &FindState::showFindChanged, &FindState::showAddProductChanged })
        connect(&finding, signal, this, &SheetHost::follow);
    // The sending state is followed too, because the end of a run has to bring up the sheets held
    // back during it.
    for (auto signal : { &PostingState::showBrowserQuestionChanged, &PostingState::showPostingTermsChanged,
             &PostingState::isSendingChanged })
        connect(&posting, signal, this, &SheetHost::follow);
    connect(&notices, &NoticeState::founderMessageChanged, this, &SheetHost::follow);
    for (auto signal : { &NavigationState::showTutorialChanged, &NavigationState::showKeysChanged })
        connect(&navigation, signal, this, &SheetHost::follow);
}

// The index shared by m_bindings and m_dialogs: findSheet gives 0, keysSheet 6. A place outside
// `sheets` also gives 0, so pass only places from that list.
int SheetHost::slot(ScreenPlace sheet)
{
    for (size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i] == sheet)
            return int(i);
    return 0;
}

const SheetHost::Binding& SheetHost::binding(ScreenPlace sheet) const
{
    return m_bindings[slot(sheet)];
}

QDialog* SheetHost::dialog(ScreenPlace sheet) const
{
    return m_dialogs[slot(sheet)].data();
}

bool SheetHost::wanted(ScreenPlace sheet) const
{
    return binding(sheet).wanted();
}

// Going inactive takes the dialogs down but leaves the model's flags set, so the same sheets
// return with setActive(true).
void SheetHost::setActive(bool active)
{
    m_active = active;
    follow();
}

void SheetHost::follow()
{
    for (const ScreenPlace sheet : sheets) {
        QPointer<QDialog>& up = m_dialogs[slot(sheet)];
        const bool want = m_active && wanted(sheet);
        if (!want) {
            if (up) {
                // Taken down by the model: nothing to write back.
                QDialog* closing = up;
                // The slot is emptied and the handler disconnected before close(). While inactive
                // the sheet is still wanted, so the handler would otherwise dismiss it in the
                // model and it would not come back.
                up.clear();
                closing->disconnect(this);
                closing->close();
            }
            continue;
        }
        // This comes before the check for a run, so a sheet already up stays up when a run starts.
        if (up)
            continue;
        // It comes up once the run has ended.
        if (binding(sheet).waitsForRun && m_model.posting().isSending())
            continue;
        // A sheet that is a dialog of its own is shown as it is; anything else is framed in one.
        QDialog* dialog = nullptr;
        if (m_screens.has(sheet)) {
            QWidget* made = m_screens.make(sheet, m_model, m_window);
            // The maker gets the window as parent, which suits a dialog; a plain widget is moved
            // into a new dialog below.
            dialog = qobject_cast<QDialog*>(made);
            if (!dialog) {
                dialog = new QDialog(m_window);
                made->setParent(dialog);
                auto* frame = new QVBoxLayout(dialog);
                frame->setContentsMargins(0, 0, 0, 0);
                frame->addWidget(made, 1);
            }
        } else {
            dialog = new QDialog(m_window);
            auto* column = new QVBoxLayout(dialog);
            column->addWidget(m_screens.make(sheet, m_model, dialog), 1);
            // The stand-in has no controls of its own; this is the way out besides Escape.
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
            buttons->button(QDialogButtonBox::Close)->setText(ShellTexts::closeSheet());
            connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
            column->addWidget(buttons);
            dialog->resize(460, 220);
        }
        // The dialog deletes itself once closed; the slot is a QPointer and never dangles.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (dialog->windowTitle().isEmpty())
            dialog->setWindowTitle(ShellTexts::placeTitle(sheet));
        // The slot is filled before the dialog is presented, so a follow() that runs meanwhile
        // makes no second one.
        up = dialog;
        connect(dialog, &QDialog::finished, this, [this, sheet] {
            // Emptied first: the dismissal changes the model, which calls follow() again, and that
            // must not find the closing dialog.
            m_dialogs[slot(sheet)].clear();
            if (wanted(sheet))
                binding(sheet).dismissed();
        });
        presentSheet(dialog);
    }
}

} // namespace corvane
