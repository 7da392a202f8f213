/*
 * Lays out the rows it is given as a two-column grid, keys on the left and meanings on the right,
 * between a title and a Done button. Done ends the dialog through accept(), and the finished
 * signal, which follows accept() and reject() alike, is what tells SettingsController that the
 * sheet is gone.
 */
#include "Views/ReviewScreen/KeysSheet.h"

#include "Model/SettingsController.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

KeysSheet::KeysSheet(SettingsController& settingsController, QList<ReviewTexts::KeyRow> rows, QWidget* parent)
    : QDialog(parent)
    , m_settingsController(settingsController)
    , m_rows(std::move(rows))
{
    setWindowTitle(ReviewTexts::keyboardShortcuts());
    setFixedWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(
        new TextLabel(ReviewTexts::keyboardShortcuts(), systemFont(pointSize(TextStyle::title2), QFont::DemiBold)));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);
    int line = 0;
    // as_const keeps the range loop from detaching, and so copying, the shared list.
    for (const ReviewTexts::KeyRow& row : std::as_const(m_rows)) {
        grid->addWidget(new TextLabel(row.keys, systemFont(13, QFont::Medium)), line, 0);
        auto* meaning = new TextLabel(row.meaning, systemFont(13), Tints::secondary);
        meaning->setWordWrap(true);
        grid->addWidget(meaning, line, 1);
        ++line;
    }
    // Spare width goes to the meanings, which wrap; the key column stays as narrow as its widest
    // entry.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* done = new QPushButton(ReviewTexts::done());
    done->setDefault(true);
    done->setAutoDefault(true);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    m_done = done;
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    // However the sheet goes, the flag that opened it goes with it.
    connect(this, &QDialog::finished, this, [this] { m_settingsController.closeKeys(); });
}

} // namespace corvane
