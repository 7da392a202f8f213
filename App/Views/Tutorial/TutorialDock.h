#pragma once

#include <QAbstractButton>
#include <QWidget>

class QButtonGroup;
class QToolButton;
class QVBoxLayout;

namespace corvane {

class AppModel;
class PlayerView;
class PrimaryButton;
class TextLabel;
class TutorialPlayer;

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
// fold to its header ("CVTutorialDockCollapsed"), hand the video to the big sheet, or close.
class TutorialDock : public QWidget {
    Q_OBJECT
public:
    static constexpr int dockWidth = 340;
    static constexpr std::array<float, 4> speeds{ 1.0f, 1.25f, 1.5f, 2.0f };

    TutorialDock(AppModel& model, TutorialPlayer& player, QWidget* parent = nullptr);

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

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void follow();
    void rebuildRows();

    AppModel& m_model;
    TutorialPlayer& m_player;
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
};

} // namespace corvane
