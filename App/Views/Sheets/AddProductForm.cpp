/*
 * Takes a product link and, once work runs, shows in its place how far that work has come. Edits
 * in the field and change signals from the two state objects go to one ReloadOnChange object,
 * whose callback is refresh(); this derives labels, visibility and stage marks afresh from the
 * state, so the widgets keep no progress of their own. go() hands the link to the controller and
 * returns without waiting for the outcome. While work runs, a one-second timer also calls
 * refresh(), because the later stages depend on elapsed time, which sends no signal.
 */
#include "Views/Sheets/AddProductForm.h"

#include "Model/AppServices.h"
#include "Model/FindController.h"
#include "Model/FindState.h"
#include "Model/ReloadOnChange.h"
#include "Model/ReviewState.h"
#include "Views/Sheets/SheetTexts.h"
#include "Views/Theme/ContinuousRect.h"
#include "Views/Theme/Fonts.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/Spinner.h"
#include "Views/Widgets/SymbolView.h"

#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace corvane {

namespace {

// Shared by the button and the link field, so that the two stand level in their row.
constexpr int fieldHeight = 46;
constexpr qreal corner = 10;

// Blanks and tabs only: a line break counts as content here, for the model to refuse.
QString trimBlanks(const QString& text)
{
    // Spaces and tabs go from both ends, so " a b\n " becomes "a b\n": the line break stops the
    // second loop. QString::trimmed() would take the break away too.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    // Bounded by start, not by 0: for text of blanks alone both meet at the end and the result is
    // empty.
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// ---- FillButton ----

FillButton::FillButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    setFont(systemFont(15, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
}

QColor FillButton::textColor() const
{
    return isEnabled() ? Brand::primaryFg() : Brand::faint();
}

QColor FillButton::fillColor() const
{
    return isEnabled() ? Brand::primaryBg() : Brand::surface2();
}

QSize FillButton::sizeHint() const
{
    // The 44 pixels leave 22 on either side of the centred text, so a title 100 wide asks for 144
    // by 46.
    return { QFontMetrics(font()).horizontalAdvance(text()) + 44, fieldHeight };
}

void FillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the fill and the text are drawn, so that both fade together while the button is
    // pressed.
    painter.setOpacity(isDown() ? 0.85 : 1);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), corner), fillColor());
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- LinkField ----

LinkField::LinkField(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit)
{
    // The edit draws neither frame nor background, which lets the outline painted by this widget
    // show through around the text.
    m_edit->setFrame(false);
    m_edit->setFont(systemFont(16));
    m_edit->setPlaceholderText(SheetTexts::linkPlaceholder());
    // Without this, macOS would draw its own focus ring inside the painted border.
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clear = m_edit->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(clear);
    // The focus goes to the inner edit, while the border belongs to this widget, which would
    // otherwise not learn when to repaint.
    m_edit->installEventFilter(this);
    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 14, 0);
    // The edit was created without a parent; the layout gives it this widget as parent and so as
    // owner.
    layout->addWidget(m_edit);
}

bool LinkField::focused() const
{
    return m_edit->hasFocus();
}

bool LinkField::eventFilter(QObject* watched, QEvent* event)
{
    // update() queues the painting, so paintEvent() asks focused() once the change is complete.
    // The event itself is passed on, not swallowed.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void LinkField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.fillPath(continuousRoundedRect(area, corner), Brand::surface());
    const qreal width = focused() ? 2 : 1;
    // A pen is centred on its path, so the path moves inwards by half the width to keep the stroke
    // within the widget. With focus the width is 2, the inset 1 and the radius 9; without it they
    // are 1, 0.5 and 9.5.
    const qreal half = width / 2;
    painter.setPen(QPen(focused() ? Brand::controlTint() : Brand::borderLoud(), width));
    painter.drawPath(continuousRoundedRect(area.adjusted(half, half, -half, -half), corner - half));
}

// ---- AddProductForm ----

