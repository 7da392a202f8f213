/*
 * Cuts the incoming bytes into lines, parses each one as JSON and keeps what matters from it.
 * `feed` collects complete lines under the lock and passes them to `handle` after releasing it, so
 * the progress callback runs unlocked and may itself call the getters. `handle` stores a "result"
 * event's text, or walks the blocks of an "assistant" event, storing texts and turning tool calls
 * into progress through `describe`. The getters take the same lock and return copies, so they can
 * be called while lines still come in.
 */
#include "Posting/StreamReader.h"

#include "Posting/SetupTexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace corvane {

namespace {

// Removed before a tool name is compared, so "mcp__cua-driver__click" and "click" are treated
// alike.
const QString toolPrefix = QStringLiteral("mcp__cua-driver__");

// The input as text: keys and strings between double quotes, a key followed by ": ", arrays
// between square brackets with ", " between elements. Only substrings of it are looked for.
QString render(const QJsonValue& value)
{
    // Calls itself for nested values: {"keys":["cmd","v"]} becomes {"keys": ["cmd", "v"]}. Quotes
    // inside strings are not escaped, so the text is not meant to be parsed again.
    switch (value.type()) {
    case QJsonValue::String:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue& item : value.toArray())
            items.append(render(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        QStringList pairs;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            pairs.append(QLatin1Char('"') + it.key() + QStringLiteral("\": ") + render(it.value()));
        return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    default:
        return QStringLiteral("null");
    }
}

// Expects lower-case text, as `describe` passes it. The first match wins: steps that paste and
// then press Return are reported as pasting.
std::optional<QString> keyPress(const QString& input)
{
    const bool cmd = input.contains(QLatin1String("cmd"));
    if (input.contains(QLatin1String("\"v\"")) || input.contains(QLatin1String("cmd+v")))
        return SetupTexts::progressPasting();
    // The quotes make this match a whole string "t", not the letter inside a longer word.
    if (input.contains(QLatin1String("\"t\"")) && cmd)
        return SetupTexts::progressNewTab();
    if (input.contains(QLatin1String("\"w\"")) && cmd)
        return SetupTexts::progressClosingTab();
    if (input.contains(QLatin1String("return")) || input.contains(QLatin1String("enter")))
        return SetupTexts::progressLoading();
    return std::nullopt;
}

} // namespace

StreamReader::StreamReader(Site site, Progress onProgress)
    : m_site(site)
    , m_onProgress(std::move(onProgress))
{
}

void StreamReader::feed(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    QList<QByteArray> lines;
    {
        const std::lock_guard guard(m_lock);
        // Lines are cut from the bytes before decoding, so a UTF-8 character split between two
        // chunks is whole again when read. After "ab\ncd" the line "ab" is taken and "cd" stays
        // here.
        m_buffer += data;
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            lines.append(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
    }
    // `handle` takes the same non-recursive lock, so calling it inside the block above would
    // deadlock.
    for (const QByteArray& line : lines)
        handle(line);
}

void StreamReader::handle(const QByteArray& line)
{
    {
        // Recorded before parsing, so lines that are not JSON reach the log as well.
        const std::lock_guard guard(m_lock);
        m_raw += QString::fromUtf8(line) + QLatin1Char('\n');
    }
    const QJsonDocument document = QJsonDocument::fromJson(line);
    // A line that fails to parse gives a null document and ends here.
    if (!document.isObject())
        return;
    const QJsonObject event = document.object();
    const QJsonValue type = event.value(QLatin1String("type"));
    if (type == QJsonValue(QStringLiteral("result"))) {
        const QJsonValue result = event.value(QLatin1String("result"));
        // A result that is not a string leaves an earlier one in place.
        if (result.isString()) {
            const std::lock_guard guard(m_lock);
            m_result = result.toString();
        }
        return;
    }
    if (type != QJsonValue(QStringLiteral("assistant")))
        return;
    const QJsonValue message = event.value(QLatin1String("message"));
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    if (!message.isObject() || !content.isArray())
        return;
    const QJsonArray blocks = content.toArray();
    // Checked for the whole message first: one block that is not an object drops the message
    // before anything from it is stored.
    for (const QJsonValue& value : blocks) {
        if (!value.isObject())
            return;
    }
    for (const QJsonValue& value : blocks) {
        const QJsonObject block = value.toObject();
        const QJsonValue kind = block.value(QLatin1String("type"));
        if (kind == QJsonValue(QStringLiteral("text")) && block.value(QLatin1String("text")).isString()) {
            const std::lock_guard guard(m_lock);
            m_texts.append(block.value(QLatin1String("text")).toString());
        } else if (kind == QJsonValue(QStringLiteral("tool_use")) && block.value(QLatin1String("name")).isString()) {
            {
                // Set for every named tool call, including those that `describe` has no text for.
                const std::lock_guard guard(m_lock);
                m_acted = true;
            }
            const std::optional<QString> text = describe(
                block.value(QLatin1String("name")).toString(), block.value(QLatin1String("input")).toObject(), m_site);
            // Three clicks in a row are reported once, but click, scroll, click gives three
            // reports. A call without a text leaves `m_last` alone.
            if (text && *text != m_last) {
                m_last = *text;
                if (m_onProgress)
                    m_onProgress(*text);
            }
        }
    }
}

std::optional<QString> StreamReader::describe(const QString& tool, const QJsonObject& input, Site site)
{
    const QString name = QString(tool).remove(toolPrefix);
    // Lower case lets "Return" or "CMD" match the words looked for below.
    const QString text = render(input).toLower();
    const auto is = [&name](std::initializer_list<const char*> names) {
        for (const char* candidate : names) {
            if (name == QLatin1String(candidate))
                return true;
        }
        return false;
    };
    if (is({ "list_windows", "launch_app", "bring_to_front" }))
        return SetupTexts::progressFindingWindow();
    if (is({ "browser_navigate" }))
        return SetupTexts::progressOpeningThread(label(site));
    if (is({ "clipboard_write" }))
        return SetupTexts::progressGettingReady();
    if (is({ "scroll" }))
        return SetupTexts::progressScrolling();
    // Typed text with "http" in it is taken as an address being entered.
    if (is({ "type_text" }))
        return text.contains(QLatin1String("http")) ? SetupTexts::progressOpeningThread(label(site))
                                                    : SetupTexts::progressTyping();
    if (is({ "get_window_state", "get_browser_state", "zoom" }))
        return text.contains(QLatin1String("screenshot_out_file")) ? SetupTexts::progressSavingProof()
                                                                   : SetupTexts::progressLooking();
    if (is({ "hotkey", "press_key", "run_steps" }))
        return keyPress(text);
    if (is({ "click", "browser_click", "double_click" }))
        return SetupTexts::progressClicking();
    return std::nullopt;
}

std::optional<QString> StreamReader::result() const
{
    const std::lock_guard guard(m_lock);
    return m_result;
}

QStringList StreamReader::texts() const
{
    const std::lock_guard guard(m_lock);
    return m_texts;
}

QString StreamReader::raw() const
{
    const std::lock_guard guard(m_lock);
    return m_raw;
}

QString StreamReader::answer() const
{
    const std::lock_guard guard(m_lock);
    // A result that is present but empty still wins over the texts.
    return m_result.value_or(m_texts.join(QLatin1Char('\n')));
}

bool StreamReader::acted() const
{
    const std::lock_guard guard(m_lock);
    return m_acted;
}

} // namespace corvane
