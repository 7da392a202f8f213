#pragma once

#include "Model/ShowcaseTimeline.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>

namespace corvane {

class Sleeper;

// The animated demonstration in the first-run brand panel: a feed of questions scrolls by, one is
// picked out as a card, a reply is typed into it, approved and posted with its results, over four
// stories in turn. It reads nothing of the model and takes no input. With reduced motion it shows
// the finished frame of the current story and stays still.
class OnboardingShowcase : public QWidget {
    Q_OBJECT
public:
    // The showcase's own light colour, also the check mark's beside it; not the theme's ink.
    static QColor ink() { return QColor(0xF4, 0xF4, 0xF0); }
    static QColor paper() { return QColor(0x11, 0x11, 0x11); }
    static constexpr int stageHeight = 300;

    OnboardingShowcase(std::shared_ptr<Sleeper> sleeper, std::function<bool()> reduceMotion, QWidget* parent = nullptr);

    ShowcaseTimeline& timeline() { return m_timeline; }
    // Where the drawn values are now, between their start and the state's.
    qreal feedOpacity() const { return m_feedOpacity; }
    qreal feedShift() const { return m_feedShift; }
    qreal cardShown() const { return m_cardShown; }
    // Jumps every movement under way to its end (screenshots of a still frame).
    void finishMotion();

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Motion {
        QVariantAnimation* animation;
        qreal* value;
    };
    void follow(ShowcaseTimeline::Change change);
    void move(Motion& motion, qreal target, ShowcaseTimeline::Change change);
    qreal paintChips(QPainter& painter, qreal top);
    void paintFeed(QPainter& painter, const QRectF& area);
    void paintCard(QPainter& painter, const QRectF& area);
    void paintStepper(QPainter& painter, qreal top);

    ShowcaseTimeline m_timeline;
    std::function<bool()> m_readReduceMotion;
    bool m_reduceMotion = false;
    qreal m_feedOpacity = 1;
    qreal m_feedShift = 0;
    qreal m_cardShown = 0;
    qreal m_resultsShown = 0;
    Motion m_feedMotion;
    Motion m_shiftMotion;
    Motion m_cardMotion;
    Motion m_resultsMotion;
};

} // namespace corvane
