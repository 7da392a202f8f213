#pragma once

#include "API/Place.h"

#include <QCoroTask>
#include <QDialog>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>

class QAbstractButton;
class QComboBox;
class QStackedWidget;
class QVBoxLayout;

namespace corvane {

class AccountController;
class FindController;
class FindState;
class FlowChips;
class KeyedButton;
class LinkButton;
class RadioRow;
class ReloadOnChange;
class ReviewQuery;
class ReviewState;
class TextLabel;
struct AppServices;

// The sheet "Find New People": which product, where to look (the web service's own choice or
// places picked by hand), how many people at most, and the most credits that can cost against the
// balance. "Find" starts the search in the model; while any search runs the sheet shows its
// progress instead, and a search that succeeds points the review list at the new people and closes
// the sheet, whether or not it is still open.
class FindSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr std::array<qint64, 3> counts{ 5, 10, 15 };
    static constexpr double fallbackCost = 2;
    static constexpr int secondsPerStep = 15;

    FindSheet(FindState& finding, ReviewState& review, const AppServices& services,
        AccountController& accountController, const ReviewQuery& reviewQuery, FindController& findController,
        QWidget* parent = nullptr);

    // ---- State ----
    const QString& productID() const { return m_productID; }
    void setProductID(const QString& productID);
    const std::optional<SourcesInfo>& info() const { return m_info; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool automatic() const { return m_auto; }
    void setAutomatic(bool on);
    const QSet<QString>& picked() const { return m_picked; }
    void setPicked(const QSet<QString>& picked);
    qint64 max() const { return m_max; }
    void setMax(qint64 max);

    // ---- Derived ----
    bool running() const;
    double cost() const;
    std::optional<double> balance() const;
    bool canFind() const;
    QString autoNote() const;
    // cost × max rounded half away from zero; none when that is no whole number a count can hold.
    std::optional<qint64> creditCeiling() const;
    static std::optional<qint64> creditCeiling(double cost, qint64 max);
    QList<qint64> countOptions() const;
    // Seconds since the running search began, and its step (0–3).
    qint64 elapsed() const;
    int step() const;

    // ---- Actions ----
    void load();
    void find();

    // ---- What is on screen, for the tests ----
    QString errorText() const;
    QString creditsText() const;
    QString progressText() const;
    bool showsProgress() const;
    QAbstractButton* findButton() const;
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* buyCredits() const;
    QComboBox* productPicker() const { return m_picker; }
    TextLabel* productName() const { return m_productName; }
    RadioRow* autoChoice() const { return m_autoRow; }
    RadioRow* pickChoice() const { return m_pickRow; }
    FlowChips* chips() const { return m_chips; }
    bool showsLoadingPlaces() const { return m_loadingPlaces != nullptr; }
    QList<QAbstractButton*> countButtons() const { return m_countButtons; }
    // Moves the progress on to the clock's time, as the once-a-second tick does.
    void tick();

private:
    QCoro::Task<void> fetchPlaces(QString productID);
    static QCoro::Task<void> runFind(
        FindController& findController, QString productID, std::optional<QStringList> places, qint64 max);
    void refresh();
    QWidget* buildForm();
    QWidget* buildProgress();
    QWidget* field(const QString& title, QWidget* content);

    FindState& m_finding;
    ReviewState& m_review;
    const AppServices& m_services;
    AccountController& m_accountController;
    const ReviewQuery& m_reviewQuery;
    FindController& m_findController;
    QString m_productID;
    std::optional<SourcesInfo> m_info;
    std::optional<QString> m_loadError;
    bool m_auto = true;
    QSet<QString> m_picked;
    qint64 m_max = 5;

    QStackedWidget* m_middle;
    QWidget* m_form = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_errorRow;
    TextLabel* m_error;
    LinkButton* m_buy;
    QAbstractButton* m_cancel;
    KeyedButton* m_find;
    QComboBox* m_picker = nullptr;
    TextLabel* m_productName = nullptr;
    RadioRow* m_autoRow = nullptr;
    RadioRow* m_pickRow = nullptr;
    FlowChips* m_chips = nullptr;
    QWidget* m_loadingPlaces = nullptr;
    QList<QAbstractButton*> m_countButtons;
    TextLabel* m_credits = nullptr;
    TextLabel* m_progressSeconds = nullptr;
    QTimer m_ticker;
    ReloadOnChange* m_changes = nullptr;
};

} // namespace corvane
