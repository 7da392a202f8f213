#pragma once

#include "Views/Theme/Theme.h"

namespace corvane {

class DesktopAppearance;

// The look as the application puts it on: following the desktop's colour-scheme preference as it
// is read and as it changes.
class DesktopTheme : public Theme {
public:
    // `desktop` may be null: no desktop preference, so the light look.
    explicit DesktopTheme(DesktopAppearance* desktop, QObject* parent = nullptr);
};

} // namespace corvane
