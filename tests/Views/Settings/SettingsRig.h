#pragma once

#include "ReviewRig.h"

#include <QWidget>
#include <memory>

namespace corvane {
class SettingsPage;
class SettingsSidebar;
} // namespace corvane

namespace corvane::test {

// The settings screen as the main window shows it: the settings sidebar beside the settings page,
// in a window of 1000 by 720, over a model on the fake web service (signed in and refreshed
// unless asked otherwise) with posting's part answered by FakePostingActions and the
// application's clipboard.
class SettingsRig : public ModelRig {
public:
    // `prepare` changes the services (or the fakes) before the model is made.
    explicit SettingsRig(bool signIn = true, const std::function<void(SettingsRig&)>& prepare = {});
    ~SettingsRig();

    // Opens settings as the rest of the application does, and builds the screen on first use.
    void open(std::optional<SettingsTab> tab = std::nullopt, std::optional<QString> focus = std::nullopt);
    // Lets queued redraws and the model's requests run.
    void settle();
    // Moves the model's clock (and every wait on the sleeper) on.
    void advance(std::chrono::milliseconds by);
    // The page view shown now, as its type.
    template <class T> T& view() { return *qobject_cast<T*>(pageView()); }
    QWidget* pageView() const;
    // The last toast, or empty.
    QString toast();
    bool toastIsError();

    SettingsPage& page() { return *m_page; }
    SettingsSidebar& sidebar() { return *m_sidebar; }
    QWidget& window() { return *m_window; }

    std::shared_ptr<FakePostingActions> actions;

private:
    std::unique_ptr<QWidget> m_window;
    SettingsSidebar* m_sidebar = nullptr;
    SettingsPage* m_page = nullptr;
};

// A port on 127.0.0.1 that nothing listens on right now.
quint16 freePort();
// The HTTP status of a JSON-RPC ping to the local MCP server on that port with that bearer token;
// 0 when nothing answers there.
int mcpStatus(quint16 port, const QString& token);

} // namespace corvane::test
