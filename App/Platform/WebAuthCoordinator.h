#pragma once

#include "Model/Ports/OnboardingPort.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

namespace corvane {

class Desktop;

// The Google sign-in page in the user's own browser. The page is opened as the desktop opens a web
// page (`xdg-open`), and an opener that gives up (no browser) means no page; when the service is
// done with it, the browser hands a "corvane:" address to a new copy of the application,
// which passes it to the running one (SingleInstance). Of that address only a refusal is read:
// whether the sign-in succeeded is learnt from the device poll.
//
// One attempt at a time. A new start ends the one before it, and an address is taken only while an
// attempt is open and only when it belongs to that attempt, so a late or foreign callback cannot
// end or refuse a sign-in it has nothing to do with.
class WebAuthCoordinator : public QObject, public WebAuthSession {
    Q_OBJECT
public:
    static constexpr QStringView scheme = u"corvane";

    explicit WebAuthCoordinator(std::shared_ptr<Desktop> desktop, QObject* parent = nullptr);

    QCoro::Task<bool> start(QUrl url) override;
    bool isOpen() const override { return m_open; }
    void cancel() override;
    // A browser tab that is closed tells nobody, so the user never ends an attempt this way here:
    // it ends with the code's expiry, a new attempt or the sign-in itself.
    bool cancelledByUser() const override { return false; }
    bool denied() const override { return m_denied; }

    // An address on our scheme handed over by the browser. False when it was not taken: no
    // attempt is open, it is not ours, or it names another attempt's code.
    bool receive(const QUrl& callback);

    // The device code the open attempt waits for ("" when the page named none).
    const QString& attemptCode() const { return m_code; }
    quint64 attempt() const { return m_attempt; }

private:
    void finish();

    std::shared_ptr<Desktop> m_desktop;
    bool m_open = false;
    bool m_denied = false;
    QString m_code;
    quint64 m_attempt = 0;
};

} // namespace corvane
