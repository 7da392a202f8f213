#pragma once

#include "API/Place.h"

#include <QAbstractButton>
#include <QSet>
#include <QWidget>

namespace corvane {

// One place as a capsule that is on or off: filled in the primary colours with a check mark when
// on, outlined on the surface colour when off.
class PlaceChip : public QAbstractButton {
    Q_OBJECT
public:
    PlaceChip(const Place& place, bool on, QWidget* parent = nullptr);

    const QString& placeID() const { return m_id; }
    bool on() const { return m_on; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_id;
    bool m_on;
};

// The places a search can look in, as chips in rows of four; pressing a chip adds its place to
// the picked set or takes it out.
class FlowChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int perRow = 4;

    FlowChips(const QList<Place>& places, const QSet<QString>& picked, QWidget* parent = nullptr);

    QList<PlaceChip*> chips() const { return m_chips; }
    int rowCount() const { return m_rows; }

Q_SIGNALS:
    // The set after a chip was pressed.
    void pickedChanged(const QSet<QString>& picked);

private:
    QSet<QString> m_picked;
    QList<PlaceChip*> m_chips;
    int m_rows = 0;
};

} // namespace corvane
