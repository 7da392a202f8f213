#pragma once

#include "Model/ModelTypes.h"
#include "Views/ScreenParts.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace corvane {

class SettingsSpot;
class TextLabel;

// The detail area while settings are shown: the selected page under its heading, in one column of
// at most 680 points centred in a scroll area. The page follows the model's settings tab and is
// built afresh each time it is chosen or settings are opened again, so its own state starts over.
// When the model asks for a spot, the page scrolls that row or group to the middle.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(const ScreenParts& parts, QWidget* parent = nullptr);

    // The page view shown now, and the tab it is for.
    QWidget* pageView() const { return m_view; }
    SettingsTab shownTab() const { return m_shownTab; }
    QString heading() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    // The tagged view bearing the spot id on the shown page, or null.
    SettingsSpot* spot(const QString& id) const;
    // Where the last scroll to a spot is heading (the scroll bar's value), or none.
    std::optional<int> scrollTarget() const { return m_scrollTarget; }

    static constexpr int columnWidth = 680;
    static constexpr std::chrono::milliseconds scrollWait{ 150 };

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void dropView();
    void scrollTo(const QString& id);
    void scrollNow(const QString& id);

    ScreenParts m_parts;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_stack;
    TextLabel* m_heading;
    QWidget* m_view = nullptr;
    SettingsTab m_shownTab = SettingsTab::account;
    QPropertyAnimation* m_scrolling;
    std::optional<int> m_scrollTarget;
};

// The page view of a tab, one per tab, as the settings page shows it.
QWidget* makeSettingsView(SettingsTab tab, const ScreenParts& parts, QWidget* parent);

} // namespace corvane
