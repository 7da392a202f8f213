// The reader of the agent's stream: lines cut from chunks, the answer it keeps, and the progress
// texts its tool calls give.
#include "Posting/StreamReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <thread>

using namespace corvane;

namespace {

// Builds one complete assistant event holding a single tool_use block, closed by the line feed
// that makes the reader handle it. `input` goes in as raw JSON and `name` without escaping, so a
// caller passes valid JSON and a name free of quotes and backslashes.
QByteArray toolCall(const QString& name, const QByteArray& input)
{
    return "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"name\":\"" + name.toUtf8()
        + "\",\"input\":" + input + "}]}}\n";
}

// Text that doesn't parse gives an empty object, not a failure, so a typo in a row's input shows
// up only as an unexpected description.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Each stream test builds its own StreamReader, so no log, answer or remembered progress passes
// from one to the next. describe() needs no reader, as the function it checks is static.
class TestStreamReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One event is split over two chunks and the last one is left open, which shows that handling
    // hangs on the line feed and not on where a chunk ends.
    void linesAreCutWhereTheirLineFeedArrives()
    {
        QStringList progress;
        StreamReader reader(Site::reddit, [&](const QString& text) { progress.append(text); });
        const QByteArray navigate = toolCall(QStringLiteral("mcp__cua-driver__browser_navigate"), "{}");
        // The first 20 bytes are `{"type":"assistant",` and mid(20) below hands over exactly the
        // rest, so the two feeds together make one unbroken line.
        reader.feed(navigate.left(20));
        QCOMPARE(reader.raw(), QString());
        QVERIFY(progress.isEmpty());
        reader.feed(navigate.mid(20)
            + "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"one\"}]}}" + "\n"
            + "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"two\"}]}}"
            + "\nnot json\n" + "{\"type\":\"result\",\"result\":\"RESULT {\\\"posted\\\": true}\"}");
        QCOMPARE(progress, QStringList{ QStringLiteral("Opening the thread on Reddit") });
        QCOMPARE(reader.texts(), (QStringList{ QStringLiteral("one"), QStringLiteral("two") }));
        // The last line has no line feed yet: neither handled nor logged.
        QCOMPARE(reader.result(), std::nullopt);
        // The four line feeds close the navigate call, the two texts and "not json". A line that
        // can't be parsed is still logged, while the open result line is not.
        QCOMPARE(reader.raw().count(QLatin1Char('\n')), 4);
        QVERIFY(reader.raw().endsWith(QStringLiteral("not json\n")));
        // Without a result the answer falls back on the texts, joined by line feeds. Once the
        // single line feed below completes the result event, its text takes their place.
        QCOMPARE(reader.answer(), QStringLiteral("one\ntwo"));
        reader.feed("\n");
        QCOMPARE(reader.answer(), QStringLiteral("RESULT {\"posted\": true}"));
        QVERIFY(reader.acted());
    }

    // The five lines arrive in one feed, and a malformed one is dropped by itself: it neither
    // stops the lines after it nor undoes what came before.
    void resultEventsAndMalformedEvents()
    {
        StreamReader reader(Site::x, nullptr);
        reader.feed("{\"type\":\"result\",\"result\":\"first\"}"
                    "\n"
                    "{\"type\":\"result\",\"result\":42}"
                    "\n"
                    "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"lost\"},7]}}"
                    "\n"
                    "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"tool_use\",\"input\":{}}]}}"
                    "\n"
                    "\xff\xfe broken utf-8\n");
        // The second result event carries the number 42, which neither replaces nor clears the
        // string kept from the first.
        QCOMPARE(reader.result(), QStringLiteral("first"));
        // A content array with anything but objects is skipped whole.
        QVERIFY(reader.texts().isEmpty());
        // A tool block without a name is no tool call.
        QVERIFY(!reader.acted());
        // Bytes that aren't valid UTF-8 reach the log as the replacement character, so the line is
        // kept in a readable form and not lost.
        QVERIFY(reader.raw().contains(QStringLiteral("\uFFFD")));
        // A later result with a string does replace the earlier one, so the last usable result is
        // the answer.
        reader.feed("{\"type\":\"result\",\"result\":\"second\"}"
                    "\n");
        QCOMPARE(reader.answer(), QStringLiteral("second"));
    }

