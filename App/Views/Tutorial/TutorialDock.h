#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace corvane {

class FadingShadow;
class FounderController;
class NavigationState;
class SettingsController;
class PlayerView;
class PrimaryButton;
class TextLabel;
class TutorialPlayer;
struct AppServices;

// One lesson's row in the dock: its mark, number and title, and where it starts.
class LessonRow : public QAbstractButton {
    Q_OBJECT
public:
    LessonRow(TutorialPlayer& player, qsizetype index, QWidget* parent = nullptr);
    qsizetype index() const { return m_index; }
    bool current() const;
    bool watched() const;
    // "play.circle.fill", "checkmark.circle.fill" or "circle".
    QString symbol() const;
    // "1:35" for 95 s.
    static QString startText(double seconds);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TutorialPlayer& m_player;
    qsizetype m_index;
};

// The small player of the setup video in the corner of the main window: a header that says how
// far the user is, the video, play and speed, and the lessons, each marked once watched. It can
// fold to its header (kept across launches), hand the video to the big sheet, or close.
//
// It comes and goes with a slide from the window's bottom edge and a fade, and folds and unfolds
// with a spring; with less motion asked for, each change shows its end at once.
class TutorialDock : public QWidget {
    Q_OBJECT
    // How far in the dock is, from 0 (below the window's bottom edge, unseen) to 1 (in place):
    // the window lowers it by the rest of the way, and it is drawn that much faded.
    Q_PROPERTY(qreal arrival READ arrival)
public:
    static constexpr int dockWidth = 340;
    // How long a slide or a fold runs: the spring has settled by then.
    static constexpr int motionMs = 320;
    static constexpr std::array<float, 4> speeds{ 1.0f, 1.25f, 1.5f, 2.0f };

    TutorialDock(const NavigationState& navigation, SettingsController& settingsController, const AppServices& services,
        FounderController& founderController, TutorialPlayer& player, QWidget* parent = nullptr);

    bool collapsed() const;
    void setCollapsed(bool collapsed);
    // The header's second line.
    QString progressLine() const;

    QToolButton& foldButton() const { return *m_fold; }
    QToolButton& bigButton() const { return *m_big; }
    QToolButton& closeButton() const { return *m_close; }
    PrimaryButton& playButton() const { return *m_play; }
    PlayerView& video() const { return *m_video; }
    QButtonGroup& speedGroup() const { return *m_speeds; }
    QList<LessonRow*> rows() const { return m_rows; }

    qreal arrival() const { return m_arrival; }
    // The slide in or out, and the fold, while they run.
    QVariantAnimation& arrivalMotion() const { return *m_arrivalMotion; }
    QVariantAnimation& foldMotion() const { return *m_foldMotion; }

    QSize sizeHint() const override;
    // Shown: slides in. Hidden: slides out first, and is hidden at the end.
    void setVisible(bool visible) override;

    // The spring of every motion here, as the eased share of the way at `progress` of the time.
    static qreal spring(qreal progress);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void follow();
    void rebuildRows();
    void showFold(bool folded);
    int restingHeight() const;
    bool stillMotion() const;
    void setArrival(qreal arrival);
    // Asks the window to place the dock again, now that its size or its way in changed.
    void replace(bool now);

    const NavigationState& m_navigation;
    SettingsController& m_settingsController;
    const AppServices& m_services;
    FounderController& m_founderController;
    TutorialPlayer& m_player;
    QWidget* m_frame;
    QWidget* m_header;
    TextLabel* m_progress;
    QToolButton* m_fold;
    QToolButton* m_big;
    QToolButton* m_close;
    QWidget* m_body;
    PlayerView* m_video;
    PrimaryButton* m_play;
    QButtonGroup* m_speeds;
    QVBoxLayout* m_lessons;
    QList<LessonRow*> m_rows;
    FadingShadow* m_shadow;
    QVariantAnimation* m_arrivalMotion;
    QVariantAnimation* m_foldMotion;
    qreal m_arrival = 1;
    bool m_leaving = false;
    // The fold shown now, which the stored one may have left behind for a moment.
    std::optional<bool> m_shownFolded;
    // The height while a fold runs.
    std::optional<int> m_foldHeight;
};

} // namespace corvane
