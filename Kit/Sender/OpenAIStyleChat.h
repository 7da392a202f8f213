#pragma once

#include "Core/Error.h"
#include "Sender/VisionChat.h"

#include <QUrl>

namespace corvane {

// The request could not be sent or got no answer in time.
class ChatTransportError : public Error {
public:
    explicit ChatTransportError(QString message)
        : m_message(std::move(message))
    {
    }
    QString errorDescription() const override { return m_message; }

private:
    QString m_message;
};

// Speaks the chat-completions protocol of the local model runner. Each call is independent; the
// answer is held to a tiny JSON shape by a schema so one move can be read from it.
class OpenAIStyleChat : public VisionChat {
public:
    OpenAIStyleChat(QUrl base, QString model, std::optional<QString> apiKey = std::nullopt);

    QUrl base;
    QString model;
    std::optional<QString> apiKey; // nullopt sends no Authorization header

    // Throws ChatTransportError, or BrowserError::refused when the runner answers but not with a
    // usable reply.
    QCoro::Task<QString> ask(QString system, QString user, std::optional<QByteArray> jpeg, int choices) override;

    // The request body of one turn (exposed for the tests of the wire format).
    static QByteArray body(const QString& model, const QString& system, const QString& user,
        const std::optional<QByteArray>& jpeg, int choices);
};

} // namespace corvane
