#pragma once

#include <QVariantAnimation>
#include <QWidget>

class QHBoxLayout;

namespace corvane {

class NavigationState;

// A row or group that another part of the application can send the user to: it bears a spot id,
// and while the spot asked for (the model's settings focus) is that id, its content is inset and
// a rounded accent wash lies behind it. Changes of the asked spot ease in and out.
class SettingsSpot : public QWidget {
    Q_OBJECT
public:
    SettingsSpot(const QString& spot, NavigationState& navigation, QWidget* content, QWidget* parent = nullptr);

    QString spot() const { return m_spot; }
    QWidget* content() const { return m_content; }
    // Whether the spot is asked for now (the tint is showing or fading in).
    bool isTinted() const { return m_tinted; }
    // How far the tint has come in: 0 none, 1 full.
    qreal tintLevel() const { return m_level; }

    static constexpr qreal inset = 10;
    static constexpr qreal radius = 10;
    static constexpr qreal opacity = 0.14;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void setLevel(qreal level);

    QString m_spot;
    NavigationState& m_navigation;
    QWidget* m_content;
    QHBoxLayout* m_layout;
    QVariantAnimation m_animation;
    bool m_tinted = false;
    qreal m_level = 0;
};

} // namespace corvane
