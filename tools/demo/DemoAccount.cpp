// Data table: the demo account's products, people and replies.
#include "DemoAccount.h"

#include "FakeAccount.h"
#include "FakeWebService.h"

#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <array>

namespace corvane::demo {

namespace {

// One person who asks, with the reply drafted for them. The fields are borrowed pointers: the
// tables point at string literals, but found() points at local byte arrays, so a Person made there
// must not outlive them. lead() copies the texts into QStrings, and nothing it returns depends on
// the Person afterwards.
struct Person {
    // Chooses the link's shape in threadURL(), which compares it exactly: "reddit", "x", "hn",
    // "linkedin" or "youtube". Other values get the Instagram form, so a new site needs a branch
    // there first.
    const char* source;
    // On X this is the handle without its "@", because it becomes part of the link; the author
    // field carries the same handle with the "@". Where there is none it must be an empty string
    // and not null, since found() reads its first character.
    const char* community; // subreddit, X handle, or empty
    const char* author;
    const char* title;
    const char* quote;
    const char* draft;
    // Runs from 2 to 5 in these tables. lead() also derives the reply's score, clicks and visitors
    // from it, so changing it changes those numbers for people whose reply was sent.
    int fit;
};

// In each product's list the status cycles through this order, so every state has people. The
// approved ones are on Reddit or X, in communities of their own, so a first practice send posts
// every one of them (practice mode has pages for those two sites only).
constexpr std::array<const char*, 14> statuses{ "new", "drafted", "new", "drafted", "new", "drafted", "approved",
    "approved", "sent", "sent", "replied", "converted", "skipped", "opted_out" };

// The position of a row decides its status, as seed() pairs row i with entry i of `statuses`. Rows
// 6 and 7 (from zero) are the approved ones, here r/startups and r/sales, so moving or inserting a
// person shifts the status of those after it. Leaving a row out still compiles, but fills the end
// of the array with null pointers.
constexpr std::array<Person, 14> crmPeople{ {
    { "reddit", "SaaS", "u/two_founders", "Any CRM that isn't built for a 50-person sales team?",
        "We're two people selling to maybe 30 accounts. Every CRM we try wants pipelines, territories and a setup "
        "call.",
        "We built Tiny CRM for exactly this: a contact list, a next step per account and a reminder. No pipelines to "
        "set up; most teams of two are in within ten minutes.",
        5 },
    { "reddit", "smallbusiness", "u/bakery_ops", "How do you keep track of wholesale customers?",
        "Spreadsheet is getting messy. Who did I call, who owes an order, who wanted samples.",
        "A spreadsheet works until the follow-ups pile up. Tiny CRM keeps one line per customer with the next thing "
        "to do and nudges you on the day. Happy to share how other bakeries set it up.",
        4 },
    { "hn", "", "kvt", "Ask HN: What do you use as a lightweight CRM?",
        "Looking for something between a notes app and Salesforce. Self-serve, cheap, not a platform.",
        "I work on Tiny CRM, which sits right in that gap: contacts, notes and next steps, $9 a month, no sales call. "
        "Would love to hear what would make it a fit for you.",
        4 },
    { "x", "indiefounder", "@indiefounder", "Looking for a CRM that doesn't need a consultant",
        "Every CRM demo I sit through ends with 'and our partner can configure this for you'. No thanks.",
        "Tiny CRM is set up by you in ten minutes: import a CSV, add next steps, done. No partner needed.", 3 },
    { "reddit", "Entrepreneur", "u/consult_solo", "Freelancers: how do you track leads without a big tool?",
        "I lose track of who I pitched and when to follow up.",
        "Tiny CRM was made for solo work like this: each lead has one next step and a date, and the day's list is "
        "waiting for you in the morning.",
        4 },
    { "linkedin", "", "Priya N.", "What's your go-to CRM for a tiny team?",
        "Team of three, B2B services, tired of paying per seat for features we never open.",
        "We make Tiny CRM for teams of two to five: flat price, contacts with next steps, and nothing you have to "
        "turn off first.",
        3 },
    { "reddit", "startups", "u/first_hire", "Moving off spreadsheets: which CRM did you pick first?",
        "We're at 40 customers and the sheet is breaking. Don't want a six-month rollout.",
        "At 40 customers Tiny CRM fits well: import the sheet as it is and keep going. Next steps and reminders are "
        "the only new habit.",
        5 },
    { "reddit", "sales", "u/closer_jo", "Simplest CRM for follow-ups?",
        "All I need is: who, when, what next. Everything else is noise.",
        "That's Tiny CRM in one line: who, when, what next. Free for 14 days if you want to try it on your list.", 5 },
    { "reddit", "SaaS", "u/b2b_maker", "CRM recommendations for a two-person SaaS?",
        "We do founder-led sales and want to stop forgetting follow-ups.",
        "Founder-led sales is what Tiny CRM is for: every account gets one next step, and nothing falls through.", 4 },
    { "hn", "", "mrsnippet", "Show HN: I replaced our CRM with a text file",
        "Honestly the text file works better than the CRM we paid for.",
        "The text file wins because it's simple. Tiny CRM keeps that simplicity and adds the reminder on the right "
        "day.",
        3 },
    { "reddit", "smallbusiness", "u/printshop_k", "Keeping track of repeat customers?",
        "We print for the same 60 shops every quarter and always forget someone.",
        "A quarterly reminder per shop is built into Tiny CRM; set it once and the list shows up when it's due.", 4 },
    { "reddit", "Entrepreneur", "u/agency_of_one", "What CRM do one-person agencies use?",
        "Need pipeline-lite. Not HubSpot.",
        "Tiny CRM is pipeline-lite by design: a handful of stages at most, and a next step on every client.", 4 },
    { "youtube", "", "Studio North", "Best CRM for small teams? (comments)",
        "Which CRM would you pick for a team of 4 that hates admin work?",
        "Tiny CRM keeps admin to one line per customer. Would be glad to hear how your team works today.", 2 },
    { "instagram", "", "@makers.daily", "Tools we use to run the studio",
        "Anyone have a CRM that doesn't feel like homework?",
        "Tiny CRM is meant to feel like a to-do list for your customers, not homework.", 2 },
} };

// Follows the same positions as the table above: rows 6 and 7, in r/programming and r/SaaS, are
// approved. Together with the two approved there they make four different communities, which has
// to stay so when rows are swapped.
constexpr std::array<Person, 14> notePeople{ {
    { "reddit", "webdev", "u/shipfast", "How do you write release notes people actually read?",
        "Our changelog is a wall of commit messages and nobody opens it.",
        "Shipnote turns merged pull requests into short release notes in plain words, and you edit before it goes "
        "out. Teams usually keep one line per change that a customer would notice.",
        5 },
    { "reddit", "SaaS", "u/pm_lena", "Changelog tool recommendations?",
        "Looking for something that can post to our site and email subscribers.",
        "Shipnote posts each release to a hosted changelog page and emails subscribers, drafted from your merged "
        "work. Happy to show an example page.",
        5 },
    { "hn", "", "oss_maint", "Ask HN: How do you keep users informed of changes?",
        "We ship weekly and users still ask 'is X fixed yet?'.",
        "I work on Shipnote: it drafts a weekly note from what you merged and lets users subscribe to the parts they "
        "care about.",
        4 },
    { "x", "devrel_sam", "@devrel_sam", "What's the best way to announce small product updates?",
        "Big launches get posts; small fixes get nothing. How do you share those?",
        "Shipnote collects the small fixes into a weekly note so they get seen without a launch post each.", 3 },
    { "reddit", "startups", "u/ops_tom", "Do customers even read changelogs?",
        "We spend hours on release notes. Worth it?",
        "They read short ones. Shipnote drafts them from your merges so it takes minutes, not hours.", 4 },
    { "reddit", "webdev", "u/frontend_pia", "Generating release notes from PRs?",
        "Any tool that reads PR titles and makes a human changelog?",
        "Shipnote does exactly that and rewrites PR titles into customer language you can edit.", 5 },
    { "reddit", "programming", "u/semver_fan", "Keeping a CHANGELOG.md honest",
        "Our CHANGELOG.md is always out of date.",
        "Shipnote can keep CHANGELOG.md and the public page in step from the same merged work.", 4 },
    { "reddit", "SaaS", "u/indie_shipper", "Release notes for a tiny team",
        "It's just me shipping. Need something that doesn't add work.",
        "Shipnote adds almost none: it reads what you merged and hands you a draft to approve.", 5 },
    { "linkedin", "", "Marco D.", "How do you communicate product changes to customers?",
        "B2B, 200 customers, every release creates support tickets.",
        "Shipnote sends a short note per release to the customers it affects, which tends to cut those tickets.", 3 },
    { "hn", "", "tinyteam", "Ask HN: Tools for shipping updates to users?", "Email? In-app? A page?",
        "Shipnote does all three from one draft. I'd be glad to hear which channel your users prefer.", 3 },
    { "reddit", "startups", "u/cto_ana", "How often do you post updates?", "Weekly, monthly, per release?",
        "We see weekly work best for small teams; Shipnote drafts that weekly note for you.", 3 },
    { "reddit", "webdev", "u/docs_dan", "Changelog page hosting?", "Want a nice public page without building it.",
        "Shipnote hosts the page on your domain and keeps it up to date from your releases.", 4 },
    { "youtube", "", "Indie Dev Diary", "How I ship every week (comments)", "How do you tell users what changed?",
        "Shipnote is made for that: a weekly note drafted from what you shipped.", 2 },
    { "x", "buildinpublic", "@buildinpublic", "Building in public: how do you log progress?",
        "Thinking of a public changelog. Tools?",
        "Shipnote gives you a public changelog that fills itself from your merged work.", 3 },
} };

// Each thread's link has the shape its site gives its own: an item number on Hacker News, a post's
// number on X and LinkedIn, an eleven-character code on YouTube and Instagram. `serial` is the
// lead's own number, so no two leads share a thread.
QString threadURL(const Person& person, const QString& id, int serial)
{
    const QString source = QString::fromLatin1(person.source);
    const QString community = QString::fromUtf8(person.community);
    // Here the lead's id keeps threads apart, not the serial: "crm-01" in SaaS gives the path
    // r/SaaS/comments/crm-01/thread/. Ids must therefore be usable in a link as they are.
    if (source == u"reddit")
        return QStringLiteral("https://www.reddit.com/r/") + community + QStringLiteral("/comments/") + id
            + QStringLiteral("/thread/");
    // The LL suffix makes this a 64-bit sum. Serial 4 gives 1790000000000000004; such numbers are
    // too large for a JSON double to hold exactly, but here they only travel as text.
    if (source == u"x")
        return QStringLiteral("https://x.com/") + community + QStringLiteral("/status/")
            + QString::number(1790000000000000000LL + serial);
    if (source == u"hn")
        return QStringLiteral("https://news.ycombinator.com/item?id=") + QString::number(40000000 + serial);
    // Also summed in 64 bits: the base is below the signed limit of about 9.22 quintillion, which
    // leaves ample room for any int serial.
    if (source == u"linkedin")
        return QStringLiteral("https://www.linkedin.com/feed/update/urn:li:activity:")
            + QString::number(7190000000000000000LL + serial);
    // Six fixed letters and five base-36 digits padded with zeros make the eleven characters.
    // Serial 13 gives "cvDemo0000d" and serial 113 gives "cvDemo00035" (3 * 36 + 5). Serials above
    // 60466175 would need a sixth digit and make the code too long.
    const QString code = QStringLiteral("cvDemo%1").arg(serial, 5, 36, QLatin1Char('0'));
    if (source == u"youtube")
        return QStringLiteral("https://www.youtube.com/watch?v=") + code;
    // The fallback for whatever source is left, reached in these tables by "instagram" only.
    return QStringLiteral("https://www.instagram.com/p/") + code + u'/';
}

// JSON numbers are doubles, which hold present-day millisecond counts exactly, being far below 2
// to the power of 53.
double millis(const QDateTime& at)
{
    return double(at.toMSecsSinceEpoch());
}

// Builds the lead's JSON for seeded and for newly found people alike. The moments in its life are
// worked out from `found`: posted an hour before, approved half an hour after, sent two hours
// after. Fields of a later stage are added only for a status that has reached it, so their
// presence tells the stage.
QJsonObject lead(const Person& person, const QString& id, int serial, const QString& productID, const QString& status,
    const QDateTime& found)
{
    QJsonObject made{ { QStringLiteral("id"), id }, { QStringLiteral("product_id"), productID },
        { QStringLiteral("source"), QString::fromLatin1(person.source) },
        { QStringLiteral("url"), threadURL(person, id, serial) },
        { QStringLiteral("author"), QString::fromUtf8(person.author) },
        { QStringLiteral("title"), QString::fromUtf8(person.title) },
        { QStringLiteral("quote"), QString::fromUtf8(person.quote) }, { QStringLiteral("fit"), person.fit },
        { QStringLiteral("fit_reason"), QStringLiteral("Asks for what the product does, in their own words.") },
        { QStringLiteral("status"), status }, { QStringLiteral("reply_draft"), QString::fromUtf8(person.draft) },
        { QStringLiteral("created_at"), millis(found) },
        { QStringLiteral("posted_at"), millis(found.addSecs(-3600)) } };
    // In `statuses` approval first comes at row 6, found some 90 hours ago, so this time is in the
    // past. On row 0, found ten minutes ago, it would lie twenty minutes ahead.
    if (status == u"approved")
        made.insert(QStringLiteral("approved_at"), millis(found.addSecs(1800)));
    // The three statuses that come after sending. seed() recognises them by the "sent_at" set
    // here, so a further status of this kind has to be added to this test to get a receipt row.
    if (status == u"sent" || status == u"replied" || status == u"converted") {
        const QDateTime sent = found.addSecs(2 * 3600);
        made.insert(QStringLiteral("sent_at"), millis(sent));
        made.insert(QStringLiteral("posted_via"), QStringLiteral("claude"));
        // The reply's link is the thread's link with a fragment, so it still opens the same
        // thread. A fit of 4 gives a score of 7; a reply that was only sent has no answers, while
        // "replied" and "converted" have one.
        made.insert(QStringLiteral("comment"),
            QJsonObject{ { QStringLiteral("url"), threadURL(person, id, serial) + QStringLiteral("#reply") },
                { QStringLiteral("score"), 3 + person.fit },
                { QStringLiteral("replies"), status == u"sent" ? 0 : 1 } });
        // With a fit of 4 there are 8 clicks and 4 visitors, so visitors never outnumber clicks.
        // Only a converted lead has a signup.
        made.insert(QStringLiteral("clicks"), 2 * person.fit);
        made.insert(QStringLiteral("visitors"), person.fit);
        made.insert(QStringLiteral("signups"), status == u"converted" ? 1 : 0);
    }
    return made;
}

// What people a search finds ask about a product: %1 is the product's name, %2 its site. The
// n-th found person takes the n-th of these, under a name and in a thread of their own.
constexpr std::array<Person, 6> askers{ {
    { "reddit", "SideProject", "u/weekend_builder", "Has anyone here tried %1?",
        "I keep seeing %2 mentioned. Is it worth it for a small team, or is there something simpler?",
        "I make %1, so I'm biased, but glad to help: what would you want it to do for you? You can try it at %2 "
        "before deciding.",
        4 },
    { "x", "shipping_solo", "@shipping_solo", "Looking for something like %1",
        "I need what %2 says it does, without a week of setup. Anyone using it?",
        "That's what %1 is for, and most people are set up the same day. Have a look at %2 and tell me what's "
        "missing.",
        4 },
    { "reddit", "startups", "u/ops_minded", "%1, or build it ourselves?",
        "We could build this in-house, but %2 looks like it already does it. Experiences?",
        "Speaking as the maker of %1: building it is fun until you maintain it. Happy to walk you through what "
        "%2 covers today.",
        3 },
    { "hn", "", "curious_dev", "Ask HN: Is anyone using %1?",
        "Found %2 while looking for a tool like it. I'd like to hear from people who tried it.",
        "I work on %1. Ask me anything about it, including where it isn't a fit.", 3 },
    { "reddit", "smallbusiness", "u/corner_shop_ann", "A tool like %1 for a tiny business?",
        "Two of us, no IT person. %2 came up in a search. Is it simple enough?",
        "%1 is made to be run by people without an IT person. Tell me how you work today and I'll say honestly "
        "whether it fits.",
        4 },
    { "x", "bootstrapped_bea", "@bootstrapped_bea", "Thinking about trying %1",
        "Anyone have a good or bad story about %2?",
        "Maker of %1 here: happy to share the stories, good ones and the lessons. What would you use it for?", 3 },
} };

// One of the askers' texts with the product's name for %1 and its site for %2.
QByteArray aboutProduct(const char* text, const QString& name, const QString& site)
{
    // Reads the pattern once from left to right and never looks again at what it put in. A product
    // name that itself contains "%2" therefore stays as it is, which chained replacements would
    // not ensure.
    const QString pattern = QString::fromUtf8(text);
    QString made;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // Past the end this is a null character, so a "%" that closes the text matches neither
        // placeholder and is copied.
        const QChar next = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
        if (pattern.at(i) == u'%' && (next == u'1' || next == u'2')) {
            made += next == u'1' ? name : site;
            // Steps over the digit; the loop's own increment then moves past it. A "%" followed by
            // anything but 1 or 2 is kept.
            ++i;
        } else {
            made += pattern.at(i);
        }
    }
    // The bytes belong to the caller, who must keep them in a variable for as long as a Person
    // points at them.
    return made.toUtf8();
}

// A product to seed and the table of people who ask for it. The table is pointed to, not copied,
// which works because both tables live as long as the program.
struct ProductSeed {
    // Needs a prefix of exactly five characters: seed() cuts off "prod-" and builds the lead ids
    // from the rest, so "prod-notes" leads to "notes-01". Two products with the same rest would
    // share lead ids.
    const char* id;
    const char* name;
    const char* url;
    const char* oneLiner;
    const std::array<Person, 14>* people;
};

// The order sets the block of serial numbers: the first product's people get 1 to 14, the second's
// 101 to 114. Swapping the two would change the links made from those numbers.
const std::array<ProductSeed, 2> products{ {
    { "prod-crm", "Tiny CRM", "https://tinycrm.io", "A CRM for teams of two", &crmPeople },
    { "prod-notes", "Shipnote", "https://shipnote.app", "Release notes drafted from what you merged", &notePeople },
} };

} // namespace

