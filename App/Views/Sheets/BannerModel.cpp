/*
 * Ties banners to the state that decides what they show. The overloads fill the banner once and
 * then run the same function at each change signal. A button press changes no banner directly: it
 * goes to the controller or port, and the banner follows when the state reports the change. The
 * banner is the context of the connections, so they end with it, while the captured state and
 * controllers must outlive it.
 */
#include "Views/Sheets/BannerModel.h"

#include "Model/NoticeState.h"
#include "Model/Ports/SendControl.h"
#include "Model/PostingState.h"
#include "Model/PreferencesState.h"
#include "Model/SettingsController.h"
#include "Views/Widgets/Banners.h"

#include <QPushButton>

namespace corvane {

void follow(StoreBanner* banner, NoticeState& notices, SettingsController& settingsController)
{
    QObject::connect(banner->dismissButton(), &QPushButton::clicked, banner,
        [&settingsController] { settingsController.dismissStoreNotice(); });
    const auto show = [banner, &notices] { banner->setNotice(notices.storeNotice()); };
    show();
    QObject::connect(&notices, &NoticeState::storeNoticeChanged, banner, show);
}

void follow(CommandBanner* banner, PostingState& posting, SettingsController& settingsController)
{
    QObject::connect(banner->closeButton(), &QPushButton::clicked, banner,
        [&settingsController] { settingsController.closeHandCommand(); });
    const auto show = [banner, &posting] {
        const std::optional<HandCommand>& hand = posting.handCommand();
        // No hand command becomes an empty optional, passed on like any other value.
        banner->setCommand(hand ? std::optional(CommandBanner::Command{ hand->text, hand->command }) : std::nullopt);
    };
    show();
    QObject::connect(&posting, &PostingState::handCommandChanged, banner, show);
}

void follow(TestModeBanner* banner, PreferencesState& preferences)
{
    const auto show = [banner, &preferences] { banner->setVisible(preferences.prefs().testMode); };
    show();
    QObject::connect(&preferences, &PreferencesState::prefsChanged, banner, show);
}

void follow(PausedBanner* banner, PostingState& posting, SendControl* send)
{
    // The pointer is captured as it is and tested at each press, so a non-null one must stay valid
    // as long as the banner.
    QObject::connect(banner->resumeButton(), &QPushButton::clicked, banner, [send] {
        if (send)
            send->setPaused(false);
    });
    const auto show = [banner, &posting] { banner->setVisible(posting.paused()); };
    show();
    QObject::connect(&posting, &PostingState::pausedChanged, banner, show);
}

} // namespace corvane