    // Five calls give two texts, because a call adds nothing when it has no text or would repeat
    // the one just reported. The last call lacks the mcp__cua-driver__ prefix and is still
    // described, so the prefix is optional.
    void repeatedProgressIsReportedOnce()
    {
        QStringList progress;
        StreamReader reader(Site::hn, [&](const QString& text) { progress.append(text); });
        reader.feed(toolCall(QStringLiteral("mcp__cua-driver__list_windows"), "{}")
            + toolCall(QStringLiteral("mcp__cua-driver__launch_app"), "{}")
            + toolCall(QStringLiteral("mcp__cua-driver__unknown_tool"), "{}")
            + toolCall(QStringLiteral("mcp__cua-driver__bring_to_front"), "{}")
            + toolCall(QStringLiteral("browser_navigate"), "{}"));
        QCOMPARE(progress,
            (QStringList{
                QStringLiteral("Finding your browser window"), QStringLiteral("Opening the thread on Hacker News") }));
    }

    // Each feed carries one whole line, so the order in which the threads take turns doesn't
    // matter. Chunks mixed into each other or lost would leave fewer than 2 x 500 = 1000 texts.
    void feedsFromSeveralThreadsKeepEveryLine()
    {
        StreamReader reader(Site::reddit, nullptr);
        const QByteArray line
            = "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"t\"}]}}"
              "\n";
        std::thread other([&] {
            for (int i = 0; i < 500; ++i)
                reader.feed(line);
        });
        for (int i = 0; i < 500; ++i)
            reader.feed(line);
        // The join comes before the count, or the other thread could still be feeding.
        other.join();
        QCOMPARE(reader.texts().size(), 1000);
    }

    void describe_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        // Stands for "no text": describe() turns a missing description into an empty string before
        // comparing, so these rows don't tell a missing text from an empty one.
        const QString none;
        QTest::newRow("navigate") << "mcp__cua-driver__browser_navigate" << QByteArray("{}")
                                  << "Opening the thread on LinkedIn";
        QTest::newRow("clipboard") << "clipboard_write" << QByteArray("{}") << "Getting your reply ready";
        QTest::newRow("scroll") << "scroll" << QByteArray("{}") << "Scrolling to the reply box";
        // The link is recognised in capitals too, and the text names the site passed to
        // describe(), not the host in the link.
        QTest::newRow("type link") << "type_text" << QByteArray("{\"text\":\"HTTPS://x.com/a\"}")
                                   << "Opening the thread on LinkedIn";
        QTest::newRow("type words") << "type_text" << QByteArray("{\"text\":\"hello\"}") << "Typing";
        // The output path in the input makes this a proof. A state call without one, as in the
        // next row, is only a look at the page.
        QTest::newRow("proof") << "get_window_state" << QByteArray("{\"screenshot_out_file\":\"/p.png\"}")
                               << "Saving a proof screenshot";
        QTest::newRow("look") << "get_browser_state" << QByteArray("{\"pid\":3}") << "Looking at the page";
        QTest::newRow("zoom") << "zoom" << QByteArray("{}") << "Looking at the page";
        // A key press can come as a list under "keys" or as one joined string under "key", and
        // both forms must give the same text.
        QTest::newRow("paste by key") << "hotkey" << QByteArray("{\"keys\":[\"cmd\",\"v\"]}") << "Pasting your reply";
        QTest::newRow("paste by name") << "press_key" << QByteArray("{\"key\":\"cmd+v\"}") << "Pasting your reply";
        QTest::newRow("new tab") << "hotkey" << QByteArray("{\"keys\":[\"cmd\",\"t\"]}") << "Opening a new tab";
        // The modifier counts as well as the letter: with ctrl in place of cmd this is no new tab.
        QTest::newRow("t without cmd") << "hotkey" << QByteArray("{\"keys\":[\"ctrl\",\"t\"]}") << none;
        // The shortcut sits inside a step of a batch here, so the text has to come from the steps
        // and not from the tool's name.
        QTest::newRow("close tab") << "run_steps" << QByteArray("{\"steps\":[{\"hotkey\":[\"cmd\",\"w\"]}]}")
                                   << "Closing its tab";
        QTest::newRow("return") << "press_key" << QByteArray("{\"key\":\"Return\"}") << "Loading the thread";
        QTest::newRow("enter") << "press_key" << QByteArray("{\"key\":\"enter\"}") << "Loading the thread";
        QTest::newRow("other key") << "press_key" << QByteArray("{\"key\":\"tab\"}") << none;
        QTest::newRow("click") << "double_click" << QByteArray("{}") << "Clicking on the page";
        QTest::newRow("unknown") << "check_permissions" << QByteArray("{}") << none;
    }

    void describe()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        const std::optional<QString> text = StreamReader::describe(tool, object(input), Site::linkedin);
        QCOMPARE(text.value_or(QString()), expected);
    }
};

QTEST_GUILESS_MAIN(TestStreamReader)
#include "tst_stream_reader.moc"
