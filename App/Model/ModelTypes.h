#pragma once

#include "API/LeadStatus.h"
#include "Review/Approval.h"
#include "Sender/SendPhase.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <array>
#include <optional>

namespace corvane {

// The pages of the settings screen. The raw value is the identity; the title is what the page
// is called.
enum class SettingsTab { account, posting, claude, appearance, advanced };
inline constexpr std::array<SettingsTab, 5> allSettingsTabs{ SettingsTab::account, SettingsTab::posting,
    SettingsTab::claude, SettingsTab::appearance, SettingsTab::advanced };
QString rawValue(SettingsTab tab); // "Account", "Posting", ...
QString title(SettingsTab tab); // "General", "Posting", ...
std::optional<SettingsTab> settingsTabFromRawValue(QStringView raw);

// Kept in the preferences; nothing depends on it.
enum class Brain { claudeCode, corvaneAI };
inline constexpr std::array<Brain, 2> allBrains{ Brain::claudeCode, Brain::corvaneAI };
QString rawValue(Brain brain);
std::optional<Brain> brainFromRawValue(QStringView raw);

// The look of the windows: following the desktop, or always light or dark.
enum class Appearance { system, light, dark };
inline constexpr std::array<Appearance, 3> allAppearances{ Appearance::system, Appearance::light, Appearance::dark };
QString rawValue(Appearance appearance);
std::optional<Appearance> appearanceFromRawValue(QStringView raw);

// The main window's screens.
enum class Screen { review, sent, product, settings };

// The sections of a product's page on the web service, in menu order; the raw value is the last
// part of the page's address.
enum class ProductSection { about, places, voice, morning, reach, sales, found, share };
inline constexpr std::array<ProductSection, 8> allProductSections{ ProductSection::about, ProductSection::places,
    ProductSection::voice, ProductSection::morning, ProductSection::reach, ProductSection::sales, ProductSection::found,
    ProductSection::share };
QString rawValue(ProductSection section);

// One lead's latest phase in a posting run and when it was reported.
struct LeadRunState {
    SendPhase phase;
    QDateTime at;
    bool operator==(const LeadRunState&) const = default;
};

// A send held until the user answers a question; replaying it calls the send with these values.
struct HeldSend {
    std::optional<qint64> max;
    QString by;
    std::optional<QString> product;
    bool operator==(const HeldSend&) const = default;

    // Every approved reply of every product, sent as `by`.
    static HeldSend allBy(const QString& by) { return HeldSend{ std::nullopt, by, std::nullopt }; }
};

// Why Send would post none of the approved replies now, however many are ready: `brief` for a
// menu item or a note ("the disk is full"), `text` the sentence Send answers with.
struct SendRefusal {
    QString brief;
    QString text;
    bool operator==(const SendRefusal&) const = default;
};

// One review step that can be taken back: the lead's status and approval before it.
struct ReviewUndo {
    QString leadID;
    std::optional<QString> status;
    std::optional<Approval> approval;
    QString what; // "Approved", "Skipped" or "Moved back"
    bool operator==(const ReviewUndo&) const = default;
};

// A review decision that takes back an approval the web service still holds, kept until the
// service has heard of it: the status the user chose and, after an edit, the words.
struct OwedDecision {
    QString leadID;
    LeadStatus status = LeadStatus::drafted;
    std::optional<QString> replyDraft;

    // A status that is missing or not one of the service's reads as "drafted": whatever else
    // was owed, the approval is taken back.
    static OwedDecision fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const OwedDecision&) const = default;
};

// The search for new people that is running.
struct FindProgress {
    QString productName;
    QDateTime started;
    bool operator==(const FindProgress&) const = default;
};

// The banner that stops the review screen, with the one button that resolves it.
struct Blocker {
    enum class Kind { confirmEmail, buyCredits, other };
    QString title;
    QString detail;
    QString button;
    Kind kind = Kind::other;
    bool operator==(const Blocker&) const = default;
};

// How a review step asked of the model came out: whether it stands, and the message for the
// one who asked.
struct ApprovalAnswer {
    bool approved = false;
    QString message;
    bool operator==(const ApprovalAnswer&) const = default;
};

} // namespace corvane
