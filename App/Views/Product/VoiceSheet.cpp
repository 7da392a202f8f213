/*
 * Loads a product's voice, offers it in a form and sends the edited copy back. The constructor
 * shows a spinner and starts load, which ends in loaded or failed; both go through showState to
 * choose the page and switch Save. The state is not stored but follows from whether m_voice or
 * m_error is set. Speaker, tone and story edits go into m_voice as they happen, while the three
 * list editors are read only in save. Both coroutines can resume after the sheet has closed, so
 * they check StillCurrent before using it again.
 */
#include "Views/Product/VoiceSheet.h"

#include "Core/DetachedTask.h"
#include "Model/Fetch.h"
#include "Model/FindController.h"
#include "Model/NoticeState.h"
#include "Model/ProductPages.h"
#include "Model/StillCurrent.h"
#include "Views/Product/ProductTexts.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/Divider.h"
#include "Views/Widgets/EmptyState.h"
#include "Views/Widgets/Panel.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/PrimaryButton.h"
#include "Views/Widgets/Segmented.h"
#include "Views/Widgets/Spinner.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int editorHeight = 70;

QPlainTextEdit* listEditor(const QString& text)
{
    auto* editor = new QPlainTextEdit(text);
    editor->setFixedHeight(editorHeight);
    // Tab moves on to the next field instead of typing a tab into the list.
    editor->setTabChangesFocus(true);
    return editor;
}

QWidget* group(const QString& header, QWidget* content)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // An empty header leaves the card without a title, as for the first group of the form.
    if (!header.isEmpty()) {
        auto* title
            = new TextLabel(header, systemFont(pointSize(TextStyle::subheadline), QFont::DemiBold), Tints::secondary);
        title->setContentsMargins(10, 0, 0, 0);
        layout->addWidget(title);
    }
    auto* card = new Panel(10, Brand::surface, Brand::border);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->addWidget(content);
    layout->addWidget(card);
    return box;
}

} // namespace

VoiceSheet::VoiceSheet(NoticeState& notices, FindController& findController, QString productID, QWidget* parent)
    : QWidget(parent)
    , m_notices(notices)
    , m_findController(findController)
    , m_productID(std::move(productID))
    , m_stack(new QStackedWidget)
    , m_failed(new EmptyState(QStringLiteral("exclamationmark.triangle"), ProductTexts::couldNotLoadVoice(), QString()))
    , m_save(new PrimaryButton(ProductTexts::save()))
    , m_cancel(new QPushButton(ProductTexts::cancel()))
{
    setFixedSize(520, 600);
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new Spinner(20), 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    // Has to be added first: showState selects the spinner as index 0.
    m_stack->addWidget(loading);
    m_stack->addWidget(m_failed);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->addWidget(new TextLabel(ProductTexts::newDraftsUseIt(), corvane::font(TextStyle::callout), Tints::secondary));
    bar->addStretch(1);
    bar->addWidget(m_cancel);
    bar->addWidget(m_save);
    // Return saves wherever the keyboard is; Cancel never takes the default from Save.
    auto* save = static_cast<QPushButton*>(m_save);
    save->setDefault(true);
    save->setAutoDefault(true);
    static_cast<QPushButton*>(m_cancel)->setAutoDefault(false);
    // Off until a voice has arrived, since there is nothing to save before that.
    m_save->setEnabled(false);
    m_save->setObjectName(QStringLiteral("save"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_save, &QAbstractButton::clicked, this, &VoiceSheet::save);
    connect(m_cancel, &QAbstractButton::clicked, this, &VoiceSheet::closeRequested);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack, 1);
    layout->addWidget(new Divider(Qt::Horizontal));
    layout->addLayout(bar);

    // Comes last because a QCoro task runs at once up to its first wait. Should it finish there,
    // loaded or failed would already need the stack and the buttons.
    runDetached(load(m_productID), "Loading the product's voice");
}

// A loaded voice outranks an error; with neither, the answer is still awaited.
VoiceSheet::State VoiceSheet::state() const
{
    if (m_voice)
        return State::loaded;
    return m_error ? State::failed : State::loading;
}

// Takes the id by value so that the coroutine keeps its own copy across the wait, when the sheet
// may be gone.
QCoro::Task<void> VoiceSheet::load(QString productID)
{
    const StillCurrent still = StillCurrent(this);
    try {
        std::optional<Voice> voice = co_await m_findController.voice(productID);
        // A sheet closed meanwhile has no use for the answer.
        if (still)
            loaded(std::move(voice));
    } catch (const std::exception& error) {
        if (still)
            failed(describe(error));
    }
}

void VoiceSheet::loaded(std::optional<Voice> voice)
{
    // A product with no voice yet gets an empty one, so the form opens blank and can be saved. It
    // must be set before buildForm, which dereferences it.
    m_voice = voice.value_or(Voice());
    m_form = buildForm();
    m_stack->addWidget(m_form);
    showState();
}

// m_voice stays empty here, which keeps Save disabled.
void VoiceSheet::failed(const QString& error)
{
    m_error = error;
    m_failed->setDescription(error);
    showState();
}

void VoiceSheet::showState()
{
    switch (state()) {
    case State::loading:
        m_stack->setCurrentIndex(0);
        break;
    case State::failed:
        m_stack->setCurrentWidget(m_failed);
        break;
    case State::loaded:
        m_stack->setCurrentWidget(m_form);
        break;
    }
    m_save->setEnabled(m_voice.has_value());
}

