#pragma once

#include "Views/ReviewScreen/ReviewTexts.h"

#include <QDialog>

class QAbstractButton;

namespace corvane {

class SettingsController;

// The small sheet that lists the keyboard shortcuts, opened by "?" on the review screen. It only
// lists them; each key is bound where its action lives. "Done" (or Return) closes it.
class KeysSheet : public QDialog {
    Q_OBJECT
public:
    KeysSheet(SettingsController& settingsController, QList<ReviewTexts::KeyRow> rows, QWidget* parent = nullptr);

    const QList<ReviewTexts::KeyRow>& rows() const { return m_rows; }
    QAbstractButton* doneButton() const { return m_done; }

private:
    SettingsController& m_settingsController;
    QList<ReviewTexts::KeyRow> m_rows;
    QAbstractButton* m_done;
};

} // namespace corvane
