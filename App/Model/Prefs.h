#pragma once

#include "Browser/BrowserChoice.h"
#include "Core/Limits.h"
#include "Core/Site.h"
#include "Driver/DriverMode.h"
#include "Model/ModelTypes.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace corvane {

// The user's settings, kept in "prefs.json" in the support folder. Reading is tolerant: each
// setting that cannot be read takes its default and the rest of the file still counts; every
// change rewrites the whole file.
struct Prefs {
    static constexpr quint16 mcpPortDefault = 47821;
    static constexpr quint16 mcpPortWithProfile = 47822;

    bool onboarded = false;
    DriverMode driverMode = DriverMode::embedded;
    BrowserChoice browser = BrowserChoice::corvaneProfile(QStringLiteral("Corvane"));
    bool testMode = false;
    Limits limits = Limits::defaults();
    QList<Site> enabledSites{ allSites.begin(), allSites.end() };
    bool mcpEnabled = true;
    quint16 mcpPort = mcpPortDefault;
    QMap<QString, QString> signedIn; // site raw value -> account name or status text
    std::optional<QDateTime> signedInCheckedAt;
    bool shareUsage = true;
    bool browserChosen = false;
    QMap<QString, bool> reviewSynced; // server environment raw value -> pushed once
    // Decisions that took back an approval while the web service, not told, still shows the lead
    // approved: its "approved" is not the user's, so it approves nothing until it has heard of the
    // decision, which meanwhile shows here as the user made it.
    QList<OwedDecision> decisionsOwed;
    Appearance appearance = Appearance::dark;
    bool autoPost = false;
    bool autoPostChosen = false;
    bool autoPostOffNote = false;
    Brain brain = Brain::claudeCode;
    bool useClaude = true;
    bool useLocalBrain = false;
    bool openAtLogin = true;

    // Every field at its default; the MCP port follows whether a profile is in force.
    static Prefs defaults(bool hasProfile);
    // Reads a file's value field by field; anything but an object gives the defaults.
    static Prefs decode(const QJsonValue& json, bool hasProfile);
    QJsonValue toJson() const;

    // The caps and spacing posting keeps to now: practice mode paces with its own quick table and
    // leaves the user's limits for real posting. Whatever shows or checks a cap reads this.
    const Limits& limitsInForce() const { return testMode ? Limits::test() : limits; }

    bool operator==(const Prefs&) const = default;
};

} // namespace corvane
