#include "Views/Shell/DialogPrompter.h"

#include "Core/Cancellation.h"

#include <QCoroSignal>
#include <QLabel>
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

// The box's answer, kept apart from the box: the box deletes itself on close.
struct Answer {
    CancellationToken given;
    int button = -1;
};

} // namespace

QCoro::Task<int> DialogPrompter::present(PromptQuestion question)
{
    auto* box = new QMessageBox(m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(iconOf(question.style));
    box->setTextFormat(Qt::PlainText);
    box->setText(question.message);
    box->setInformativeText(question.informative);
    // Every line is shown as it stands. Left to guess, a label draws text that looks like markup
    // (a thread title holding a tag) as markup, and parts of a reply the user approves whole
    // would vanish from view; nothing in a question is a link either.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(
            label->textInteractionFlags() & ~(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
    }
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < question.buttons.size(); ++i) {
        // The first button is the default; the roles only order them, the index is the answer.
        QPushButton* button
            = box->addButton(question.buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.append(button);
        if (i == 0)
            box->setDefaultButton(button);
    }
    // The answer is read the moment the box finishes. A call queued on the box itself would come
    // too late: closing posts the box's deletion ahead of it, and the caller would wait forever.
    const auto answer = std::make_shared<Answer>();
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer] {
        answer->button = int(buttons.indexOf(box->clickedButton()));
        answer->given.cancel();
    });
    // Taken down with its window, unanswered.
    QObject::connect(box, &QObject::destroyed, &answer->given, [answer] { answer->given.cancel(); });
    box->open();
    if (!answer->given.isCancelled())
        co_await qCoro(&answer->given, &CancellationToken::cancelled);
    co_return answer->button;
}

} // namespace corvane
