#pragma once

#include <QDBusConnection>
#include <QObject>
#include <memory>
#include <optional>

namespace corvane {

class Settings;
struct AppServices;

// Whether things on screen should move less: the desktop's own switch for animations, as the
// settings portal gives it ("enable-animations" of "org.gnome.desktop.interface"; off means less
// motion), or the "CVReduceMotion" setting. Either one asking for less motion is enough: the
// setting is only ever set by someone who wants it. Without a session bus, a portal, or that key
// the setting alone decides. Both are followed as they change.
class ReduceMotion : public QObject {
    Q_OBJECT
public:
    static inline const QString settingKey = QStringLiteral("CVReduceMotion");

    ReduceMotion(std::shared_ptr<Settings> settings, const QDBusConnection& bus, QObject* parent = nullptr);
    ~ReduceMotion() override;

    bool isOn() const;
    // What the desktop said of its animations; none until it answered, or when it has no say.
    std::optional<bool> desktopAnimations() const { return m_animations; }
    // Whether the first read has been answered (or there was nothing to ask).
    bool isReady() const { return m_ready; }

Q_SIGNALS:
    void changed(bool on);
    void ready();

private:
    void setAnimations(std::optional<bool> animations);

    std::shared_ptr<Settings> m_settings;
    std::optional<bool> m_animations;
    bool m_ready = false;
};

// The answer for the screens of a model: its services' reader, or the setting alone where the
// services have none (a model made without a desktop).
bool reduceMotion(const AppServices& services);

} // namespace corvane
