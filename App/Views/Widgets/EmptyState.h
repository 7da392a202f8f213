#pragma once

#include <QWidget>

class QVBoxLayout;

namespace corvane {

class SymbolView;
class TextLabel;

// The layout of a place with nothing to show: a large symbol, a title, a line or two that say
// why, and the actions that lead on, all centred.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& symbol, const QString& title, const QString& description, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTitle(const QString& title);
    void setDescription(const QString& description);
    QString title() const;
    QString description() const;
    QString symbol() const;
    // Adds a control under the description, centred, below those added before.
    void addAction(QWidget* action);

private:
    SymbolView* m_symbol;
    TextLabel* m_title;
    TextLabel* m_description;
    QVBoxLayout* m_actions;
};

} // namespace corvane
