#pragma once

#include "Core/Site.h"

#include <QWidget>

namespace corvane {

class SwitchToggle;
class TextLabel;

// The row of a site the application never posts to: the dimmed logo, the site's name with a
// "Not posted" badge, why under it (also as the row's tooltip), and a switch that stays off and
// cannot be used.
class BlockedSiteRow : public QWidget {
    Q_OBJECT
public:
    BlockedSiteRow(Site site, const QString& why, bool last, QWidget* parent = nullptr);

    Site site() const { return m_site; }
    QString why() const { return m_why; }
    bool hasDivider() const { return !m_last; }
    SwitchToggle* toggle() const { return m_switch; }

private:
    Site m_site;
    QString m_why;
    bool m_last;
    SwitchToggle* m_switch;
};

} // namespace corvane
