#pragma once

#include <QDBusConnection>
#include <QObject>

namespace corvane {

// The desktop's colour-scheme preference, as the settings portal gives it: read once at start and
// followed on every change. Without a session bus or a portal there is no preference.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    // The portal's "color-scheme" values: 0 none, 1 dark, 2 light.
    enum class Preference { none, dark, light };

    explicit DesktopAppearance(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopAppearance() override;

    Preference preference() const { return m_preference; }
    // Whether the first read has been answered (or there was nothing to ask). Until then the
    // preference is none, and a window shown now may change look a moment later.
    bool isReady() const { return m_ready; }

Q_SIGNALS:
    void preferenceChanged(corvane::DesktopAppearance::Preference preference);
    void ready();

private:
    void set(Preference preference);

    Preference m_preference = Preference::none;
    bool m_ready = false;
};

} // namespace corvane
