#pragma once

#include "ModelRig.h"
#include "ReviewRig.h"
#include "Views/Shell/ScreenPlace.h"
#include "Views/Shell/Screens.h"

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace corvane {
class SheetHost;
}

namespace corvane::test {

// A signed-in model on the fake web service after its first refresh, with posting actions that
// note their calls, and a window that presents the sheets the way the main window does (the
// shell's own sheet host over this build's screens).
class ScreensRig : public ModelRig {
public:
    // The account seeded by the test; by default one product, "Tiny CRM" (p1), and no leads.
    explicit ScreensRig(const std::function<void(FakeAccount&)>& seed = {}, bool refresh = true);
    ~ScreensRig();

    // Lets queued redraws, deferred deletes and the model's requests run.
    void settle();
    // Only the queued redraws and deletes, while a request is meant to stay open.
    void pump();
    // Shows a screen as a window of the given size, owned by the rig.
    template <class W> W& show(W* widget, QSize size = { 1000, 700 })
    {
        m_shown.emplace_back(widget);
        widget->resize(size);
        widget->show();
        settle();
        return *widget;
    }
    // The sheet the window presents for the place (after the model asked for it), or null.
    QDialog* sheet(ScreenPlace place);
    QDialog* sheetNow(ScreenPlace place);
    template <class W> W* sheetWidget(ScreenPlace place)
    {
        QDialog* dialog = sheet(place);
        if (W* itself = qobject_cast<W*>(dialog))
            return itself;
        return dialog ? dialog->findChild<W*>() : nullptr;
    }
    QWidget& window() { return *m_window; }

    std::shared_ptr<FakePostingActions> actions;
    Screens screens;

private:
    std::unique_ptr<QWidget> m_window;
    SheetHost* m_sheets = nullptr;
    std::vector<std::unique_ptr<QWidget>> m_shown;
};

// A product record with the given fields (absent when empty).
QJsonObject productJson(const QString& id, const QString& name, const QString& url = {}, const QString& domain = {},
    const std::optional<QString>& oneLiner = std::nullopt);

} // namespace corvane::test
