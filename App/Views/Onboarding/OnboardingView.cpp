/*
 * Lays out the first-run screen once, in the constructor: a fixed-width dark brand panel, then a
 * scrolling page that holds the sign-in step centred. After that the view does little itself. The
 * showcase and the step are child widgets with their own behaviour, reached through the accessors,
 * and Qt's parent ownership deletes them with the view. The one later action is the telemetry
 * event sent on a show event.
 */
#include "Views/Onboarding/OnboardingView.h"

#include "Core/Telemetry.h"
#include "Model/AccountController.h"
#include "Model/AppServices.h"
#include "Platform/ReduceMotion.h"
#include "Views/Onboarding/OnboardingShowcase.h"
#include "Views/Onboarding/OnboardingTexts.h"
#include "Views/Onboarding/SignInStep.h"
#include "Views/Theme/Brand.h"
#include "Views/Theme/Fonts.h"
#include "Views/Theme/LogoMark.h"
#include "Views/Theme/Tone.h"
#include "Views/Widgets/PlainText.h"
#include "Views/Widgets/SymbolView.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

namespace {

QColor whiteAt(qreal alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

// Handed to the labels by address, like the two functions below: they take a colour as a function,
// not as a value.
QColor white()
{
    return Qt::white;
}
QColor white70()
{
    return whiteAt(0.7);
}
QColor showcaseInk()
{
    return OnboardingShowcase::ink();
}

} // namespace

OnboardingView::OnboardingView(AccountState& account, const PreferencesState& preferences, NoticeState& notices,
    const AppServices& services, AccountController& accountController, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_brand = new QWidget(this);
    m_brand->setObjectName(QStringLiteral("brandPanel"));
    // The width is 420 and the margins take 32 on either side, so the texts wrap within 356.
    m_brand->setFixedWidth(brandWidth);
    m_brand->setAutoFillBackground(true);
    tone(m_brand, fixedColor(QColor(0x11, 0x11, 0x11)), QPalette::Window);
    auto* brand = new QVBoxLayout(m_brand);
    brand->setContentsMargins(32, 32, 32, 32);
    brand->setSpacing(20);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    nameRow->addWidget(new LogoMark(30, m_brand));
    nameRow->addWidget(new TextLabel(
        OnboardingTexts::brandName(),
        [] {
            QFont font = corvane::font(TextStyle::title2);
            font.setWeight(QFont::DemiBold);
            return font;
        }(),
        &white, m_brand));
    nameRow->addStretch();
    brand->addLayout(nameRow);
    brand->addSpacing(8);
    // This stretch and the one after the showcase share the spare height, which keeps the promise
    // and the showcase midway between the name and the approval line.
    brand->addStretch();
    auto* promise = new QVBoxLayout;
    promise->setSpacing(10);
    auto* headline = new TextLabel(OnboardingTexts::promise(), systemFont(26, QFont::Bold), &white, m_brand);
    headline->setWordWrap(true);
    auto* line = new TextLabel(OnboardingTexts::promiseLine(), corvane::font(TextStyle::body), &white70, m_brand);
    line->setWordWrap(true);
    promise->addWidget(headline);
    promise->addWidget(line);
    brand->addLayout(promise);
    // The capture binds to the AppServices object itself and not to this view's member, so that
    // object has to outlive the showcase.
    m_showcase = new OnboardingShowcase(
        services.sleeper, [&services = m_services] { return reduceMotion(services); }, m_brand);
    brand->addWidget(m_showcase);
    brand->addSpacing(8);
    brand->addStretch();
    auto* approveRow = new QHBoxLayout;
    approveRow->setSpacing(8);
    approveRow->addWidget(new SymbolView(QStringLiteral("checkmark.seal.fill"), 15, &showcaseInk, m_brand));
    approveRow->addWidget(
        new TextLabel(OnboardingTexts::nothingPosted(), corvane::font(TextStyle::callout), &white70, m_brand), 1);
    brand->addLayout(approveRow);
    row->addWidget(m_brand);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("signInScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page grows with the viewport, but not below its own minimum. In a window that leaves 500
    // of height, the page keeps its 620 and the scroll bar appears.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(true);
    tone(page, Brand::Color::bg, QPalette::Window);
    page->setMinimumHeight(620);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 48, 0, 48);
    pageColumn->addStretch();
    auto* centre = new QHBoxLayout;
    m_step = new SignInStep(account, preferences, notices, services, accountController, page);
    m_step->setFixedWidth(400);
    centre->addStretch();
    centre->addWidget(m_step);
    centre->addStretch();
    pageColumn->addLayout(centre);
    pageColumn->addStretch();
    scroll->setWidget(page);
    row->addWidget(scroll, 1);
}

// Qt sends a show event on every return to the screen, so one view can report the step more than
// once.
void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_services.telemetry->capture(
        QStringLiteral("onboarding_step_viewed"), JSON::Object{ { QStringLiteral("step"), 0 } });
}

} // namespace corvane
