#pragma once

#include "Core/Cancellation.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <memory>

namespace corvane {

class Sleeper;

// The onboarding showcase's loop: one found person at a time, from listening to posted, over four
// fixed stories. This is the state and its timeline only; the brand panel draws it. Pauses go
// through the system's sleeper, so tests play it on their own clock.
class ShowcaseTimeline : public QObject {
    Q_OBJECT
public:
    struct Story {
        QString source;
        QString where;
        QString post;
        QString reply;
        int visits;
        int signups;
    };
    // How a change is shown moving; the view picks its curves from this.
    enum class Motion { none, easeOut, linear, easeIn, spring, standard };
    struct Change {
        Motion motion = Motion::none;
        std::chrono::milliseconds duration{ 0 };
    };

    static const std::array<Story, 4>& stories();
    static const std::array<QString, 8>& feed();
    static const std::array<QString, 4>& sources();
    static QString stepLabel(int stage);
    static constexpr int feedRows = 10;
    static constexpr double feedTravel = -60;

    ShowcaseTimeline(std::shared_ptr<Sleeper> sleeper, QObject* parent = nullptr);
    ~ShowcaseTimeline() override;

    int scene() const { return m_scene; }
    int stage() const { return m_stage; }
    int typed() const { return m_typed; }
    double feedOffset() const { return m_feedOffset; }
    bool cardVisible() const { return m_cardVisible; }
    bool feedVisible() const { return m_feedVisible; }
    const Story& story() const { return stories()[size_t(m_scene % 4)]; }
    // The question shown in feed row `row` (0 to 9) of the current scene.
    QString feedRow(int row) const;
    // The reply as far as it is typed, with the cursor while drafting.
    QString shownReply() const;
    bool running() const { return m_running; }

    // Plays until stop(); with `reduceMotion` shows the finished frame of the current story
    // instead and returns.
    QCoro::Task<void> run(bool reduceMotion);
    // Ends the loop: the scene under way runs to its end at once and the loop stops.
    void stop();

Q_SIGNALS:
    // The state moved; `change` says how the view should show it.
    void changed(ShowcaseTimeline::Change change);
    void finished();

private:
    QCoro::Task<void> pause(std::chrono::milliseconds wait);
    QCoro::Task<void> playScene();
    void apply(Change change);

    std::shared_ptr<Sleeper> m_sleeper;
    std::unique_ptr<CancellationToken> m_stop;
    int m_scene = 0;
    int m_stage = 0;
    int m_typed = 0;
    double m_feedOffset = 0;
    bool m_cardVisible = false;
    bool m_feedVisible = true;
    bool m_running = false;
    bool m_restart = false;
};

} // namespace corvane
