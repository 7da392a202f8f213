#pragma once

#include "API/Lead.h"
#include "Sender/SendPhase.h"

#include <QTimer>
#include <QWidget>
#include <optional>

class QHBoxLayout;

namespace corvane {

class Clock;
class LinkButton;
class TextLabel;

// One lead of a posting run: a small symbol of its phase, the thread's title, what is happening
// to it ("Now: pasting the reply", "Next, at 14:05 (in 12 min)", "Posted 14:02") and, once the
// reply is up, a link to it, which its screen opens. It draws itself again every 15 seconds so a
// countdown stays true.
class RunRow : public QWidget {
    Q_OBJECT
public:
    RunRow(const Clock& clock, Lead lead, std::optional<SendPhase> phase, QWidget* parent = nullptr);

    void setPhase(const Lead& lead, const std::optional<SendPhase>& phase);
    // Works the status out again against the present time.
    void refresh();

    // The phase's symbol name, or "spinner" for a step in progress.
    static QString icon(const std::optional<SendPhase>& phase);
    static QString status(const std::optional<SendPhase>& phase, const QDateTime& now);
    // Where "View" leads: the reply itself, else the thread; none when neither parses.
    static std::optional<QUrl> viewURL(const Lead& lead, const std::optional<SendPhase>& phase);

    const Lead& lead() const { return m_lead; }
    QString iconName() const { return icon(m_phase); }
    QString titleText() const;
    QString statusText() const;
    LinkButton* viewLink() const { return m_view; }
    const QTimer& ticker() const { return m_ticker; }

Q_SIGNALS:
    // "View" was clicked: the reply or the thread to open.
    void viewRequested(const QUrl& url);

private:
    void showIcon();

    const Clock& m_clock;
    Lead m_lead;
    std::optional<SendPhase> m_phase;
    QHBoxLayout* m_layout;
    QWidget* m_icon = nullptr;
    QString m_iconShown;
    TextLabel* m_title;
    TextLabel* m_status;
    LinkButton* m_view;
    QTimer m_ticker;
};

} // namespace corvane
