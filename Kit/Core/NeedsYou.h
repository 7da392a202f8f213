#pragma once

#include "Core/JSONCoding.h"
#include "Core/Site.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvane {

// A problem the system cannot solve by itself and the user must look at ("needs-you.json").
struct NeedsYou {
    enum class Kind {
        captcha,
        login,
        warning,
        recipeBroken,
        tooLong,
        notAllowed,
        driver,
        unknown,
        interrupted,
        claude,
        claudeSetup,
        macAccess,
    };

    QString id;
    Kind kind = Kind::unknown;
    std::optional<QString> leadID; // absent for items about the whole run or the computer
    std::optional<Site> site;
    std::optional<QString> url;
    QString detail;
    std::optional<QString> screenshotPath;
    QDateTime at;
    bool resolved = false;
    // On an `interrupted` item that holds a reply the post button may have put up: what the page
    // showed right after the press (a captcha, a sign-in page, a warning) or the browser's failure
    // then (`driver`). It stops a run as an item of that kind does; the hold is what keeps the reply
    // from going again. Files of earlier versions have none, and those versions read the hold alone.
    std::optional<Kind> seen;

    NeedsYou() = default;
    // An open item with a fresh id, made at `at` (the caller's clock's now).
    NeedsYou(Kind kind, std::optional<QString> leadID, std::optional<Site> site, std::optional<QString> url,
        QString detail, QDateTime at, std::optional<QString> screenshotPath = std::nullopt);

    // Claude itself is why a brain could not run: it is not installed (`missing`), or its sign-in
    // ran out (`signIn`). The item is then about this computer's setup, not about a site.
    enum class ClaudeTrouble { missing, signIn };
    // The open item about it, with no lead, site or link: `claudeSetup` or `claude`.
    static NeedsYou aboutClaude(ClaudeTrouble trouble, QString detail, QDateTime at);

    static const QString claudeMissingDetail;
    static const QString claudeSignInDetail;

    // A reason written as text names a Claude trouble by one of these markers at its start. Only
    // texts from elsewhere are read for them (items stored by earlier versions, a brain's words);
    // the posting engine is told the trouble by its type.
    static const QString claudeSignInMarker;
    static const QString claudeMissingMarker;
    static bool isClaudeMissing(const QString& text);
    static bool isClaudeSignIn(const QString& text);

    // What the item reports as the cause of a stop: what was seen after the press on a hold, else
    // its own kind.
    Kind cause() const { return seen.value_or(kind); }

    // What the user should do about this item: its kind's advice, except for a hold that came from
    // what showed right after the post button was pressed, where nothing closed or slept.
    QString whatToDo() const;

    // The help text handed to Claude about this item.
    QString claudeBrief(const QString& appName) const;

    static NeedsYou fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const NeedsYou&) const = default;
};

QString rawValue(NeedsYou::Kind kind);
std::optional<NeedsYou::Kind> needsYouKindFromRawValue(QStringView raw);
QString headline(NeedsYou::Kind kind);
QString advice(NeedsYou::Kind kind);
// The cause stops the whole posting run, not just one lead.
bool blocksSending(NeedsYou::Kind kind);
// The item concerns the computer's setup rather than a post.
bool isSetup(NeedsYou::Kind kind);

size_t qHash(const NeedsYou& item, size_t seed = 0);

template <> struct JsonCoding<NeedsYou::Kind> {
    static NeedsYou::Kind decode(const QJsonValue& json, const QString& path);
    static QJsonValue encode(NeedsYou::Kind kind) { return rawValue(kind); }
};

} // namespace corvane
