#pragma once

#include "Platform/BrowserApp.h"

#include <QCoroTask>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace corvane {

class PreferencesState;
class ProcessExitWatch;
class RadioRow;
class TextLabel;
struct AppServices;

// The choice of the browser that posts: a separate window on the application's own profile, or
// one new tab in the user's everyday browser; under it what the chosen option still needs, and
// what the application never does in a browser. Every press is stored in the preferences at once.
class BrowserChoiceView : public QWidget {
    Q_OBJECT
public:
    BrowserChoiceView(PreferencesState& preferences, const AppServices& services, QWidget* parent = nullptr);

    RadioRow* separateRow() const { return m_separate; }
    RadioRow* everydayRow() const { return m_everyday; }
    // The browser segments (checkable), the note under them and the buttons of the setup block.
    QList<QAbstractButton*> segments() const { return m_segments; }
    QString noteSymbol() const { return m_noteSymbol; }
    QString noteText() const { return m_noteText; }
    // "Open <browser> for Corvane", while the everyday browser is not reachable.
    QAbstractButton* startButton() const { return m_start; }
    // Why the browser could not be started for Corvane, shown under that button; empty when it
    // started or was not asked to.
    QString startFailure() const { return m_startFailure; }
    QList<QAbstractButton*> signInButtons() const { return m_signIns; }

    // Whether the choice shown can post now: for an everyday browser, it is the one that answers
    // where the driver reaches it.
    bool usable() const;
    // Whether the everyday browser's debugging port is being asked now.
    bool checking() const { return m_checking > 0; }

    // Checks the installed browsers again and redraws, as a fresh look at the view does; asks
    // again whether the everyday browser is reachable.
    void refresh();

Q_SIGNALS:
    void usableChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildSetup();
    void addNote(const QString& symbol, const QString& text);
    void pickEveryday(const QString& name);
    void startForCorvane(const BrowserApp& browser);
    QCoro::Task<void> check(int tries);

    PreferencesState& m_preferences;
    const AppServices& m_services;
    RadioRow* m_separate;
    RadioRow* m_everyday;
    QWidget* m_setup;
    QVBoxLayout* m_setupLayout;
    QList<QAbstractButton*> m_segments;
    QList<QAbstractButton*> m_signIns;
    QAbstractButton* m_start = nullptr;
    // What answered on the debugging port at the last check.
    BrowserOnPort m_onPort;
    // The browser that answered there: when it ends, the choice is checked again at once, so the
    // sheet never calls a browser ready that is gone.
    ProcessExitWatch* m_exitWatch;
    QString m_startFailure;
    int m_checking = 0;
    quint64 m_generation = 0;
    QString m_noteSymbol;
    QString m_noteText;
};

} // namespace corvane
