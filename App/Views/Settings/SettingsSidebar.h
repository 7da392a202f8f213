#pragma once

#include "Model/ModelTypes.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QWidget>

namespace corvane {

class NavigationState;
class SettingsController;

// The Back control at the top of the settings sidebar: a chevron and "Back" in the secondary
// colour, no button chrome, the whole strip clickable. Escape presses it too.
class BackControl : public QAbstractButton {
    Q_OBJECT
public:
    explicit BackControl(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The settings pages as a list, one row per page with its symbol, bound to the model's settings
// tab: the selection shows the tab, and choosing a row sets it. Nothing chosen leaves it as it is.
class SettingsTabList : public QListWidget {
    Q_OBJECT
public:
    enum Role { TabRole = Qt::UserRole + 1, SymbolRole };

    SettingsTabList(NavigationState& navigation, SettingsController& settingsController, QWidget* parent = nullptr);

    int rowOf(SettingsTab tab) const;
    void choose(int row);

private:
    void follow();

    NavigationState& m_navigation;
    SettingsController& m_settingsController;
};

// The sidebar column while settings are shown: Back, then the list of pages.
class SettingsSidebar : public QWidget {
    Q_OBJECT
public:
    SettingsSidebar(NavigationState& navigation, SettingsController& settingsController, QWidget* parent = nullptr);

    BackControl* back() const { return m_back; }
    SettingsTabList* tabs() const { return m_tabs; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackControl* m_back;
    SettingsTabList* m_tabs;
};

// The symbol of a page's row.
QString symbol(SettingsTab tab);

} // namespace corvane
