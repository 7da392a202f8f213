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
    // Starts following the network state.
    explicit NetworkWatch(QObject* parent = nullptr);

    bool online() const { return m_up.load(); }
    // Whether a reachability counts as online: only a path out to the internet does, or an
    // unknown one, so a missing answer never stops posting.
    static bool isUp(QNetworkInformation::Reachability reachability);

Q_SIGNALS:
    void onlineChanged(bool online);

private:
    void follow(QNetworkInformation::Reachability reachability);

    std::atomic<bool> m_up{ true };
};

} // namespace corvane
