#pragma once

#include <array>

namespace corvane {

// The screens, panels and sheets that the main window hosts and other parts of the application
// provide.
enum class ScreenPlace {
    onboarding,
    firstProduct,
    review,
    sent,
    product,
    settings,
    settingsSidebar,
    claudePanel,
    tutorialDock,
    findSheet,
    addProductSheet,
    browserQuestionSheet,
    postingTermsSheet,
    founderMessageSheet,
    tutorialSheet,
    keysSheet,
};
inline constexpr int screenPlaceCount = 16;

} // namespace corvane