QWidget* VoiceSheet::buildForm()
{
    const Voice& voice = *m_voice;
    auto* first = new QWidget;
    auto* rows = new QFormLayout(first);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    auto* segments = new Segmented;
    // A missing choice lights "I" but is not written to m_voice. Until a segment is clicked, save
    // passes it on as still missing.
    const QString current = voice.voice.value_or(QStringLiteral("i"));
    for (const auto& [label, value] : { std::pair{ ProductTexts::speakI(), QStringLiteral("i") },
             std::pair{ ProductTexts::speakWe(), QStringLiteral("we") } }) {
        QAbstractButton* segment = segments->add(label, current == value);
        // The stored value travels with the button, so segments are matched by "i" or "we" and not
        // by their label.
        segment->setProperty("value", value);
        connect(segment, &QAbstractButton::clicked, this, [this, value] {
            // A stored value of neither kind leaves both segments off until one is picked.
            for (QAbstractButton* other : m_speak)
                other->setChecked(other->property("value") == value);
            m_voice->voice = value;
        });
    }
    m_speak = segments->buttons();
    rows->addRow(ProductTexts::speakAs(), segments);

    m_tone = new QLineEdit(voice.tone.value_or(QString()));
    m_tone->setPlaceholderText(ProductTexts::tonePlaceholder());
    // textEdited reports only the user's typing. A field that was cleared stores an empty string,
    // not a missing value.
    connect(m_tone, &QLineEdit::textEdited, this, [this](const QString& text) { m_voice->tone = text; });
    rows->addRow(ProductTexts::tone(), m_tone);

    m_story = new QPlainTextEdit(voice.story.value_or(QString()));
    m_story->setPlaceholderText(ProductTexts::storyPlaceholder());
    m_story->setTabChangesFocus(true);
    // Grows the field with its text: at a line spacing of 17, three lines give 3 * 17 + 14 = 65
    // pixels, and an empty story counts as one line, 31. The pointer is captured by value because
    // the connection below keeps a copy of this lambda after buildForm returns.
    const auto fitStory = [story = m_story] {
        const int lines = qMax(1, story->document()->lineCount());
        story->setFixedHeight(story->fontMetrics().lineSpacing() * lines + 14);
    };
    // The initial text was set before the connection exists, so the first height has to be worked
    // out by hand.
    fitStory();
    connect(m_story, &QPlainTextEdit::textChanged, this, [this, fitStory] {
        fitStory();
        m_voice->story = m_story->toPlainText();
    });
    rows->addRow(ProductTexts::story(), m_story);

    auto* firstBox = new QWidget;
    auto* firstLayout = new QVBoxLayout(firstBox);
    firstLayout->setContentsMargins(0, 0, 0, 0);
    firstLayout->setSpacing(6);
    firstLayout->addWidget(group(QString(), first));
    if (voice.learned_from) {
        m_learnedFrom = new TextLabel(
            ProductTexts::learnedFrom(*voice.learned_from), corvane::font(TextStyle::footnote), Tints::secondary);
        m_learnedFrom->setWordWrap(true);
        m_learnedFrom->setContentsMargins(10, 0, 0, 0);
        firstLayout->addWidget(m_learnedFrom);
    }

    // These editors have no change handlers; their text reaches the voice only when save reads it.
    m_dos = listEditor(joinedVoiceLines(voice.dos));
    m_donts = listEditor(joinedVoiceLines(voice.donts));
    m_phrases = listEditor(joinedVoiceLines(voice.phrases));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    column->addWidget(firstBox);
    column->addWidget(group(ProductTexts::dos(), m_dos));
    column->addWidget(group(ProductTexts::donts(), m_donts));
    column->addWidget(group(ProductTexts::phrases(), m_phrases));
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

// Gives null for a value that neither segment carries.
QAbstractButton* VoiceSheet::speakButton(const QString& value) const
{
    for (QAbstractButton* button : m_speak)
        if (button->property("value") == value)
            return button;
    return nullptr;
}

QString VoiceSheet::learnedFromText() const
{
    return m_learnedFrom ? m_learnedFrom->text() : QString();
}

void VoiceSheet::save()
{
    // Past this check the list editors exist too, since loaded sets m_voice and builds the form
    // without a wait in between.
    if (!m_voice)
        return;
    runSave(m_productID, voiceToSave(*m_voice, m_dos->toPlainText(), m_donts->toPlainText(), m_phrases->toPlainText()));
}

QCoro::Task<void> VoiceSheet::runSave(QString productID, Voice voice)
{
    // Not tied to the sheet: a save goes on, and its toast shows, after Cancel. What it needs
    // of the sheet is taken before the first wait.
    const StillCurrent still = StillCurrent(this);
    NoticeState& notices = m_notices;
    // Watches the notices separately from the sheet: the toast depends on their life, closing on
    // the sheet's.
    const StillCurrent here(&notices);
    try {
        co_await m_findController.updateVoice(productID, std::move(voice));
    } catch (const std::exception& error) {
        if (here)
            notices.say(ProductTexts::couldNotSave() + describe(error), true, false);
        // Leaves the sheet open with its edits, so the user can try again; only a successful save
        // asks to close.
        co_return;
    }
    if (here)
        notices.say(ProductTexts::voiceSaved(), false, false);
    if (still)
        Q_EMIT closeRequested();
}

} // namespace corvane
