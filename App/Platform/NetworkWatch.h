#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <atomic>

namespace corvane {

// Whether this computer is online, answered at any moment from any thread. It follows the
// desktop's network state (NetworkManager, through Qt's network information); where none can be
// had it keeps answering online, so posting is never held back by a missing service.
class NetworkWatch : public QObject {
    Q_OBJECT
public:
    // Following the network state starts at once, or at `start`: the launch starts it after the
    // window's first picture, as opening the desktop's network service takes a few milliseconds.
    enum class Start { now, later };
    explicit NetworkWatch(Start when = Start::now, QObject* parent = nullptr);

    // Starts following the network state; a second call does nothing.
    void start();

    bool online() const { return m_up.load(); }
    // Whether a reachability counts as online: only a path out to the internet does, or an
    // unknown one, so a missing answer never stops posting.
    static bool isUp(QNetworkInformation::Reachability reachability);

Q_SIGNALS:
    void onlineChanged(bool online);

private:
    void follow(QNetworkInformation::Reachability reachability);

    std::atomic<bool> m_up{ true };
    bool m_started = false;
};

} // namespace corvane
