#pragma once

#include <QAbstractButton>

namespace corvane {

class SymbolView;
class TextLabel;

// One choice among several: a radio mark, a title and an optional line under it, the whole row
// one plain button. As a card it has its own padded, rounded background that marks the choice
// that is on.
class RadioRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        qreal markSize;
        int spacing;
        int lineSpacing;
        qreal titleSize;
        qreal detailSize;
        bool card;
    };
    // The find-people sheet's plain choice and the browser question's card.
    static Look plain() { return { 15, 10, 2, 13.5, 12.5, false }; }
    static Look option() { return { 17, 12, 3, 14, 12.5, true }; }

    RadioRow(const QString& title, const QString& detail, Look look, QWidget* parent = nullptr);

    bool on() const { return m_on; }
    void setOn(bool on);
    void setDetail(const QString& detail);
    QString detail() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    bool m_on = false;
    SymbolView* m_mark;
    TextLabel* m_detail;
};

} // namespace corvane