QString DemoAccount::email()
{
    // The .test ending is reserved for testing, so this can't be anyone's real address.
    return QStringLiteral("demo@corvane.test");
}

int DemoAccount::seededLeads()
{
    // Two products with fourteen people each make 28. Taking one table's size for both is right
    // because ProductSeed fixes the array's length by type. The extra leads seed() may add are not
    // counted.
    return int(products.size() * crmPeople.size());
}

// Fills the account with the demo's user, products, leads, receipts and welcome message. Times are
// counted back from `now`, so the same `now` gives the same data again. Products go in before the
// extra leads, which are spread over account.products.
void DemoAccount::seed(test::FakeAccount& account, const QDateTime& now, int extraLeads)
{
    account.me = QJsonObject{ { QStringLiteral("id"), QStringLiteral("user-demo") },
        { QStringLiteral("email"), email() }, { QStringLiteral("name"), QStringLiteral("Sam Demo") },
        { QStringLiteral("plan"), QJsonObject{ { QStringLiteral("status"), QStringLiteral("active") } } } };
    account.credits = QJsonObject{ { QStringLiteral("enabled"), true }, { QStringLiteral("balance"), 120 } };
    account.settings = QJsonObject{ { QStringLiteral("sender_name"), QStringLiteral("Sam") },
        { QStringLiteral("ready"), true }, { QStringLiteral("reddit_username"), QStringLiteral("test_user") } };

    for (size_t p = 0; p < products.size(); ++p) {
        const ProductSeed& product = products.at(p);
        const QString productID = QString::fromLatin1(product.id);
        // Starts from the fake account's own product object and then sets the fields the demo
        // needs; insert() replaces a key that is there already.
        QJsonObject made = test::FakeAccount::product(productID, QString::fromUtf8(product.name));
        made.insert(QStringLiteral("url"), QString::fromLatin1(product.url));
        // The host alone, without scheme or path. found() puts it into the askers' texts as the
        // product's site.
        made.insert(QStringLiteral("domain"), QUrl(QString::fromLatin1(product.url)).host());
        made.insert(QStringLiteral("profile"),
            QJsonObject{ { QStringLiteral("one_liner"), QString::fromUtf8(product.oneLiner) } });
        account.addProduct(made);

        QJsonArray rows;
        for (size_t i = 0; i < product.people->size(); ++i) {
            const Person& person = product.people->at(i);
            // Both arrays have fourteen entries, so each person gets the status at the same
            // position; the remainder only matters for a longer table, which would start over at
            // "new".
            const QString status = QString::fromLatin1(statuses[i % statuses.size()]);
            // Two digits, counted from one: the first person of "prod-crm" becomes "crm-01" and
            // the last "crm-14". The padding keeps the ids in order when sorted as text.
            const QString id = productID.mid(5) + QStringLiteral("-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            // Spread over the last nine days, newest first.
            const int serial = int(p * 100 + i + 1);
            // Steps of fifteen hours, starting ten minutes ago: row 0 was found at `now` minus 10
            // minutes, row 13 at minus 8 days, 3 hours and 10 minutes. The qint64 keeps the
            // product in 64 bits.
            const QJsonObject seeded
                = lead(person, id, serial, productID, status, now.addSecs(-qint64(i) * 15 * 3600 - 600));
            account.addLead(seeded);
            // True for the rows that are sent, replied or converted, so four of the fourteen
            // people per product appear among the receipts.
            if (seeded.contains(QStringLiteral("sent_at"))) {
                // "draft_id" is the lead's own id, which ties the row to its lead. Note that
                // "posted_at" means something else here than in the lead: there it is when the
                // person wrote, here it is when the reply went out, taken from "sent_at".
                rows.append(QJsonObject{ { QStringLiteral("draft_id"), id }, { QStringLiteral("status"), status },
                    { QStringLiteral("posted_url"), seeded.value(QStringLiteral("url")) },
                    { QStringLiteral("posted_at"), seeded.value(QStringLiteral("sent_at")) },
                    { QStringLiteral("visitors"), seeded.value(QStringLiteral("visitors")) },
                    { QStringLiteral("signups"), seeded.value(QStringLiteral("signups")) } });
            }
        }
        account.receipts.insert(productID,
            QJsonObject{ { QStringLiteral("rows"), rows },
                { QStringLiteral("totals"),
                    QJsonObject{ { QStringLiteral("visitors"), 21 }, { QStringLiteral("signups"), 1 } } } });
        account.voices.insert(productID,
            QJsonObject{ { QStringLiteral("voice"), QStringLiteral("i") },
                { QStringLiteral("tone"), QStringLiteral("plain and helpful") },
                { QStringLiteral("dos"),
                    QJsonArray{ QStringLiteral("answer the question first"), QStringLiteral("say who you are") } },
                { QStringLiteral("donts"), QJsonArray{ QStringLiteral("no links in the first line") } } });
    }
    // Extra leads go to the products in turn, each a minute older than the one before. Numbering
    // from 1000 gives ids from "found-1000" and serials from 11000, clear of the seeded ones. The
    // remainder needs at least one product in the account, which the loop above has seen to. With
    // zero or a negative count nothing is added.
    for (int n = 0; n < extraLeads; ++n)
        account.addLead(
            found(account.products.at(n % account.products.size()), 1000 + n, now.addSecs(-qint64(n) * 60)));

    account.messages = { QJsonObject{ { QStringLiteral("id"), QStringLiteral("welcome-1") },
        { QStringLiteral("from_name"), QStringLiteral("Maya, who makes Corvane") },
        { QStringLiteral("body"),
            QStringLiteral(
                "Thanks for trying Corvane. Everything here is practice: replies go to the practice pages on "
                "this computer, never to the real sites. Tell me what you'd want it to do next.") },
        { QStringLiteral("created_at"), millis(now.addDays(-1)) } } };

    serve(account);
}

// Sets only how searches behave and leaves the account's user, products and leads alone, so it can
// be called without seed() on an account filled some other way.
void DemoAccount::serve(test::FakeAccount& account)
{
    account.findDelayMs = 4000;
    account.findCost = 1;
    // Found when the search runs, however long the demo has been going.
    account.makeFound
        = [](const QJsonObject& product, int n) { return found(product, n, QDateTime::currentDateTimeUtc()); };
}

void DemoAccount::serveTutorial(test::FakeWebService& service)
{
    // The ":/" path names a resource built into the program, so no file has to lie beside it. The
    // whole video is read into memory here, as the QFile ends with this function.
    QFile video(QStringLiteral(":/demo/tutorial.mp4"));
    video.open(QIODevice::ReadOnly);
    service.serveFile(QStringLiteral("mac/tutorial/Corvane-Mac-Tutorial.mp4"), video.readAll(), "video/mp4");
    // Three lessons of two seconds each in the six-second video.
    service.handle("GET", QStringLiteral("mac/tutorial/tutorial.json"), [](const test::FakeRequest&) {
        // The adjacent raw strings join into one JSON text. The starts are in seconds and have to
        // stay inside the video's length if either is replaced.
        return test::FakeAnswer::json(R"({"lessons":[{"title":"Find people","start":0},)"
                                      R"({"title":"Review a reply","start":2},)"
                                      R"({"title":"Send what you approved","start":4}]})");
    });
}

// Makes the n-th person a search turns up for `product`. The number picks the text and also
// becomes part of the id, name and link, and the id does not include the product. An account
// therefore needs a different n for each found lead, even across products.
QJsonObject DemoAccount::found(const QJsonObject& product, int n, const QDateTime& now)
{
    const QString productID = product.value(QStringLiteral("id")).toString();
    const QString url = product.value(QStringLiteral("url")).toString();
    QString site = product.value(QStringLiteral("domain")).toString();
    // Falls back from the domain to the address's host, and then to the address as written. An
    // address without a scheme, such as a bare "example.com", has no host for QUrl, so the last
    // step is what keeps the site from being empty.
    if (site.isEmpty())
        site = QUrl(url).host().isEmpty() ? url : QUrl(url).host();
    QString name = product.value(QStringLiteral("name")).toString();
    // A product without a name is called by its site, so it has to come after the site is settled.
    if (name.isEmpty())
        name = site;
    // With six askers, n = 7 takes the second one and n = 1000 the fifth (1000 = 166 * 6 + 4).
    const Person& asker = askers[size_t(n) % askers.size()];
    // Their own name and thread: the text above is shared, the person is not.
    const QByteArray community = asker.community[0] && QByteArrayView(asker.source) == "x"
        ? QByteArray(asker.community) + '_' + QByteArray::number(n)
        : QByteArray(asker.community);
    // For n = 7 the author is "@shipping_solo_7" and the community "shipping_solo_7", so on X the
    // name and the link's handle agree. On Reddit only the author gets the number; the subreddit
    // keeps its name, and the thread differs by its id.
    const QByteArray author = QByteArray(asker.author) + '_' + QByteArray::number(n);
    // These arrays are named variables because `person` below takes pointers into them. Passing
    // aboutProduct()'s result straight into the Person would leave it pointing at freed memory
    // before lead() reads it.
    const QByteArray title = aboutProduct(asker.title, name, site);
    const QByteArray quote = aboutProduct(asker.quote, name, site);
    const QByteArray draft = aboutProduct(asker.draft, name, site);
    const Person person{ asker.source, community.constData(), author.constData(), title.constData(), quote.constData(),
        draft.constData(), asker.fit };
    // Past the seeded people's numbers.
    return lead(person, QStringLiteral("found-%1").arg(n), 10000 + n, productID, QStringLiteral("new"), now);
}

} // namespace corvane::demo