AddProductForm::AddProductForm(FindState& finding, ReviewState& review, const AppServices& services,
    FindController& findController, QWidget* parent)
    : QWidget(parent)
    , m_finding(finding)
    , m_review(review)
    , m_services(services)
    , m_findController(findController)
    , m_title(new TextLabel(QString(), systemFont(28, QFont::Bold)))
    , m_subtitle(new TextLabel(QString(), corvane::font(TextStyle::title3), Tints::secondary))
    , m_entry(new QWidget)
    , m_field(new LinkField)
    , m_button(new FillButton(SheetTexts::findPeople()))
    , m_credits(new TextLabel(QString(), systemFont(13.5), Brand::muted))
    , m_stages(new QWidget)
    , m_errorRow(new QWidget)
    , m_error(new TextLabel(QString(), systemFont(13.5), Brand::bad))
{
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_credits->setWordWrap(true);
    m_error->setWordWrap(true);
    m_button->setObjectName(QStringLiteral("findPeople"));

    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(10);
    linkRow->addWidget(m_field, 1);
    linkRow->addWidget(m_button);
    // The link row and the credits note share one container and the stage rows another, so
    // refresh() can swap the two blocks as wholes.
    auto* entry = new QVBoxLayout(m_entry);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(16);
    entry->addLayout(linkRow);
    entry->addWidget(m_credits);

    auto* stages = new QVBoxLayout(m_stages);
    stages->setContentsMargins(0, 0, 0, 0);
    stages->setSpacing(10);
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* marks = new QStackedWidget;
        marks->setFixedSize(16, 16);
        // The page order matters: refresh() picks the marks by index, 0 for running, 1 for done
        // and 2 for still to come.
        marks->addWidget(new Spinner(14));
        marks->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), 15, Brand::accent));
        marks->addWidget(new SymbolView(QStringLiteral("circle"), 15, Brand::faint));
        auto* text = new TextLabel(SheetTexts::addStage(i), systemFont(15), Brand::text);
        row->addWidget(marks);
        row->addWidget(text, 1);
        stages->addLayout(row);
        m_stageMarks.append(marks);
        m_stageTexts.append(text);
    }

    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorLayout->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.circle.fill"), 13.5, Brand::bad), 0, Qt::AlignTop);
    errorLayout->addWidget(m_error, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addWidget(m_entry);
    layout->addWidget(m_stages);
    layout->addWidget(m_errorRow);

    auto* changes = new ReloadOnChange([this] { refresh(); }, this);
    connect(m_field->edit(), &QLineEdit::textChanged, changes, &ReloadOnChange::schedule);
    // Return does not pass through the button, so its disabled state is no bar here; go() makes
    // its own checks.
    connect(m_field->edit(), &QLineEdit::returnPressed, this, &AddProductForm::go);
    connect(m_button, &QAbstractButton::clicked, this, &AddProductForm::go);
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &AddProductForm::tick);
    for (auto signal :
        { &FindState::addingProductChanged, &FindState::findProgressChanged, &FindState::addProductErrorChanged })
        connect(&finding, signal, changes, &ReloadOnChange::schedule);
    connect(&review, &ReviewState::deskChanged, changes, &ReloadOnChange::schedule);
    // Called directly, not scheduled, so that the labels, which start out empty, are filled when
    // the constructor returns.
    refresh();
}

void AddProductForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_field->edit()->setFocus();
}

bool AddProductForm::running() const
{
    // One of the two is enough: an address without progress is the adding step, and progress
    // without an address is a search running by itself.
    return m_finding.addingProduct().has_value() || m_finding.findProgress().has_value();
}

QString AddProductForm::link() const
{
    return m_field->edit()->text();
}

void AddProductForm::setLink(const QString& link)
{
    m_field->edit()->setText(link);
}

void AddProductForm::go()
{
    // Blanks are trimmed for this test alone; the controller receives the link as typed.
    if (trimBlanks(link()).isEmpty() || running())
        return;
    // Every outcome reaches the form through the model's state; the answer itself is not needed.
    [](FindController& findController, QString link) -> QCoro::Task<void> {
        // The lambda captures nothing: its closure is gone once the call expression ends, while
        // parameters live on in the coroutine's frame. The link is held there by value; the
        // controller is a reference and must outlive the call.
        co_await findController.addProductAndFind(link);
    }(m_findController, link());
}

