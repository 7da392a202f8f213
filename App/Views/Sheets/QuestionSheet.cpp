#include "Views/Sheets/QuestionSheet.h"

#include "Core/Cancellation.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/SheetFrame.h"
#include "Views/Widgets/SymbolView.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace corvane {

namespace {

constexpr int margin = 24;

struct Mark {
    const char16_t* symbol;
    Tint tint;
};

// An everyday question carries no mark; a warning and a failure carry theirs.
std::optional<Mark> markOf(PromptQuestion::Style style)
{
    switch (style) {
    case PromptQuestion::Style::warning:
        return Mark{ u"exclamationmark.triangle.fill", Brand::warn };
    case PromptQuestion::Style::critical:
        return Mark{ u"exclamationmark.circle.fill", Brand::bad };
    case PromptQuestion::Style::informational:
        break;
    }
    return std::nullopt;
}

// The answer, kept apart from the sheet: the sheet deletes itself on close.
struct PendingAnswer {
    CancellationToken given;
    int button = -1;
};

} // namespace

QuestionSheet::QuestionSheet(const PromptQuestion& question, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("questionSheet"));
    setWindowTitle(question.message);
    prepareSheet(this, sheetWidth);

    m_text = new TextLabel(question.message, systemFont(15, QFont::DemiBold), Tints::text);
    m_text->setObjectName(QStringLiteral("question"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    if (const std::optional<Mark> mark = markOf(question.style))
        heading->addWidget(new SymbolView(QString::fromUtf16(mark->symbol), 18, mark->tint), 0, Qt::AlignTop);
    heading->addWidget(m_text, 1);

    // The explanation can be long (an approval shows the whole reply): it scrolls past a height,
    // which is worked out once at the sheet's fixed width.
    m_informative = new TextLabel(question.informative, systemFont(13), Tints::text);
    m_informative->setObjectName(QStringLiteral("informative"));
    m_informative->setWordWrap(true);
    m_informative->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_informative);
    m_informative->setAutoFillBackground(false);
    const int textWidth = sheetWidth - 2 * margin;
    const int whole = m_informative->heightForWidth(textWidth);
    if (whole > tallestExplanation) {
        scroll->setFixedHeight(tallestExplanation);
        // The scroll bar takes its width from the text, which then needs its own height again.
        m_informative->setFixedWidth(textWidth - scroll->verticalScrollBar()->sizeHint().width());
    } else {
        scroll->setFixedHeight(whole);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    scroll->setVisible(!question.informative.isEmpty());

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    for (qsizetype i = 0; i < question.buttons.size(); ++i) {
        // Shown as given: an "&" in a title is a character, not a shortcut mark.
        const QString title = mnemonicSafe(question.buttons.at(i));
        QPushButton* button = i == 0 ? new PrimaryButton(title) : new QPushButton(title);
        button->setAutoDefault(false);
        m_buttons.append(button);
        connect(button, &QAbstractButton::clicked, this, [this, i] {
            m_answer = int(i);
            accept();
        });
    }
    // The default stands last, where the eye ends; the others in their order before it.
    for (qsizetype i = m_buttons.size() - 1; i >= 1; --i)
        row->addWidget(m_buttons.at(i));
    if (!m_buttons.isEmpty()) {
        row->addWidget(m_buttons.first());
        m_buttons.first()->setDefault(true);
        m_buttons.first()->setFocus();
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin - 4);
    layout->setSpacing(10);
    layout->addLayout(heading);
    layout->addWidget(scroll);
    layout->addSpacing(8);
    layout->addLayout(row);
}

QString QuestionSheet::text() const
{
    return m_text->text();
}

QString QuestionSheet::informativeText() const
{
    return m_informative->text();
}

void QuestionSheet::present(QuestionSheet* sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    presentSheet(sheet);
}

QCoro::Task<int> QuestionSheet::ask(QuestionSheet* sheet)
{
    // The answer is read the moment the sheet finishes. A call queued on the sheet itself would come
    // too late: closing posts the sheet's deletion ahead of it, and the caller would wait forever.
    const auto answer = std::make_shared<PendingAnswer>();
    QObject::connect(sheet, &QDialog::finished, sheet, [sheet, answer] {
        answer->button = sheet->answer();
        answer->given.cancel();
    });
    QObject::connect(sheet, &QObject::destroyed, &answer->given, [answer] { answer->given.cancel(); });
    present(sheet);
    if (!answer->given.isCancelled())
        co_await qCoro(&answer->given, &CancellationToken::cancelled);
    co_return answer->button;
}

} // namespace corvane
