#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace corvane::test {
class FakeAccount;
class FakeWebService;
} // namespace corvane::test

namespace corvane::demo {

// The demo's account on the local web service: two products, a few dozen people in every state
// (to review with drafts, approved, posted, answered, signed up, skipped, opted out), what the
// posted replies brought in, credits, each product's voice and a message from the founder.
// Searches find new people after a short wait and spend credits, as the real service does.
struct DemoAccount {
    static QString email();

    // Fills `account` as of `now` and makes it search as the service does (serve()). `extraLeads`
    // more people waiting for review are spread over the two products (the benchmark asks for
    // thousands).
    static void seed(test::FakeAccount& account, const QDateTime& now, int extraLeads = 0);
    // Makes searches on `account` take a while, spend credits and find new people, as the real
    // service does: seed() does it, and a demo that restores a kept account does it again.
    static void serve(test::FakeAccount& account);

    // The n-th person a search finds for `product` (its record), found at `now`: someone asking
    // about that product, by its name and site.
    static QJsonObject found(const QJsonObject& product, int n, const QDateTime& now);
    // How many people the seed puts in, before any extra.
    static int seededLeads();
    // The tutorial's feed and its short video, from the same service, so the tutorial plays in
    // the demo without leaving this computer.
    static void serveTutorial(test::FakeWebService& service);
};

} // namespace corvane::demo
