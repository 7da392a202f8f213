#pragma once

#include "API/Lead.h"
#include "Model/PostingState.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace corvane {

class CancellationToken;
class LinkButton;
class PreferencesState;
class RunRow;
class SettingsController;
class Sleeper;
class TextLabel;
struct AppServices;

// The strip that follows a posting run near the top of the review screen: while it goes, a
// spinner, the site, "Posting 2 of 5" (or when the next post goes and why), Details and Stop,
// with one row per lead below; afterwards, how it ended with See in Sent and Done. A run that
// finished without skipping anything clears itself 6 seconds later, or at once when the panel
// goes away sooner.
class RunPanel : public QWidget {
    Q_OBJECT
public:
    RunPanel(PostingState& posting, SettingsController& settingsController, const PreferencesState& preferences,
        const AppServices& services, QWidget* parent = nullptr);
    ~RunPanel() override;

    // Follows the model's run.
    void refresh();

    // What the title is made of, apart from the model.
    struct TitleInputs {
        bool sending = false;
        QList<Lead> queue;
        RunStates states;
        std::optional<RunEnd> end;
        QDateTime now;
        std::function<std::optional<QString>(Site)> paceNote;
        std::optional<QString> skipSummary;
    };
    static QString title(const TitleInputs& inputs);
    // The lead being posted: the first in progress, else the first of the queue.
    static std::optional<Lead> current(const QList<Lead>& queue, const RunStates& states);
    static bool isPosting(const Lead& lead, const RunStates& states);

    QString titleText() const;
    bool showDetails() const { return m_showDetails; }
    QStringList buttonTitles() const;
    QAbstractButton* button(const QString& title) const;
    QList<RunRow*> rows() const;
    // The hint not to touch the browser, or nothing while it is not shown.
    std::optional<QString> hint() const;
    // The header's symbol after the run: "checkmark.circle" or "pause.circle"; empty while it runs.
    QString endSymbol() const;

private:
    TitleInputs inputs() const;
    void rebuildHeader(bool sending);
    void showRows(bool sending);
    void armClearing();
    static QCoro::Task<void> clearLater(PostingState& posting, SettingsController& settingsController,
        std::shared_ptr<Sleeper> sleeper, RunEnd end, std::shared_ptr<CancellationToken> token);

    PostingState& m_posting;
    SettingsController& m_settingsController;
    const PreferencesState& m_preferences;
    const AppServices& m_services;
    bool m_showDetails = true;
    std::optional<bool> m_headerSending;
    std::optional<RunEnd> m_armedFor;
    std::shared_ptr<CancellationToken> m_clearing;

    QHBoxLayout* m_header;
    QWidget* m_mark = nullptr;
    QString m_endSymbol;
    TextLabel* m_title = nullptr;
    LinkButton* m_details = nullptr;
    QWidget* m_rowsBox;
    QVBoxLayout* m_rows;
    TextLabel* m_hint;
};

} // namespace corvane
