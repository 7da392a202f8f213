#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace corvane {

// Every error the framework throws. `errorDescription()` is the user-facing text; `what()`
// gives the same text in UTF-8 for code that only knows std::exception.
class Error : public std::exception {
public:
    virtual QString errorDescription() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A record or value that could not be read from JSON. `path` names where it went wrong, in the
// form "leads[3].reply_draft"; the description says what was wrong there.
class DecodingError : public Error {
public:
    DecodingError(QString path, QString problem);
    QString errorDescription() const override;
    const QString& path() const { return m_path; }
    const QString& problem() const { return m_problem; }

private:
    QString m_path;
    QString m_problem;
};

// A value that cannot be written as JSON (a number that is not finite).
class EncodingError : public Error {
public:
    explicit EncodingError(QString problem);
    QString errorDescription() const override;

private:
    QString m_problem;
};

} // namespace corvane
