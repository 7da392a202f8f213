#include "Shell/DialogPrompter.h"

#include <QCoroSignal>
#include <QMessageBox>
#include <QPushButton>

namespace corvane {

namespace {

QMessageBox::Icon iconOf(PromptQuestion::Style style)
{
    switch (style) {
    case PromptQuestion::Style::warning:
        return QMessageBox::Warning;
    case PromptQuestion::Style::critical:
        return QMessageBox::Critical;
    case PromptQuestion::Style::informational:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

QCoro::Task<int> DialogPrompter::present(PromptQuestion question)
{
    QPointer<QMessageBox> box = new QMessageBox(m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(iconOf(question.style));
    box->setTextFormat(Qt::PlainText);
    box->setText(question.message);
    box->setInformativeText(question.informative);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < question.buttons.size(); ++i) {
        // The first button is the default; the roles only order them, the index is the answer.
        QPushButton* button
            = box->addButton(question.buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.append(button);
        if (i == 0)
            box->setDefaultButton(button);
    }
    box->open();
    co_await qCoro(box.data(), &QMessageBox::finished);
    if (!box)
        co_return -1;
    const int answer = int(buttons.indexOf(box->clickedButton()));
    co_return answer;
}

} // namespace corvane
