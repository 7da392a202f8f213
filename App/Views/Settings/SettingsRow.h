#pragma once

#include <QWidget>
#include <optional>

class QHBoxLayout;

namespace corvane {

class Divider;
class PlatformIcon;
class TextLabel;

// One setting: its title with an optional note under it, an optional site logo before them, the
// control at the trailing end, and optionally a divider line closing the row. Title and note are
// shown as plain text.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString& title, const std::optional<QString>& note, const std::optional<QString>& icon,
        bool divider, QWidget* control, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    // The note shown, or none.
    std::optional<QString> note() const;
    void setNote(const std::optional<QString>& note);
    bool hasDivider() const;
    void setDivider(bool divider);
    QWidget* control() const { return m_control; }
    PlatformIcon* icon() const { return m_icon; }

private:
    TextLabel* m_title;
    TextLabel* m_note;
    PlatformIcon* m_icon = nullptr;
    Divider* m_divider;
    QWidget* m_control;
};

// The trailing control of a row made of several widgets side by side, vertically centred.
QWidget* controlStrip(const QList<QWidget*>& widgets, int spacing, QWidget* parent = nullptr);

} // namespace corvane
