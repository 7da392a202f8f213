/*
 * Fills the bundle by position, so the initialisers must keep the header's field order. The bundle
 * owns nothing: its references and raw port pointers are good only while the model and its
 * services live.
 */
#include "Views/ScreenParts.h"

#include "Model/AppModel.h"

namespace corvane {

ScreenParts ScreenParts::of(AppModel& model)
{
    const PostingPorts& ports = model.services().posting;
    return { model.account(), model.review(), model.finding(), model.posting(), model.navigation(), model.preferences(),
        model.notices(), model.services(), ports.send.get(), ports.status.get(), model.accountController(),
        model.reviewQuery(), model.reviewSync(), model.reviewNavigation(), model.reviewController(),
        model.findController(), model.founderController(), model.settingsController(), model.startupController() };
}

} // namespace corvane
