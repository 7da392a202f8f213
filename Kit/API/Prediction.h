/*
 * Declares the forecast as a tree of plain aggregates: a Prediction holds a Removal with its
 * Reasons and a Reaction with its Comments. The fromJson functions fill them by position, so
 * moving a member here means moving its value there. Equality is memberwise and each record has a
 * qHash over the same fields, so a new member belongs in fromJson, toJson and the hash as well.
 */
#pragma once

#include "Core/JSONCoding.h"

#include <QList>
#include <QString>
#include <optional>

namespace corvane {

// The service's forecast of how a drafted reply will fare in its thread. Only the removal risk
// and level are read anywhere (by Lead); everything else is carried and compared as sent.
struct Prediction {
    struct Reason {
        std::optional<QString> rule;
        std::optional<QString> why;

        static Reason fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const Reason&) const = default;
    };

    struct Removal {
        std::optional<double> risk;
        std::optional<QString> level;
        // An absent list and an empty one compare unequal.
        std::optional<QList<Reason>> reasons;

        static Removal fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const Removal&) const = default;
    };

    struct Comment {
        std::optional<QString> persona;
        std::optional<QString> text;
        std::optional<QString> sentiment;

        static Comment fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const Comment&) const = default;
    };

    struct Reaction {
        std::optional<QString> summary;
        std::optional<QString> sentiment;
        std::optional<QList<Comment>> comments;
        std::optional<QString> upvote_band;

        static Reaction fromJson(const QJsonValue& json, const QString& path = {});
        QJsonValue toJson() const;
        bool operator==(const Reaction&) const = default;
    };

    std::optional<QString> label;
    std::optional<Removal> removal;
    std::optional<Reaction> reaction;
    std::optional<QString> model;

    static Prediction fromJson(const QJsonValue& json, const QString& path = {});
    QJsonValue toJson() const;
    bool operator==(const Prediction&) const = default;
};

// The overloads stand in the records' own namespace so that Qt's hash containers and
// record_hash::field find them by argument-dependent lookup.
size_t qHash(const Prediction::Reason& value, size_t seed = 0);
size_t qHash(const Prediction::Removal& value, size_t seed = 0);
size_t qHash(const Prediction::Comment& value, size_t seed = 0);
size_t qHash(const Prediction::Reaction& value, size_t seed = 0);
size_t qHash(const Prediction& value, size_t seed = 0);

} // namespace corvane
