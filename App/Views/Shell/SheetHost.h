#pragma once

#include "Views/Shell/ScreenPlace.h"
#include "Views/Shell/Screens.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>

class QDialog;
class QWidget;

namespace corvane {

class AppModel;

// Presents the sheets the model asks for, each over the main window while its model flag (or the
// founder message) is set, and tells the model's operation that closes it when the sheet goes
// away, however it was closed. Only the window presents sheets; everything else opens one through
// the model. A sheet that comes up on its own while a run posts waits for the run to end.
class SheetHost : public QObject {
    Q_OBJECT
public:
    // In the order the window attaches them.
    static constexpr std::array<ScreenPlace, 7> sheets{ ScreenPlace::findSheet, ScreenPlace::addProductSheet,
        ScreenPlace::browserQuestionSheet, ScreenPlace::postingTermsSheet, ScreenPlace::founderMessageSheet,
        ScreenPlace::tutorialSheet, ScreenPlace::keysSheet };

    SheetHost(AppModel& model, const Screens& screens, QWidget* window);

    // The dialog up for a sheet, or none.
    QDialog* dialog(ScreenPlace sheet) const;
    // Whether the model asks for the sheet now.
    bool wanted(ScreenPlace sheet) const;

    // Presents or takes down every sheet as the model asks. Nothing is presented while
    // `setActive(false)` (the window shows another root).
    void follow();
    void setActive(bool active);

private:
    struct Binding {
        std::function<bool()> wanted;
        std::function<void()> dismissed;
        // Held back while a run posts, and shown when it ends.
        bool waitsForRun = false;
    };
    const Binding& binding(ScreenPlace sheet) const;
    static int slot(ScreenPlace sheet);

    AppModel& m_model;
    const Screens& m_screens;
    QWidget* m_window;
    bool m_active = true;
    std::array<Binding, sheets.size()> m_bindings;
    std::array<QPointer<QDialog>, sheets.size()> m_dialogs;
};

} // namespace corvane
