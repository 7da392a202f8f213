/*
 * Builds the list of tools the server offers, each with a name, a description and a JSON Schema
 * for its arguments. Small helpers make the schema pieces, two builder functions assemble the core
 * and the action group, and tool() gives each entry its common shape. Each group is built once on
 * first use and then kept unchanged for the life of the process, so references and pointers into
 * it stay valid. Where the groups are joined or searched in order, core tools come before action
 * tools.
 */
#include "Core/Site.h"
#include "Core/SiteLimit.h"
#include "MCP/LocalMCPServer.h"
#include "MCP/MCPTexts.h"

// The tool catalogue: what Claude reads to choose a tool and its arguments. Every text here is
// part of the interface and stays exactly as written; those that speak of the desktop are in
// MCPTexts.

namespace corvane {

namespace {

// The smallest schema, for example {"type":"integer"}. The helpers below start from it and add
// keys.
JSON typed(const char* type)
{
    return JSON::object({ { QStringLiteral("type"), type } });
}

// Takes the schema by value, changes that copy and returns it, so calls can be nested, as in
// withEnum(string(...), ...), without touching a shared schema.
JSON withDescription(JSON schema, const QString& description)
{
    schema.insert(QStringLiteral("description"), description);
    return schema;
}

// Limits a schema to a fixed set of values and keeps its other keys. withEnum(string(), strings({
// "i", "we" })) gives a schema of type "string" with the enum ["i","we"]. The values have to fit
// the type already set, as this is not checked here.
JSON withEnum(JSON schema, JSON::Array values)
{
    schema.insert(QStringLiteral("enum"), JSON(std::move(values)));
    return schema;
}

// The overload without a description suits arguments whose name already says enough, such as
// "lead_id" or "url". The described overloads are for arguments that need a default, a unit or a
// list of choices explained.
JSON string()
{
    return typed("string");
}
JSON string(const QString& description)
{
    return withDescription(typed("string"), description);
}
JSON integer()
{
    return typed("integer");
}
JSON integer(const QString& description)
{
    return withDescription(typed("integer"), description);
}
JSON boolean(const QString& description)
{
    return withDescription(typed("boolean"), description);
}
// Describes an object argument without listing its keys, so the description has to tell the model
// what may go inside. This is a helper for schemas and differs from JSON::object, which builds a
// JSON value.
JSON object(const QString& description)
{
    return withDescription(typed("object"), description);
}
// Each site's most, as the settings tool lowers a larger cap to it.
QString dailyLimitsDescription()
{
    // The limits are read from SiteLimit::hardMax() instead of being typed into the text, so a
    // changed limit shows up in the description without an edit here. Each entry is the site's id,
    // a space and its number, and the entries follow the order of allSites. The finished text is
    // stored with the catalogue, so it is put together once per process.
    QStringList caps;
    for (const Site site : allSites)
        caps.append(id(site) + u' ' + QString::number(SiteLimit::hardMax().value(site, 10)));
    // A raw string is used because the example contains JSON quotes.
    return QStringLiteral(R"(e.g. {"reddit": 5, "x": 10}; capped at )") + caps.join(QStringLiteral(", "));
}
// An array whose items must be strings. The schema sets no minimum length, so an empty list is
// valid.
JSON stringList()
{
    return JSON::object({ { QStringLiteral("type"), "array" }, { QStringLiteral("items"), typed("string") } });
}
JSON stringList(const QString& description)
{
    return withDescription(stringList(), description);
}

// Turns plain literals into a JSON array for withEnum(), keeping their order. A separate helper is
// needed because the enum values are JSON values, while the call sites list bare text.
JSON::Array strings(std::initializer_list<const char*> values)
{
    JSON::Array array;
    for (const char* value : values)
        array.emplace_back(value);
    return array;
}

// Collects names for membership tests. The result is a set, so it has no order and a repeated name
// counts once. Use catalogueNames() where the order matters. An entry without a name is skipped.
QSet<QString> namesOf(const std::vector<JSON>& schemas)
{
    QSet<QString> names;
    for (const JSON& schema : schemas) {
        if (const JSON* name = schema.member(u"name"))
            names.insert(name->string().value_or(QString()));
    }
    return names;
}

// Called once, from coreTools(). The order of the entries here is the order in which clients see
// them, and a name added here is automatically counted as "core" in the analytics.
std::vector<JSON> makeCoreTools()
{
    using S = LocalMCPServer;
    // Each entry gives name, description, arguments and required arguments, in that order. Two
    // empty braces at the end mean a tool without arguments. An argument that is listed but not
    // required is optional: "approve" needs its lead_id, while "proof" also works without one and
    // "send_approved" without a max. The descriptions have to mention such defaults, because the
    // schemas here have no "default" key.
    return {
        S::tool(QStringLiteral("status"), MCPTexts::status(), {}, {}),
        S::tool(QStringLiteral("list_ready"),
            QStringLiteral(
                R"(Drafted replies waiting for the user's review (Review's "To review" list, not approved yet). Read-only.)"),
            {}, {}),
        S::tool(QStringLiteral("list_approved"), MCPTexts::listApproved(), {}, {}),
        S::tool(QStringLiteral("approve"), MCPTexts::approve(),
            { { QStringLiteral("lead_id"), string(QStringLiteral("Lead id from list_ready")) } },
            { QStringLiteral("lead_id") }),
        S::tool(QStringLiteral("send_approved"),
            QStringLiteral("Start posting the user's approved replies from their chosen browser, one at a time, "
                           "spaced out and inside daily limits. Unapproved replies are never sent. Returns right "
                           "away; call status to follow progress."),
            { { QStringLiteral("max"), integer(QStringLiteral("Optional cap on how many to send in this run")) } }, {}),
        S::tool(QStringLiteral("proof"),
            QStringLiteral("The proof screenshot of a posted reply (PNG) and its details. Without lead_id, the "
                           "most recent one."),
            { { QStringLiteral("lead_id"), string() } }, {}),
        S::tool(QStringLiteral("pause"),
            QStringLiteral("Pause everything (or resume with paused=false). Pausing also stops a run in progress."),
            { { QStringLiteral("paused"), boolean(QStringLiteral("Default true")) } }, {}),
    };
}

// Called once, from actionTools(). An entry here only announces a tool to clients. Running it is
// the work of callTool(), so the names must agree with what that accepts.
std::vector<JSON> makeActionTools()
{
    using S = LocalMCPServer;
    // Shortens the many names below. Inside this function it hides the corvane::id() that turns a
    // Site into its text, which is why the loop below calls that one by its full name.
    const auto id = [](const char* name) { return QString::fromLatin1(name); };
    // The choices for open_site_sign_in come from allSites, so a new site appears there by itself.
    // The site names in the descriptions of list_leads, update_settings and open_site_sign_in are
    // typed by hand and have to be edited separately.
    JSON::Array sites;
    for (const Site site : allSites)
        sites.emplace_back(corvane::id(site));

    // Some arguments are limited by the schema and others only by their description. In
    // list_leads, "day" has an enum, while "site" and "status" are free strings whose choices
    // stand in the text, so a client can send others without breaking the schema. The "max" of
    // find_people is an integer with an enum, so 5, 10 and 15 fit but 7 does not. Tools that
    // change only the fields they are given, such as update_settings and update_voice, leave those
    // fields out of the required list.
    return {
        S::tool(id("list_leads"),
            QStringLiteral("All leads with filters, like Review's filters (source, day, To review / Skipped). "
                           "Read-only."),
            { { id("product_id"), string() },
                { id("site"), string(QStringLiteral("reddit, x, linkedin, hn, youtube, web, maps")) },
                { id("status"),
                    string(QStringLiteral("open (default: to review + approved), all, new, drafted, "
                                          "approved, skipped, sent, replied, converted, opted_out")) },
                { id("day"),
                    withEnum(string(QStringLiteral("When Corvane found them. Default all")),
                        strings({ "today", "yesterday", "week", "all" })) },
                { id("min_fit"), integer() }, { id("query"), string() }, { id("limit"), integer() } },
            {}),
        S::tool(id("list_sent"),
            QStringLiteral("What was posted and when, with replies, visits and signups (the Sent screen). "
                           "Read-only."),
            { { id("days"), integer(QStringLiteral("Default 30")) } }, {}),
        S::tool(id("list_products"),
            QStringLiteral("The user's products with counts (people, to review, posted, visits, signups). "
                           "Read-only."),
            {}, {}),
        S::tool(id("skip"),
            QStringLiteral("Skip a drafted reply (status skipped, saved on Corvane). It leaves Review and is "
                           "listed under Show: Skipped."),
            { { id("lead_id"), string() } }, { id("lead_id") }),
        S::tool(id("unapprove"),
            QStringLiteral("Withdraw an approval so the reply won't be sent (back to To review, on Corvane too)."),
            { { id("lead_id"), string() } }, { id("lead_id") }),
        S::tool(id("edit_reply"),
            QStringLiteral("Replace a reply's text (saved to Corvane). Editing clears any approval: the user must "
                           "approve the new text."),
            { { id("lead_id"), string() }, { id("text"), string() } }, { id("lead_id"), id("text") }),
        S::tool(id("rewrite_reply"),
            QStringLiteral("Ask Corvane's AI to draft a fresh reply in the user's voice. No credits; counts "
                           "toward today's AI budget. Clears any approval."),
            { { id("lead_id"), string() } }, { id("lead_id") }),
        S::tool(id("set_status"),
            QStringLiteral("Set a lead's status: posted (the user posted it by hand), replied, converted, "
                           "opted_out, or drafted (back to To review, also un-skips). Approving is only through "
                           "approve."),
            { { id("lead_id"), string() },
                { id("status"),
                    withEnum(string(), strings({ "posted", "replied", "converted", "opted_out", "drafted" })) } },
            { id("lead_id"), id("status") }),
        S::tool(id("open_thread"),
            QStringLiteral("Open the lead's own thread in the user's default browser (only the lead's stored "
                           "link)."),
            { { id("lead_id"), string() } }, { id("lead_id") }),
        S::tool(id("stop_sending"), QStringLiteral("Stop the run in progress after the current step."), {}, {}),
        S::tool(id("list_needs_you"),
            QStringLiteral("Items where sending stopped for a person (captcha, sign-in, warning, page changed), "
                           "with details."),
            {}, {}),
        S::tool(id("dismiss_needs_you"),
            QStringLiteral("Mark a Needs-you item as handled. A \"Check if this one posted\" item is the user's to "
                           "answer on its card in the app (It Posted or Post Again): only they can say whether the "
                           "reply went up, so this leaves it open and answers with an error."),
            { { id("id"), string() } }, { id("id") }),
        S::tool(id("refresh"), QStringLiteral("Reload products, leads, receipts and credits from Corvane."), {}, {}),
        S::tool(id("list_places"),
            QStringLiteral("Where Corvane can look for people for a product (ids and names), its Auto pick, the "
                           "credits one person costs and the balance. Read-only."),
            { { id("product_id"), string() } }, { id("product_id") }),
        S::tool(id("find_people"),
            QStringLiteral("Find new people for a product, each with a reply drafted (the Find new people "
                           "window). Spends credits: at most max x the cost of one person. Takes about a minute."),
            { { id("product_id"), string() },
                { id("places"),
                    stringList(QStringLiteral("Place ids from list_places. Leave out for Auto (recommended)")) },
                { id("max"), withEnum(integer(QStringLiteral("How many people at most. Default 5")), { 5, 10, 15 }) } },
            { id("product_id") }),
        S::tool(id("add_product"),
            QStringLiteral("Add a product from its link (Corvane reads the site), like Add a product in the app. "
                           "Then call find_people for it."),
            { { id("url"), string() } }, { id("url") }),
        S::tool(id("check_sign_ins"),
            QStringLiteral("Check whether the posting browser is signed in to each enabled site (reads the sites' "
                           "home pages only)."),
            {}, {}),
        S::tool(id("get_settings"),
            QStringLiteral("Posting settings: browser and profile, enabled sites, daily limits and spacing, "
                           "account details."),
            {}, {}),
        S::tool(id("update_settings"),
            QStringLiteral("Change posting settings within the safe caps. Can't change the server, test mode or "
                           "the Claude connection."),
            { { id("daily_limits"), object(dailyLimitsDescription()) },
                { id("enabled_sites"),
                    stringList(
                        QStringLiteral(R"(Subset of ["reddit", "x", "linkedin", "instagram", "hn", "youtube"])")) },
                { id("browser"),
                    string(QStringLiteral(
                        R"("corvane_profile" or a Chromium app name like "Google Chrome", "Brave Browser")")) },
                { id("sender_name"), string() }, { id("mailing_address"), string() },
                { id("reddit_username"), string() } },
            {}),
        S::tool(id("onboarding_status"),
            QStringLiteral("Where the user is in setup (signed in, browser, site sign-ins) and the single next "
                           "step. Use it to guide them through setup one step at a time."),
            {}, {}),
        S::tool(id("start_sign_in"), MCPTexts::startSignIn(),
            { { id("method"), withEnum(string(), strings({ "google", "email" })) } }, {}),
        S::tool(id("open_site_sign_in"),
            QStringLiteral("Open a site's sign-in page (Reddit, X, LinkedIn, Instagram, Hacker News, YouTube) in "
                           "the browser Corvane posts from, so the user can sign in once."),
            { { id("site"), withEnum(string(), sites) } }, { id("site") }),
        S::tool(id("finish_onboarding"), QStringLiteral("Mark setup as done and take the app to Review."), {}, {}),
        S::tool(id("post_message"),
            QStringLiteral("Leave the user a short note in the app's Claude panel (and a toast). Use it when you "
                           "finish something or need them."),
            { { id("text"), string() } }, { id("text") }),
        S::tool(id("get_messages"),
            QStringLiteral("Messages the user typed to you in the app's Claude panel since you last checked "
                           "(marks them read)."),
            {}, {}),
        S::tool(id("get_voice"), QStringLiteral("How a product's replies should sound (tone, do's, don'ts, phrases)."),
            { { id("product_id"), string() } }, { id("product_id") }),
        S::tool(id("update_voice"), QStringLiteral("Update a product's voice. Fields left out stay as they are."),
            { { id("product_id"), string() }, { id("tone"), string() }, { id("dos"), stringList() },
                { id("donts"), stringList() }, { id("phrases"), stringList() }, { id("story"), string() },
                { id("voice"), withEnum(string(), strings({ "i", "we" })) } },
            { id("product_id") }),
    };
}

} // namespace

// Puts one tool into the form MCP expects in a tools/list answer. It does not check its input: a
// name in `required` that is missing from `props` would yield a schema demanding an argument it
// never describes, so callers have to keep the two in step.
JSON LocalMCPServer::tool(
    const QString& name, const QString& description, JSON::Object props, const QStringList& required)
{
    // With nothing required this stays an empty array, and the key is still written, so every tool
    // has the same four schema keys.
    JSON::Array requiredNames;
    for (const QString& each : required)
        requiredNames.emplace_back(each);
    // For "approve" the schema has type "object", the single property lead_id, required
    // ["lead_id"] and additionalProperties false. That last key tells clients that arguments not
    // listed here are not accepted, so a new argument has to be added to the tool's entry before a
    // client following the schema will send it.
    return JSON::object({
        { QStringLiteral("name"), name },
        { QStringLiteral("description"), description },
        { QStringLiteral("inputSchema"),
            JSON::object({
                { QStringLiteral("type"), "object" },
                { QStringLiteral("properties"), JSON(std::move(props)) },
                { QStringLiteral("required"), JSON(std::move(requiredNames)) },
                { QStringLiteral("additionalProperties"), false },
            }) },
    });
}

// Function-local statics: made once on first use, and safe if two threads get there together.
const std::vector<JSON>& LocalMCPServer::coreTools()
{
    // The reference returned stays valid until the process ends, and catalogueTool() depends on
    // this when it hands out pointers into the list. The price is that nothing read while
    // building, such as the limits of the sites, is looked at again later.
    static const std::vector<JSON> made = makeCoreTools();
    return made;
}

const std::vector<JSON>& LocalMCPServer::actionTools()
{
    // Built apart from the core list, so asking for one group does not build the other.
    static const std::vector<JSON> made = makeActionTools();
    return made;
}

std::vector<JSON> LocalMCPServer::tools()
{
    // Starts from a copy, so the kept core list is not extended by the insert below. The caller
    // gets a vector of its own and may change it freely. Each call copies the whole catalogue,
    // which is why the searches below walk the two kept lists instead.
    std::vector<JSON> all = coreTools();
    all.insert(all.end(), actionTools().begin(), actionTools().end());
    return all;
}

const QSet<QString>& LocalMCPServer::actionToolNames()
{
    // The set is made from the finished action list on first use and then kept, so it cannot drift
    // from the entries above.
    static const QSet<QString> made = namesOf(actionTools());
    return made;
}

QSet<QString> LocalMCPServer::toolNames()
{
    // Unlike actionToolNames(), this builds both sets and joins them on every call. It suits an
    // occasional check, such as the one for a failed tool call in the analytics, better than a
    // loop.
    return namesOf(coreTools()) + namesOf(actionTools());
}

const JSON* LocalMCPServer::catalogueTool(const QString& name)
{
    // The loop runs over pointers because a list of the vectors themselves would copy both groups.
    // It would also be wrong here, since the address returned below must point into the kept lists
    // and not into a copy that ends with the function.
    for (const std::vector<JSON>* group : { &coreTools(), &actionTools() }) {
        for (const JSON& schema : *group) {
            const JSON* toolName = schema.member(u"name");
            // string() gives an optional, and an empty one is never equal to a name, so an entry
            // whose name is not text is passed over. The comparison is exact in case. Core tools
            // are searched first, so they would win if a name stood in both groups.
            if (toolName && toolName->string() == name)
                return &schema;
        }
    }
    // An unknown name is a normal outcome, since clients can ask for any tool, so callers have to
    // test the pointer before using it.
    return nullptr;
}

JSON::Array LocalMCPServer::catalogueNames()
{
    // Follows the same order as tools(), core group first, so the names reported to the analytics
    // line up with the list the client received. An entry without a name would be left out.
    JSON::Array names;
    for (const std::vector<JSON>* group : { &coreTools(), &actionTools() }) {
        for (const JSON& schema : *group) {
            // Copies the name as the JSON value it already is, with no detour through QString.
            if (const JSON* name = schema.member(u"name"))
                names.push_back(*name);
        }
    }
    return names;
}

} // namespace corvane