int AddProductForm::stage() const
{
    const FindState& finding = m_finding;
    // Progress wins when both are set: stage 0 ends as soon as the search reports itself, even if
    // the address is still there.
    if (finding.addingProduct() && !finding.findProgress())
        return 0;
    const QDateTime start = finding.findProgress() ? finding.findProgress()->started : m_services.clock->now();
    // A clock set back after the start would give a negative time, which counts as 0.
    const qint64 seconds = std::max<qint64>(0, start.msecsTo(m_services.clock->now()) / 1000);
    // 0 to 24 seconds give stage 1 and 25 give 2. After 60 seconds the sum is 60 / 25 + 1 = 3,
    // held at 2, so the last row keeps its spinner until the work ends.
    return int(std::min<qint64>(seconds / secondsPerStage + 1, 2));
}

QString AddProductForm::shownName(const QString& address)
{
    QString name = address;
    name.remove(QStringLiteral("https://"));
    name.remove(QStringLiteral("http://"));
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && name.at(start) == u'/')
        ++start;
    while (end > start && name.at(end - 1) == u'/')
        --end;
    return name.mid(start, end - start);
}

qint64 AddProductForm::creditsFor(const std::optional<double>& leadPrice)
{
    // A missing, infinite or NaN price, or one of 1e15 or more in size, is replaced by 2, which
    // makes 10 credits. The bound keeps the conversion to qint64 and the product by 5 in range.
    // Fractions are dropped before multiplying: 3.9 gives 15, not 19.
    const double price = leadPrice && std::isfinite(*leadPrice) && std::abs(*leadPrice) < 1e15 ? *leadPrice : 2;
    return 5 * qint64(std::trunc(price));
}

void AddProductForm::tick()
{
    refresh();
}

void AddProductForm::refresh()
{
    const bool busy = running();
    const QString name = shownName(m_finding.addingProduct().value_or(link()));
    m_title->setText(busy ? SheetTexts::findingFor(name) : SheetTexts::pasteLink());
    m_subtitle->setText(busy ? SheetTexts::addRunning() : SheetTexts::addIntro());
    m_entry->setHidden(busy);
    m_stages->setHidden(!busy);
    m_button->setEnabled(!trimBlanks(link()).isEmpty());

    // Stays empty if the desk, its costs or the "lead" entry is missing, and creditsFor() then
    // uses its default.
    std::optional<double> leadPrice;
    if (const std::optional<Desk>& desk = m_review.desk();
        desk && desk->costs && desk->costs->contains(QStringLiteral("lead")))
        leadPrice = desk->costs->value(QStringLiteral("lead"));
    m_credits->setText(SheetTexts::addCredits(creditsFor(leadPrice)));

    const int current = stage();
    for (int i = 0; i < m_stageMarks.size(); ++i) {
        auto* marks = static_cast<QStackedWidget*>(m_stageMarks[i]);
        // With current at 1 the rows show checkmark, spinner and circle.
        marks->setCurrentIndex(i == current ? 0 : (i < current ? 1 : 2));
        m_stageTexts[i]->setTint(i <= current ? Brand::text : Brand::faint);
    }
    // start() on a running timer begins its interval anew, so the next tick comes a second after
    // the latest refresh.
    if (busy)
        m_ticker.start();
    else
        m_ticker.stop();

    const std::optional<QString>& error = m_finding.addProductError();
    m_error->setText(error.value_or(QString()));
    m_errorRow->setVisible(error.has_value());
}

QString AddProductForm::title() const
{
    return m_title->text();
}

QString AddProductForm::subtitle() const
{
    return m_subtitle->text();
}

QString AddProductForm::creditsNote() const
{
    return m_credits->text();
}

QString AddProductForm::errorText() const
{
    // isHidden() tells whether the row itself was hidden. isVisible() would also be false while
    // the form is not on screen.
    return m_errorRow->isHidden() ? QString() : m_error->text();
}

bool AddProductForm::showsStages() const
{
    return !m_stages->isHidden();
}

QStringList AddProductForm::stageMarks() const
{
    QStringList marks;
    for (QWidget* mark : m_stageMarks) {
        QWidget* shown = static_cast<QStackedWidget*>(mark)->currentWidget();
        // The cast gives null for the spinner page, which becomes the empty string.
        const auto* symbol = qobject_cast<SymbolView*>(shown);
        marks.append(symbol ? symbol->symbol() : QString());
    }
    return marks;
}

} // namespace corvane
