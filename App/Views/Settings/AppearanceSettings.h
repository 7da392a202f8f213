#pragma once

#include "Model/ModelTypes.h"

#include <QButtonGroup>
#include <QWidget>

namespace corvane {

class AppModel;

// The Appearance page: the Theme picker, three segments (System, Light, Dark) that store the
// choice and put it on the whole application at once.
class AppearanceSettings : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceSettings(AppModel& model, QWidget* parent = nullptr);

    // The segments in order: System, Light, Dark.
    QList<QAbstractButton*> segments() const { return m_segments->buttons(); }
    // The appearance whose segment is shown chosen.
    Appearance shown() const;

private:
    void follow();

    AppModel& m_model;
    QButtonGroup* m_segments;
};

} // namespace corvane
