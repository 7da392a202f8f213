#pragma once

namespace corvane {

class CommandBanner;
class NoticeState;
class PausedBanner;
class PostingState;
class PreferencesState;
class SendControl;
class SettingsController;
class StoreBanner;
class TestModeBanner;

// The banners show what the model holds, now and at each change, and their buttons act on it.
void follow(StoreBanner* banner, NoticeState& notices, SettingsController& settingsController);
void follow(CommandBanner* banner, PostingState& posting, SettingsController& settingsController);
void follow(TestModeBanner* banner, PreferencesState& preferences);
// `send` null: the model has no posting, and Resume does nothing.
void follow(PausedBanner* banner, PostingState& posting, SendControl* send);

} // namespace corvane
