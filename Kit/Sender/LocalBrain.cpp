/*
 * Posts an approved reply by looping over snapshot, guard check, live check, model question and
 * one browser action, until the reply is seen live, something stops the run or the steps run out.
 * menu() numbers the elements the model may pick, parse() reads its answer, and post() maps the
 * number back to an element of the same snapshot. Two flags steer the loop: pasted, set when the
 * reply was seen on the page, and submitted, set by a press after that. submitted decides how a
 * failure is worded, because from then on the reply may be public.
 */
#include "Sender/LocalBrain.h"

#include "Browser/PageGuard.h"
#include "Core/Error.h"
#include "Core/JSON.h"
#include "Sender/Squash.h"

#include <QFile>
#include <QRegularExpression>
#include <array>
#include <cmath>

namespace corvane {

using namespace std::chrono_literals;

// The user message built in post() must keep the words "Reply pasted already: yes" or "no" that
// these rules test, and the action names must match the branches there. An action renamed in one
// place only would match no branch and waste a step.
const QString LocalBrain::systemPrompt = QStringLiteral(
    "You drive a web browser for a person. Goal: post their approved reply under the post on this page.\n"
    "You never type words. To fill a box, answer paste_reply with that box's number; the app pastes the exact "
    "reply.\n"
    "Rules, in order:\n"
    "1. If \"Reply pasted already: no\" and a textbox for replying or commenting is in the list: paste_reply on "
    "that textbox.\n"
    "2. If \"Reply pasted already: no\" and no such textbox: click the button or link that opens it (Reply, "
    "Comment, Add a comment), else scroll.\n"
    "3. If \"Reply pasted already: yes\": click the button that posts it (Reply, Post, Comment). Never \"Send\" in "
    "messages.\n"
    "4. Captcha, sign-in page, locked post: stuck.\n"
    "Answer only JSON like {\"action\":\"paste_reply\",\"element\":3,\"reason\":\"reply box is empty\"}.");

namespace {

const QString textbox = QStringLiteral("textbox");

QString timeOutText()
{
    // Returned only when the steps ran out with no press counted, which is why it can invite
    // another Send.
    return QStringLiteral(
        "The backup brain couldn't finish this one in time. Nothing else was touched; press Send to try again.");
}

// Once a post button was clicked with the reply in place, the reply may be live however the
// run ends: saying "nothing was posted" then could lead to a second post.
QString mayBeLiveText(const QString& what)
{
    return what + QStringLiteral(" It may already be on the thread: look there before you send it again.");
}

QString unseenAfterPressText()
{
    return QStringLiteral("The backup brain pressed the post button but couldn't see the reply go up.");
}

QString failedAfterPressText(const QString& why)
{
    QString text = QStringLiteral("The backup brain pressed the post button, then couldn't use your browser: ") + why;
    // mayBeLiveText() adds a further sentence, so this one must end in a full stop: "Connection
    // lost" gains one, "Connection lost." stays as it is.
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// What the page showed once the post button was pressed.
QString guardAfterPressText(NeedsYou::Kind kind, Site site)
{
    // These sentences give no advice of their own, as the caller passes them through
    // mayBeLiveText(), which adds it.
    switch (kind) {
    case NeedsYou::Kind::captcha:
        return QStringLiteral("A captcha showed up on ") + label(site)
            + QStringLiteral(" right after the backup brain pressed the post button.");
    case NeedsYou::Kind::login:
        return label(site)
            + QStringLiteral(" asked you to sign in right after the backup brain pressed the post "
                             "button.");
    default:
        return label(site) + QStringLiteral(" showed a warning right after the backup brain pressed the post button.");
    }
}

QString guardText(NeedsYou::Kind kind, Site site)
{
    // Chosen only while no press was counted; after one, "nothing was posted" would be unfounded.
    switch (kind) {
    case NeedsYou::Kind::captcha:
        return QStringLiteral("A captcha showed up on ") + label(site)
            + QStringLiteral(", so nothing was posted. Open the post, solve it, then press Send again.");
    case NeedsYou::Kind::login:
        return QStringLiteral("You're not signed in to ") + label(site)
            + QStringLiteral(" in your browser. Sign in, then press Send again.");
    default:
        return label(site) + QStringLiteral(" showed a warning, so posting stopped to protect your account.");
    }
}

QString description(const std::exception& error)
{
    // The app's own errors keep their wording in errorDescription(), so that is preferred; other
    // exceptions offer only what().
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->errorDescription();
    return QString::fromUtf8(error.what());
}

// The post buttons a pasted reply is waiting for: short names that are or start with these words.
bool isPostButton(const PageRef& ref)
{
    static const std::array<QLatin1String, 5> words{ QLatin1String("reply"), QLatin1String("post"),
        QLatin1String("comment"), QLatin1String("post reply"), QLatin1String("send reply") };
    // If the site's only post button is still disabled, nothing qualifies here and menu() falls
    // back to its wider list.
    if (ref.role != QLatin1String("button") || ref.disabled)
        return false;
    QString name = ref.name.value_or(QString()).toLower();
    static const QRegularExpression edges(QStringLiteral("^[ \\t]+|[ \\t]+$"));
    name.remove(edges);
    // "comment as bob" has 14 characters and passes; "comment on this" has 15 and fails.
    if (name.size() > 14)
        return false;
    for (const auto& word : words) {
        // The space after the word keeps "posts" out while "post now" gets in.
        if (name == word || name.startsWith(word + QLatin1Char(' ')))
            return true;
    }
    return false;
}

bool isMenuElement(const PageRef& ref)
{
    if (ref.disabled)
        return false;
    const QString name = ref.name.value_or(QString()).toLower();
    // Comes before the textbox test, so a search or message box is dropped even though it is a
    // textbox.
    if (name.contains(QLatin1String("search")) || name.contains(QLatin1String("message")))
        return false;
    // "Send" counts only together with "post". A "Send reply" button is therefore left out of the
    // wide list, though isPostButton() accepts it once the reply is pasted.
    if (name.contains(QLatin1String("send")) && !name.contains(QLatin1String("post")))
        return false;
    // A textbox passes without any keyword, so an unnamed reply box is still offered.
    if (ref.role == textbox)
        return true;
    if (ref.role != QLatin1String("button") && ref.role != QLatin1String("link"))
        return false;
    static const std::array<QLatin1String, 7> keys{ QLatin1String("reply"), QLatin1String("comment"),
        QLatin1String("post"), QLatin1String("add a"), QLatin1String("join the conversation"), QLatin1String("respond"),
        QLatin1String("write") };
    const bool named
        = std::any_of(keys.begin(), keys.end(), [&](const QLatin1String& key) { return name.contains(key); });
    // Keywords match anywhere in the name, so a link made of a long headline with "post" in it
    // would pass; the limit of 59 characters drops it.
    return named && name.size() < 60;
}

bool textboxHolds(const PageSnapshot& page, const QString& probe)
{
    // Looks at textbox values alone, so post() can tell a reply still waiting in its box from one
    // shown on the page.
    return std::any_of(page.refs.begin(), page.refs.end(),
        [&](const PageRef& ref) { return ref.role == textbox && holdsProbe(ref.value.value_or(QString()), probe); });
}

void appendLine(const QString& path, const QString& line)
{
    QFile file(path);
    // The log is only an aid: if it can't be opened, the line is dropped and the run goes on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((line + QLatin1Char('\n')).toUtf8());
}

} // namespace

QString LocalBrain::squash(const QString& text)
{
    // The qualifier is needed: a bare squash() here would find this function first and call itself
    // without end.
    return corvane::squash(text);
}

QString LocalBrain::movesLogPath(const QString& proofPath)
{
    return proofPath + QStringLiteral(".moves.txt");
}

LocalBrain::Menu LocalBrain::menu(const PageSnapshot& snapshot, bool pasted)
{
    Menu menu;
    QStringList lines;
    // With the reply in place only post buttons are offered, which narrows what the model can
    // pick. If none qualifies, the list stays empty and the wide scan below runs instead.
    if (pasted) {
        for (const PageRef& ref : snapshot.refs) {
            if (menu.refs.size() == 10)
                break;
            if (!isPostButton(ref))
                continue;
            // The number is the list's size before the append, so the first line is [0] and
            // numbers keep matching positions in refs.
            lines.append(QStringLiteral("[%1] button \"%2\"").arg(menu.refs.size()).arg(ref.name.value_or(QString())));
            menu.refs.append(ref);
        }
    }
    if (menu.refs.isEmpty()) {
        for (const PageRef& ref : snapshot.refs) {
            if (menu.refs.size() == 25)
                break;
            if (!isMenuElement(ref))
                continue;
            // The value stands in only when the name is absent; a name that is present is used
            // even if it is empty.
            const QString label = ref.name.value_or(ref.value.value_or(QString())).left(60);
            lines.append(QStringLiteral("[%1] %2 \"%3\"").arg(menu.refs.size()).arg(ref.role, label));
            menu.refs.append(ref);
        }
    }
    menu.list = lines.join(QLatin1Char('\n'));
    return menu;
}

std::optional<LocalBrain::Move> LocalBrain::parse(const QString& answer)
{
    // The model may wrap its JSON in prose, so the slice from the first "{" to the last "}" is
    // read: 'Sure: {"action":"scroll"} ok' yields just the object. Two objects in one answer make
    // a single slice that is not valid JSON.
    const qsizetype open = answer.indexOf(QLatin1Char('{'));
    const qsizetype close = answer.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    JSON json;
    try {
        json = JSON::parse(answer.mid(open, close - open + 1).toUtf8());
    } catch (const Error&) {
        return std::nullopt;
    }
    if (json.kind() != JSON::Kind::Object || json[u"action"].kind() != JSON::Kind::String)
        return std::nullopt;
    Move move;
    move.action = json[u"action"].string()->toLower();
    const JSON& element = json[u"element"];
    if (element.kind() == JSON::Kind::Number) {
        const double number = *element.number();
        // A fraction such as 2.5 leaves element unset. The bound sits just under the largest
        // qint64, about 9.22e18, because casting a double beyond that is undefined.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.2e18)
            move.element = static_cast<qint64>(number);
    } else if (element.kind() == JSON::Kind::String) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = *element.string();
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        // A quoted number such as "3" is accepted too. Overflow clears ok, and the pattern refuses
        // text with leading blanks such as " 3".
        if (ok && digits.match(text).hasMatch())
            move.element = value;
    }
    if (json[u"reason"].kind() == JSON::Kind::String)
        move.reason = *json[u"reason"].string();
    // A move is returned even without an element, as scroll, done and stuck need none.
    return move;
}

// The request is held by value in the coroutine, but browser, chat and sleeper are references and
// must outlive the returned task.
QCoro::Task<ClaudePostResult> LocalBrain::post(
    ClaudePost request, BrowserSession& browser, VisionChat& chat, int maxSteps, Sleeper& sleeper)
{
    const QUrl url(request.threadURL, QUrl::StrictMode);
    // A link such as "forum/post" parses but has no scheme, so it is refused before the browser is
    // touched.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        co_return ClaudePostResult::couldNot(QStringLiteral("The post link isn't valid."));

    const QString probe = replyProbe(request.text);
    const QString logPath = movesLogPath(request.proofPath);
    const QString siteName = label(request.site);
    bool pasted = false;
    // Once true, this never goes back to false, whereas pasted can, if a later paste isn't seen on
    // the page.
    bool submitted = false;
    bool ownText = false;

    try {
        co_await browser.open(url);
        co_await sleeper.sleep(2000ms);
        for (int step = 0; step < maxSteps; ++step) {
            const PageSnapshot page = co_await browser.snapshot();
            // Runs before the live check, so a captcha after the press ends as "may have posted"
            // even if the reply is already visible.
            if (const auto kind = PageGuard::check(page, ownText ? std::optional(request.text) : std::nullopt)) {
                if (submitted)
                    co_return ClaudePostResult::mayHavePosted(
                        mayBeLiveText(guardAfterPressText(*kind, request.site)), kind);
                co_return ClaudePostResult::couldNot(guardText(*kind, request.site));
            }

            // All three parts are needed: a press was counted, no textbox still holds the reply,
            // and the page text does. Without the middle part, text still waiting in its box could
            // be taken for a published reply.
            if (submitted && !textboxHolds(page, probe) && holdsProbe(page.text, probe)) {
                // The inner try keeps a failed screenshot away from the outer catch, which would
                // report a known success as doubtful.
                try {
                    const QByteArray png = co_await browser.screenshot();
                    QFile proof(request.proofPath);
                    if (proof.open(QIODevice::WriteOnly))
                        proof.write(png);
                } catch (const std::exception&) {
                    // The reply is live; only the proof is missing.
                }
                co_return ClaudePostResult::posted();
            }

            const Menu choices = menu(page, pasted);
            std::optional<QByteArray> jpeg;
            // The picture is optional: if the screenshot fails, the model is asked with the menu
            // alone.
            try {
                jpeg = smallJPEG(co_await browser.screenshot());
            } catch (const std::exception&) {
                jpeg.reset();
            }
            const QString user = QStringLiteral("Site: ") + siteName + QStringLiteral(". Reply pasted already: ")
                + (pasted ? QStringLiteral("yes") : QStringLiteral("no")) + QStringLiteral(".\nElements:\n")
                + choices.list;
            const QString answer = co_await chat.ask(systemPrompt, user, jpeg, int(choices.refs.size()));

            const std::optional<Move> move = parse(answer);
            // An unreadable answer costs one step; the loop then looks at the page afresh and asks
            // again.
            if (!move) {
                appendLine(logPath,
                    QStringLiteral("unreadable (%1 choices): %2").arg(choices.refs.size()).arg(answer.left(200)));
                continue;
            }
            // With 10 choices, 0 to 9 are valid. A negative, too large or missing number gives no
            // target, and a click or paste_reply without one does nothing but use up the step.
            const bool valid = move->element && *move->element >= 0 && *move->element < choices.refs.size();
            const PageRef* target = valid ? &choices.refs[*move->element] : nullptr;
            QString element = QStringLiteral("-");
            if (target)
                element = QStringLiteral("%1 %2 '%3'")
                              .arg(*move->element)
                              .arg(target->role, target->name.value_or(QString()));
            else if (move->element)
                element = QStringLiteral("%1?").arg(*move->element);
            appendLine(logPath,
                QStringLiteral("move ") + move->action + QLatin1Char(' ') + element + QStringLiteral(" | pasted=")
                    + (pasted ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" | ")
                    + move->reason);

            QString action = move->action;
            // Before pasting, a click on a textbox is taken as the wish to fill it, which saves a
            // step that would only focus the box.
            if (action == QLatin1String("click") && target && target->role == textbox && !pasted)
                action = QStringLiteral("paste_reply");

            if (action == QLatin1String("paste_reply")) {
                // With the reply already in place, paste_reply on a button is read as pressing it.
                // Before that, the same answer does nothing.
                if (target && pasted && target->role != textbox) {
                    co_await browser.click(*target);
                    submitted = true;
                    co_await sleeper.sleep(1500ms);
                } else if (target && target->role == textbox) {
                    co_await browser.type(*target, request.text);
                    co_await sleeper.sleep(1000ms);
                    const PageSnapshot after = co_await browser.snapshot();
                    // An editor may not expose its content as a textbox value, so the page text
                    // counts too. If neither shows the reply, pasted becomes false and the next
                    // step offers the wide menu, textboxes included.
                    const bool seen = textboxHolds(after, probe) || holdsProbe(after.text, probe);
                    pasted = seen;
                    ownText = seen;
                    co_await sleeper.sleep(1500ms);
                }
            } else if (action == QLatin1String("click")) {
                if (target) {
                    co_await browser.click(*target);
                    // A click before pasting may just open the reply box. After it, a click on any
                    // element counts as a press, since a wrong "nothing was posted" could lead to
                    // a double post.
                    if (pasted)
                        submitted = true;
                    co_await sleeper.sleep(1500ms);
                }
            } else if (action == QLatin1String("scroll")) {
                if (auto* scrolling = dynamic_cast<ScrollingBrowserSession*>(&browser))
                    co_await scrolling->scrollDown();
                co_await sleeper.sleep(1500ms);
            } else if (action == QLatin1String("done")) {
                // The model's word is not enough for success: done only lets the next step's live
                // check decide, and before pasting it changes nothing.
                if (pasted)
                    submitted = true;
                co_await sleeper.sleep(1500ms);
            } else if (action == QLatin1String("stuck")) {
                if (submitted)
                    co_return ClaudePostResult::mayHavePosted(mayBeLiveText(unseenAfterPressText()));
                co_return ClaudePostResult::couldNot(move->reason.isEmpty()
                        ? QStringLiteral("The backup brain got stuck on this page. Nothing was posted.")
                        : QStringLiteral("Nothing was posted: ") + move->reason + QLatin1Char('.'));
            }
        }
    } catch (const std::exception& error) {
        // Errors from snapshots, clicks, typing and chat.ask() end the run here, reported as a
        // plain failure before a press and as doubtful after it.
        if (submitted)
            co_return ClaudePostResult::mayHavePosted(mayBeLiveText(failedAfterPressText(description(error))));
        co_return ClaudePostResult::couldNot(
            QStringLiteral("The backup brain couldn't use your browser: ") + description(error));
    }
    // The live check runs only at the start of a step, so a press in the very last step goes
    // unchecked and ends here as doubtful.
    if (submitted)
        co_return ClaudePostResult::mayHavePosted(mayBeLiveText(unseenAfterPressText()));
    co_return ClaudePostResult::couldNot(timeOutText());
}

} // namespace corvane
