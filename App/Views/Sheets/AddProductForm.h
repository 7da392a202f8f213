#pragma once

#include <QPushButton>
#include <QTimer>
#include <QWidget>

class QLineEdit;
class QStackedWidget;

namespace corvane {

class FindController;
class FindState;
class ReviewState;
class TextLabel;
struct AppServices;

// The one button of the add-product form: filled in the primary colours, or faint on the second
// surface while disabled; a little see-through while pressed.
class FillButton : public QPushButton {
    Q_OBJECT
public:
    explicit FillButton(const QString& title, QWidget* parent = nullptr);
    QColor textColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The link field: a frameless line edit on a rounded surface whose border thickens in the control
// colour while it has the focus.
class LinkField : public QWidget {
    Q_OBJECT
public:
    explicit LinkField(QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    bool focused() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
};

// The form in which the user pastes the product's address. The model adds the product and runs
// the first search; the form shows which stage that work has reached, from the model's state, so
// a second attempt never starts while one runs and a search started elsewhere shows here too.
class AddProductForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int secondsPerStage = 25;

    AddProductForm(FindState& finding, ReviewState& review, const AppServices& services, FindController& findController,
        QWidget* parent = nullptr);

    bool running() const;
    QString link() const;
    void setLink(const QString& link);
    void go();

    // The current stage (0–2) of the stage list.
    int stage() const;
    // The name the title shows: the address without its scheme and outer slashes.
    static QString shownName(const QString& address);
    static qint64 creditsFor(const std::optional<double>& leadPrice);

    // What is on screen, for the tests.
    QString title() const;
    QString subtitle() const;
    QString creditsNote() const;
    QString errorText() const;
    bool showsStages() const;
    FillButton* button() const { return m_button; }
    LinkField* field() const { return m_field; }
    // The symbol each stage row shows ("" for the spinner).
    QStringList stageMarks() const;
    void tick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    const FindState& m_finding;
    const ReviewState& m_review;
    const AppServices& m_services;
    FindController& m_findController;
    TextLabel* m_title;
    TextLabel* m_subtitle;
    QWidget* m_entry;
    LinkField* m_field;
    FillButton* m_button;
    TextLabel* m_credits;
    QWidget* m_stages;
    QList<QWidget*> m_stageMarks;
    QList<TextLabel*> m_stageTexts;
    QWidget* m_errorRow;
    TextLabel* m_error;
    QTimer m_ticker;
};

} // namespace corvane
