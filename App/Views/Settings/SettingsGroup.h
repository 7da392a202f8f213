#pragma once

#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace corvane {

class TextLabel;

// A group of settings rows: an optional heading, a divider line (also without a heading), then
// the rows one under another. It draws no box; the page's spacing sets groups apart.
class SettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(const std::optional<QString>& title, QWidget* parent = nullptr);

    // Adds a row (or any view) under the ones already there.
    void addRow(QWidget* row);
    std::optional<QString> title() const;

private:
    TextLabel* m_title = nullptr;
    QVBoxLayout* m_rows;
};

} // namespace corvane
