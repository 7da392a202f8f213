#pragma once

#include "API/Lead.h"
#include "API/Voice.h"
#include "Core/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvane {

class ModelCore;
class ReviewQuery;

// A product id that is not one of the account's: it never reaches the web service.
class UnknownProductError : public Error {
public:
    QString errorDescription() const override;
};

// What the voice editor makes of its multi-line lists: each line trimmed of tabs and spaces
// (the no-break space among them), empty lines dropped, order kept.
QStringList voiceLines(const QString& text);
// A loaded list as the editor shows it: one entry per line.
QString joinedVoiceLines(const std::optional<QList<QString>>& list);
// The voice that Save sends: the loaded (and edited) voice with the three lists as typed.
Voice voiceToSave(Voice voice, const QString& dos, const QString& donts, const QString& phrases);

// One reply that went out, as the Sent screen lists it: from the send log, or a lead the web
// service reports as sent.
struct SentRow {
    QString id;
    QDateTime date;
    QString source;
    QString title;
    QString who;
    qint64 visits = 0;
    qint64 signups = 0;
    std::optional<QString> open;
    std::optional<QString> proof;
    bool testPage = false;
    std::optional<QString> product;

    bool operator==(const SentRow&) const = default;
};

// The rows of the Sent screen in list order (log rows oldest first, then the server's sent
// leads): one per lead, the log's record winning over the server's lead, narrowed to the product
// filter, log records only of the current practice setting.
QList<SentRow> sentRows(ModelCore& model, const ReviewQuery& query);
// "<n> posted · <visits> visits · <signups> signup(s)".
QString sentSummary(const QList<SentRow>& rows);

} // namespace corvane
