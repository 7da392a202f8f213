/*
 * Reduces Qt's reachability levels to one atomic flag that other threads can read. start loads a
 * backend, subscribes, then feeds the current state through follow, the same path later changes
 * take.
 */
#include "Platform/NetworkWatch.h"

namespace corvane {

NetworkWatch::NetworkWatch(Start when, QObject* parent)
    : QObject(parent)
{
    if (when == Start::now)
        start();
}

void NetworkWatch::start()
{
    if (m_started)
        return;
    // Set before loading, so a failed load is not tried again and m_up stays true.
    m_started = true;
    // NetworkManager's answer first: it knows whether the internet is reachable, not only
    // whether a link is up.
    if (!QNetworkInformation::loadBackendByName(QStringLiteral("networkmanager"))
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkWatch::follow);
    // Connecting first leaves no gap in which a change could be missed.
    follow(info->reachability());
}

bool NetworkWatch::isUp(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown:
        return true;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        break;
    }
    return false;
}

void NetworkWatch::follow(QNetworkInformation::Reachability reachability)
{
    const bool up = isUp(reachability);
    // exchange returns the old value, so only a flip is announced: Disconnected to Local is false
    // both times and emits nothing.
    if (m_up.exchange(up) != up)
        Q_EMIT onlineChanged(up);
}

} // namespace corvane
