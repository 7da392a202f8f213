#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace corvane {

// One chat turn with a small vision model: a system prompt, a user message, at most one
// screenshot, and the number of numbered page elements the model may pick from. The answer is
// the model's text as it came; the caller reads a move out of it.
class VisionChat {
public:
    virtual ~VisionChat() = default;
    virtual QCoro::Task<QString> ask(QString system, QString user, std::optional<QByteArray> jpeg, int choices) = 0;
};

} // namespace corvane
