/*
 * Checks JSON reading and writing at three levels: typed records, the free-form JSON value, and
 * the FileBox that stores records on disk. Typed records go from bytes through parseJsonBytes and
 * JsonReader, with errors naming the path of the bad field, and back through JsonWriter to
 * key-sorted bytes. JSON values have a parse of their own, which is held against that same full
 * reader. The box tests write through update and then look at the file itself or at a second box
 * on the same path. The boxes share one StoreWatch, while captured log lines go to a global list.
 */
#include "Core/FileBox.h"
#include "Core/JSON.h"
#include "Core/JSONCoding.h"
#include "Core/Site.h"
#include "Core/StoreWatch.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <limits>
#include <thread>

using namespace corvane;

namespace {

struct Note {
    QString id;
    std::optional<QString> link;
    QDateTime at;
    Site site = Site::reddit;
    int count = 0;

    // The path is only a prefix for error messages: a bad id under "notes[2]" is reported as
    // "notes[2].id". Braced initialisers run from left to right, so with several bad fields the
    // first one in this order is the one reported. The order must also match the members, since
    // they are filled by position.
    static Note fromJson(const QJsonValue& json, const QString& path = {})
    {
        const JsonReader r(json, path);
        return { r.get<QString>(u"id"), r.optional<QString>(u"link"), r.get<QDateTime>(u"at"), r.get<Site>(u"site"),
            r.get<int>(u"count") };
    }
    // An unset link is left out of the object altogether instead of being written as null. The
    // order of the puts doesn't show in the output, where keys are sorted.
    QJsonValue toJson() const
    {
        return JsonWriter()
            .put(QStringLiteral("id"), id)
            .put(QStringLiteral("link"), link)
            .put(QStringLiteral("at"), at)
            .put(QStringLiteral("site"), site)
            .put(QStringLiteral("count"), count);
    }
    bool operator==(const Note&) const = default;
};

// One field of each kind the strict decoder reads, to show it refuses every wrong JSON type.
struct Shapes {
    // Every field is optional, so a test can give just the one it is about and the others decode
    // to nothing.
    std::optional<QString> text;
    std::optional<double> number;
    std::optional<qint64> integer;
    std::optional<int> small;
    std::optional<bool> flag;
    std::optional<QList<int>> list;
    std::optional<QMap<QString, int>> map;

    static Shapes fromJson(const QJsonValue& json, const QString& path = {})
    {
        const JsonReader r(json, path);
        return { r.optional<QString>(u"text"), r.optional<double>(u"number"), r.optional<qint64>(u"integer"),
            r.optional<int>(u"small"), r.optional<bool>(u"flag"), r.optional<QList<int>>(u"list"),
            r.optional<QMap<QString, int>>(u"map") };
    }
};

struct LoggedLine {
    QString category;
    QString text;
};
// Global because a Qt message handler is a plain function and can carry no state of its own.
QList<LoggedLine> logged;

// Nothing is passed on to the previous handler, so while this one is installed the messages reach
// only the list. The category is copied because the context is valid only during the call.
void keepLine(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    logged.append({ QString::fromLatin1(context.category), text });
}

// A file that can't be opened reads as no bytes, so a comparison with expected content fails for a
// missing file as it does for a wrong one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing creates the file but not its directories, hence mkpath first. The file is
// closed on return, so a box opened next sees all the bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestJson : public QObject {
    Q_OBJECT
    const std::shared_ptr<StoreWatch> watch = std::make_shared<StoreWatch>();
    // Set in initTestCase, which Qt Test runs before the other slots, so they may use it without a
    // check.
    std::unique_ptr<test::TestHome> home;

private Q_SLOTS:
    void initTestCase() { home = std::make_unique<test::TestHome>(); }

    // Pins the exact bytes: sorted keys, no spaces, slashes left unescaped, a date as its number
    // of seconds and a site as its short name.
    void writerStyle()
    {
        const Note note{ QStringLiteral("n1"), QStringLiteral("https://www.reddit.com/r/a/"),
            dateFromReferenceSeconds(60), Site::x, 3 };
        QCOMPARE(JSONEncoder::sorted(note.toJson()),
            QByteArray(
                "{\"at\":60,\"count\":3,\"id\":\"n1\",\"link\":\"https://www.reddit.com/r/a/\",\"site\":\"x\"}"));
        Note bare = note;
        bare.link.reset();
        QVERIFY(!JSONEncoder::sorted(bare.toJson()).contains("link"));
        QCOMPARE(Note::fromJson(parseJsonBytes(JSONEncoder::sorted(note.toJson()))), note);
        QCOMPARE(JSONEncoder::sorted(QJsonValue(QStringLiteral("a\"b\\c\n\x01é"))),
            QByteArray("\"a\\\"b\\\\c\\n\\u0001\xc3\xa9\""));
    }

    // The accepted range ends at 8.64e15 seconds either way, which is 1e11 days of 86400 seconds,
    // or about 270 million years. Both ends are included; 8.640001e15 is already refused.
    void datesBeyondAnyCalendarAreRefused_data()
    {
        QTest::addColumn<QByteArray>("seconds");
        QTest::addColumn<bool>("read");
        QTest::newRow("a day") << QByteArray("86400.5") << true;
        QTest::newRow("270 million years ahead") << QByteArray("8.64e15") << true;
        QTest::newRow("270 million years back") << QByteArray("-8.64e15") << true;
        QTest::newRow("just beyond") << QByteArray("8.640001e15") << false;
        // In milliseconds this is 9.2233715e18, which still fits 64 bits with about 537 billion to
        // spare. The product alone would therefore pass, and it is adding an offset to it that
        // could overflow.
        QTest::newRow("where milliseconds overflow") << QByteArray("9223371500000000") << false;
        QTest::newRow("far beyond") << QByteArray("1e300") << false;
    }

    // Whether the date was read must agree with the row in both directions: the first check fails
    // when a bad number decodes, the one in the handler when a good number is refused. An accepted
    // date must also come back equal after being written, so the half second in 86400.5 may not be
    // lost.
    void datesBeyondAnyCalendarAreRefused()
    {
        // A damaged store gets a decoding error (and is kept aside), never an overflowing sum.
        QFETCH(QByteArray, seconds);
        QFETCH(bool, read);
        try {
            const QDateTime date = decodeJson<QDateTime>(parseJsonBytes(seconds));
            QVERIFY(read);
            QVERIFY(date.isValid());
            QCOMPARE(decodeJson<QDateTime>(parseJsonBytes(encodeJsonBytes(date))), date);
        } catch (const DecodingError& error) {
            QVERIFY2(!read, qPrintable(error.errorDescription()));
        }
    }

    // The raw literals hold the six characters of each escape, not the code unit itself, so the
    // parser has to decode them and the writer has to produce them again in the same lower-case
    // form.
    void loneSurrogatesSurviveWritingBack_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("high alone") << QByteArray(R"(["\ud800"])");
        QTest::newRow("low alone, after text") << QByteArray(R"(["é\udc00x"])");
        // A low half before a high half is no pair. Both must stay separate escapes and not be
        // joined or swapped.
        QTest::newRow("pair reversed") << QByteArray(R"(["\udc00\ud800"])");
        // A proper pair is one character and goes out as its four UTF-8 bytes, so escaping applies
        // only to halves without a partner.
        QTest::newRow("a pair stays a character") << QByteArray("[\"\xf0\x9f\x91\x8d\"]");
    }

    void loneSurrogatesSurviveWritingBack()
    {
        // A store read from such a file must save it unchanged, not with replacement characters.
        QFETCH(QByteArray, file);
        // Both routes are checked, the typed list and the free-form value, since each has to carry
        // the lone half through unharmed.
        const auto loaded = decodeJson<QList<QString>>(parseJsonBytes(file));
        QCOMPARE(encodeJsonBytes(loaded), file);
        QCOMPARE(JSON::parse(file).data(), file);
    }

    // Each row spoils one field of an otherwise good record, so the reported path can only be that
    // field's.
    void strictDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("path");
        QTest::newRow("missing id") << QByteArray(R"({"at":1,"site":"x","count":1})") << "id";
        QTest::newRow("null id") << QByteArray(R"({"id":null,"at":1,"site":"x","count":1})") << "id";
        QTest::newRow("wrong type") << QByteArray(R"({"id":5,"at":1,"site":"x","count":1})") << "id";
        QTest::newRow("fraction for integer") << QByteArray(R"({"id":"a","at":1,"site":"x","count":1.5})") << "count";
        // Site names are matched by case: "x" is known, "X" is not.
        QTest::newRow("unknown site") << QByteArray(R"({"id":"a","at":1,"site":"X","count":1})") << "site";
        // Optional covers a missing key or a null. A value of the wrong type is still an error and
        // must not turn into an unset link.
        QTest::newRow("optional of wrong type")
            << QByteArray(R"({"id":"a","link":3,"at":1,"site":"x","count":1})") << "link";
    }
    void strictDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, path);
        try {
            Note::fromJson(parseJsonBytes(bytes), QStringLiteral("notes[2]"));
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            QCOMPARE(error.path(), QStringLiteral("notes[2].") + path);
        }
        // Unknown keys and null optionals are fine.
        const Note ok
            = Note::fromJson(parseJsonBytes(R"({"id":"a","link":null,"extra":[1],"at":1.5,"site":"hn","count":2})"));
        QVERIFY(!ok.link);
        QCOMPARE(ok.at, dateFromReferenceSeconds(1.5));
        QCOMPARE(decodeJson<QList<Note>>(parseJsonBytes("[]")).size(), 0);
    }

    // No row may be helped along by a conversion: text holding a number is no number, true is not
    // 1, and 1 is not true. Errors inside containers name the place, as in "list[1]" or "map.b".
    void wrongTypes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("path");
        QTest::newRow("number for text") << QByteArray(R"({"text":5})") << "text";
        QTest::newRow("text for number") << QByteArray(R"({"number":"5"})") << "number";
        QTest::newRow("boolean for number") << QByteArray(R"({"number":true})") << "number";
        QTest::newRow("text for integer") << QByteArray(R"({"integer":"5"})") << "integer";
        QTest::newRow("boolean for integer") << QByteArray(R"({"integer":false})") << "integer";
        QTest::newRow("fraction for integer") << QByteArray(R"({"integer":0.5})") << "integer";
        // A signed 64-bit integer ends near 9.22e18, so 9.3e18 is a whole number that doesn't fit.
        QTest::newRow("integer beyond 64 bits") << QByteArray(R"({"integer":9.3e18})") << "integer";
        // One more than the largest 32-bit integer, 2147483647. The row after it is one less than
        // the smallest, so both edges are pinned exactly.
        QTest::newRow("integer beyond 32 bits") << QByteArray(R"({"small":2147483648})") << "small";
        QTest::newRow("integer below 32 bits") << QByteArray(R"({"small":-2147483649})") << "small";
        QTest::newRow("number for boolean") << QByteArray(R"({"flag":1})") << "flag";
        QTest::newRow("text for boolean") << QByteArray(R"({"flag":"true"})") << "flag";
        QTest::newRow("object for array") << QByteArray(R"({"list":{}})") << "list";
        QTest::newRow("text for array") << QByteArray(R"({"list":"1,2"})") << "list";
        // The index counts from zero and points at the first bad element; the 1 before it decodes
        // well.
        QTest::newRow("wrong element") << QByteArray(R"({"list":[1,"2"]})") << "list[1]";
        QTest::newRow("array for object") << QByteArray(R"({"map":[]})") << "map";
        QTest::newRow("number for object") << QByteArray(R"({"map":3})") << "map";
        QTest::newRow("wrong member") << QByteArray(R"({"map":{"a":1,"b":"2"}})") << "map.b";
        QTest::newRow("array for the record") << QByteArray("[]") << "";
    }
    void wrongTypes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, path);
        try {
            Shapes::fromJson(parseJsonBytes(bytes));
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            QCOMPARE(error.path(), path);
        }
    }

    // The counterpart of wrongTypes: values at the very edge of each type that must be accepted.
    // -9007199254740993 is one beyond 2 to the 53rd, where a double would round to ...992, so the
    // integer must not pass through a double on its way.
    void rightTypes()
    {
        const Shapes shapes = Shapes::fromJson(parseJsonBytes(
            R"({"text":"t","number":2,"integer":-9007199254740993,"small":-2147483648,"flag":false,"list":[],"map":{"a":1}})"));
        QCOMPARE(shapes.text, std::optional<QString>(QStringLiteral("t")));
        QCOMPARE(shapes.number, std::optional<double>(2));
        QCOMPARE(shapes.integer, std::optional<qint64>(-9007199254740993LL));
        QCOMPARE(shapes.small, std::optional<int>(std::numeric_limits<int>::min()));
        QCOMPARE(shapes.flag, std::optional<bool>(false));
        // An empty array gives a set optional holding an empty list, which is not the same as a
        // missing key.
        QCOMPARE(shapes.list, std::optional<QList<int>>(QList<int>()));
        QCOMPARE(shapes.map->value(QStringLiteral("a")), 1);
        // Written back digit for digit, beyond what a double holds.
        const QByteArray again = encodeJsonBytes(QMap<QString, qint64>{ { QStringLiteral("big"), 922337203685477720LL },
            { QStringLiteral("low"), std::numeric_limits<qint64>::min() } });
        QCOMPARE(again, QByteArray(R"({"big":922337203685477720,"low":-9223372036854775808})"));
    }

    // A map keyed by Site is stored as one flat array in which keys and values take turns, not as
    // an object.
    void siteKeyedMaps()
    {
        QMap<Site, double> timers{ { Site::reddit, 120 }, { Site::x, 45 } };
        const QByteArray bytes = JSONEncoder::sorted(encodeJson(timers));
        // Either order of the pairs is accepted, because it follows the map's key order and not
        // the names.
        QVERIFY(bytes == R"(["reddit",120,"x",45])" || bytes == R"(["x",45,"reddit",120])");
        using SiteSeconds = QMap<Site, double>;
        // SiteSeconds names the map type without a comma, which the macro would otherwise take as
        // the end of its argument.
        QCOMPARE(decodeJson<SiteSeconds>(parseJsonBytes(R"(["x",45,"reddit",120])")), timers);
        QCOMPARE(JSONEncoder::sorted(encodeJson(QMap<Site, double>())), QByteArray("[]"));
        // A key without its value leaves an odd count, and the whole map is refused instead of
        // dropping the last key.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<SiteSeconds>(parseJsonBytes(R"(["x"])")));
    }

    void jsonValueRoundTrip()
    {
        QCOMPARE(JSON::parse("42"), JSON(42));
        QCOMPARE(JSON::parse("\"hi\""), JSON("hi"));
        QCOMPARE(JSON::parse("true"), JSON(true));
        QVERIFY(JSON::parse("null").isNull());
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSON::parse("{"));
        // The whole input must be one value; anything but white space after it is an error.
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSON::parse("1 2"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSON::parse(""));
        QCOMPARE(JSON::parse("{ \"b\": \"https://a/b\", \"a\": [1, 2.5, null] }").data(),
            QByteArray("{\"a\":[1,2.5,null],\"b\":\"https://a/b\"}"));
        // From 1e15 on a whole number is written with an exponent. One less, with fifteen digits,
        // is still written out in full, so the two lines pin the switch from both sides.
        QCOMPARE(JSON(1e15).data(), QByteArray("1e+15"));
        QCOMPARE(JSON(999999999999999.0).data(), QByteArray("999999999999999"));
        // The sign of minus zero is dropped on writing, though parsing keeps it in step with the
        // full reader, as plainMessagesReadAsAnyOther checks.
        QCOMPARE(JSON(-0.0).data(), QByteArray("0"));
        QVERIFY_THROWS_EXCEPTION(EncodingError, JSON(std::numeric_limits<double>::quiet_NaN()).data());
        // JSON has no form for infinity or NaN. data() throws for them, while description() gives
        // a question mark for the whole value and doesn't throw.
        QCOMPARE(JSON::array({ 1, std::numeric_limits<double>::infinity() }).description(), QStringLiteral("?"));
        QVERIFY(JSON(1) != JSON(true));
        QCOMPARE(JSON::parse(R"({"a":1,"b":2})"), JSON::object({ { "b", 2 }, { "a", 1 } }));
        // Numbers compare as doubles do, so NaN differs even from itself.
        QVERIFY(JSON(std::numeric_limits<double>::quiet_NaN()) != JSON(std::numeric_limits<double>::quiet_NaN()));
        // Text compares by canonical equivalence: an e followed by a combining accent equals the
        // single character é, although their code units differ.
        QCOMPARE(JSON(QStringLiteral("e\u0301")), JSON(QStringLiteral("\u00e9")));
    }

    // Plain messages are read by a quick reader that must answer exactly as the full one, or
    // leave the bytes to it: valid or not, every input reads the same either way.
    void plainMessagesReadAsAnyOther_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The inputs sit around the limits of a quick reader: whole numbers of 15, 16 and 20
        // digits, minus zero, a leading zero, repeated keys, stray commas, a raw tab inside text,
        // escapes, cut-off words and text, a byte order mark, and arrays nested 40 deep. No
        // expected result is given, since the full reader decides it.
        const QList<QByteArray> inputs{ R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
            " [ 1 , -7, true,false ,null, \"a b\", {}, [] ] \n", R"({"a":{"b":{"c":[[]]}}})", "999999999999999",
            "-999999999999999", "1234567890123456", "12345678901234567890", "-0", "0", "-", "01", "1.5", "1e3", "1E3",
            "2.", R"({"a":1,"a":2})", R"({"a":1,})", "[1,]", "[,]", R"({"a" 1})", R"({1:2})", "\"tab\there\"",
            "\"caf\xc3\xa9\"", "\"a\\\"b\"", "\"\\u00e9\"", "tru", "nulls", "[1 2]", "\"open", "[", "", " ",
            "\xef\xbb\xbf{}", QByteArray(40, '[') + QByteArray(40, ']'), "[1]x", "{\"k\":\"v\"}\t\r" };
        // Names are cut to 40 bytes to keep the report readable; the nested arrays show as their
        // opening brackets only.
        for (const QByteArray& input : inputs)
            QTest::newRow(input.left(40).constData()) << input;
    }

    void plainMessagesReadAsAnyOther()
    {
        QFETCH(QByteArray, json);
        // Stays unset when the full reader refuses the input. The quick way must then refuse it
        // too, with the same kind of error.
        std::optional<JSON> full;
        try {
            full = JSON::fromQJson(parseJsonBytes(json));
        } catch (const DecodingError&) {
        }
        if (!full) {
            QVERIFY_THROWS_EXCEPTION(DecodingError, JSON::parse(json));
            return;
        }
        const JSON read = JSON::parse(json);
        QCOMPARE(read, *full);
        // Minus zero equals zero in a comparison of doubles, so the check above can't see a lost
        // sign and it is compared here on its own.
        if (const std::optional<double> number = full->number())
            QCOMPARE(std::signbit(*read.number()), std::signbit(*number));
    }

    // Each row gives the reading of one value as integer, string and boolean. Fractions are cut
    // towards zero, so 7.9 gives 7 and -7.9 gives -7. A number is true unless it is 0. Text is
    // true only for a few words such as "TRUE" or "Yes" and for "1", and is otherwise false, even
    // "12".
    void typedReadings_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("integer");
        QTest::addColumn<QVariant>("string");
        QTest::addColumn<QVariant>("boolean");
        // An invalid QVariant stands for no reading at all, which differs from a reading of 0 or
        // false.
        const QVariant none;
        QTest::newRow("7.9") << QByteArray("7.9") << QVariant(7LL) << QVariant(QStringLiteral("7.9")) << QVariant(true);
        QTest::newRow("-7.9") << QByteArray("-7.9") << QVariant(-7LL) << QVariant(QStringLiteral("-7.9"))
                              << QVariant(true);
        QTest::newRow("42") << QByteArray("42") << QVariant(42LL) << QVariant(QStringLiteral("42")) << QVariant(true);
        QTest::newRow("0.5") << QByteArray("0.5") << QVariant(0LL) << QVariant(QStringLiteral("0.5")) << QVariant(true);
        QTest::newRow("0") << QByteArray("0") << QVariant(0LL) << QVariant(QStringLiteral("0")) << QVariant(false);
        QTest::newRow("text 12") << QByteArray("\"12\"") << QVariant(12LL) << QVariant(QStringLiteral("12"))
                                 << QVariant(false);
        QTest::newRow("text 2.7") << QByteArray("\"2.7\"") << QVariant(2LL) << QVariant(QStringLiteral("2.7"))
                                  << QVariant(false);
        QTest::newRow("text abc") << QByteArray("\"abc\"") << none << QVariant(QStringLiteral("abc"))
                                  << QVariant(false);
        QTest::newRow("text TRUE") << QByteArray("\"TRUE\"") << none << QVariant(QStringLiteral("TRUE"))
                                   << QVariant(true);
        QTest::newRow("text Yes") << QByteArray("\"Yes\"") << none << QVariant(QStringLiteral("Yes")) << QVariant(true);
        QTest::newRow("text 1") << QByteArray("\"1\"") << QVariant(1LL) << QVariant(QStringLiteral("1"))
                                << QVariant(true);
        // The text isn't trimmed, so a leading space is enough to make it false.
        QTest::newRow("text ' true'") << QByteArray("\" true\"") << none << QVariant(QStringLiteral(" true"))
                                      << QVariant(false);
        QTest::newRow("empty text") << QByteArray("\"\"") << none << QVariant(QString()) << QVariant(false);
        QTest::newRow("true") << QByteArray("true") << QVariant(1LL) << QVariant(QStringLiteral("true"))
                              << QVariant(true);
        // Beyond the 64-bit range there is no integer, but the number still reads as text and as
        // true.
        QTest::newRow("1e19") << QByteArray("1e19") << none << QVariant(QStringLiteral("1e+19")) << QVariant(true);
        QTest::newRow("text 1e19") << QByteArray("\"1e19\"") << none << QVariant(QStringLiteral("1e19"))
                                   << QVariant(false);
        // Text reads as a number only as digits with a sign, fraction and exponent.
        QTest::newRow("text 1,234") << QByteArray("\"1,234\"") << none << QVariant(QStringLiteral("1,234"))
                                    << QVariant(false);
        QTest::newRow("text +5") << QByteArray("\"+5\"") << QVariant(5LL) << QVariant(QStringLiteral("+5"))
                                 << QVariant(false);
        // -0.5 times ten is -5. Signs and points are allowed more freely here than in JSON itself,
        // which has no leading plus and wants digits on both sides of the point.
        QTest::newRow("text -.5e1") << QByteArray("\"-.5e1\"") << QVariant(-5LL) << QVariant(QStringLiteral("-.5e1"))
                                    << QVariant(false);
        QTest::newRow("text 7.") << QByteArray("\"7.\"") << QVariant(7LL) << QVariant(QStringLiteral("7."))
                                 << QVariant(false);
        QTest::newRow("text inf") << QByteArray("\"inf\"") << none << QVariant(QStringLiteral("inf"))
                                  << QVariant(false);
        QTest::newRow("text nan") << QByteArray("\"nan\"") << none << QVariant(QStringLiteral("nan"))
                                  << QVariant(false);
        QTest::newRow("text 0x10") << QByteArray("\"0x10\"") << none << QVariant(QStringLiteral("0x10"))
                                   << QVariant(false);
        // The newline must count against the number; in many pattern languages a closing $ would
        // also match just before it.
        QTest::newRow("text 12 and a newline")
            << QByteArray("\"12\\n\"") << none << QVariant(QStringLiteral("12\n")) << QVariant(false);
        QTest::newRow("text 1e") << QByteArray("\"1e\"") << none << QVariant(QStringLiteral("1e")) << QVariant(false);
        // These are Arabic-Indic digits, which Unicode counts as digits; only 0 to 9 make a number
        // here.
        QTest::newRow("text of other digits")
            << QByteArray("\"\u0661\u0662\"") << none << QVariant(QStringLiteral("\u0661\u0662")) << QVariant(false);
        QTest::newRow("array") << QByteArray("[1]") << none << none << none;
        QTest::newRow("object") << QByteArray("{}") << none << none << none;
        QTest::newRow("null") << QByteArray("null") << none << none << none;
    }
    void typedReadings()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, integer);
        QFETCH(QVariant, string);
        QFETCH(QVariant, boolean);
        const JSON value = JSON::parse(json);
        const auto i = value.integer();
        // Presence is compared before the value, so an optional is read only when it is set.
        QCOMPARE(i.has_value(), integer.isValid());
        if (i)
            QCOMPARE(*i, integer.toLongLong());
        const auto s = value.string();
        QCOMPARE(s.has_value(), string.isValid());
        if (s)
            QCOMPARE(*s, string.toString());
        const auto b = value.boolean();
        QCOMPARE(b.has_value(), boolean.isValid());
        if (b)
            QCOMPARE(*b, boolean.toBool());
    }

    void numberReadingsOfText()
    {
        QCOMPARE(JSON("-.5e1").number(), std::optional<double>(-5));
        QCOMPARE(JSON("+2.5").number(), std::optional<double>(2.5));
        // None of these may give a number. C's strtod would take "inf", "nan", the hexadecimal
        // form and the leading space; "1e999" is well formed but too large for a double.
        for (const char* text : { "1,234", "inf", "nan", "-inf", "1e999", " 1", "1 ", "0x1p3", "" })
            QVERIFY2(!JSON(text).number(), text);
    }

    // member() and element() answer with nothing when the key, the index or the container isn't
    // there, a negative index included. The brackets give a null value instead, so lookups can be
    // chained without a check at each step.
    void subscripts()
    {
        const JSON value = JSON::parse(R"({"a":[10,20]})");
        QVERIFY(value.member(u"a"));
        QVERIFY(!value.member(u"b"));
        QCOMPARE(*value[u"a"].element(1), JSON(20));
        QVERIFY(!value[u"a"].element(2));
        QVERIFY(!value[u"a"].element(-1));
        QVERIFY(!JSON(3).member(u"a"));
        QVERIFY(value[u"missing"].isNull());
    }

    // The inner scope ends the first box before the file is read, so whatever update() started
    // must be on disk by the time the box is gone.
    void fileBoxLifecycle()
    {
        const QString path = home->file(QStringLiteral("data/Corvane/notes.json"));
        {
            FileBox<QList<Note>> box(path, {}, watch);
            QVERIFY(box.value().isEmpty());
            QVERIFY(!QFile::exists(path)); // nothing written at creation
            box.update([](QList<Note>& notes) {
                notes.append({ QStringLiteral("a"), std::nullopt, dateFromReferenceSeconds(60), Site::hn, 1 });
            });
        }
        QCOMPARE(fileBytes(path), QByteArray(R"([{"at":60,"count":1,"id":"a","site":"hn"}])"));
        FileBox<QList<Note>> reopened(path, {}, watch);
        QCOMPARE(reopened.value().size(), 1);
    }

    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kept");
        QTest::newRow("not json") << QByteArray("{nope") << 0;
        QTest::newRow("other shape") << QByteArray(R"({"a":1})") << 0;
        // The second entry lacks its date, site and count. Only that entry is dropped; the good
        // one beside it stays in use.
        QTest::newRow("one bad entry") << QByteArray(R"([{"at":60,"count":1,"id":"a","site":"hn"},{"id":"b"}])") << 1;
    }
    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.json"));
        writeFile(path, bytes);
        logged.clear();
        // The handler is put back before the first comparison, because a failing one returns at
        // once and would leave later messages swallowed.
        const QtMessageHandler previous = qInstallMessageHandler(keepLine);
        FileBox<QList<Note>> box(path, {}, watch);
        box.update([](QList<Note>&) {});
        // The second update shows that the damaged file is set aside once and not at every write.
        box.update([](QList<Note>&) {});
        qInstallMessageHandler(previous);
        QCOMPARE(box.value().size(), kept);
        // Opening the path again must give the same notes. The listing below comes after this, so
        // it also shows that the reopened box set nothing further aside.
        QCOMPARE(FileBox<QList<Note>>(path, {}, watch).value(), box.value());
        const QStringList aside = QDir(dir.path()).entryList({ QStringLiteral("notes.json.unreadable-*") });
        QCOMPARE(aside.size(), 1);
        // The copy holds the original bytes, bad entry included, so nothing the box dropped is
        // lost.
        QCOMPARE(fileBytes(dir.filePath(aside.first())), bytes);
        QCOMPARE(box.damage().aside, dir.filePath(aside.first()));
        // One line in the application's log, naming both files.
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().category, u"corvane.store");
        QVERIFY2(logged.first().text.contains(path), qPrintable(logged.first().text));
        QVERIFY2(logged.first().text.contains(dir.filePath(aside.first())), qPrintable(logged.first().text));
    }

    void failedEncodingKeepsFileAndMemory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.json"));
        FileBox<QMap<QString, double>> box(path, {}, watch);
        box.update([](auto& m) { m.insert(QStringLiteral("a"), 1); });
        // Infinity can't be encoded, so this update reaches memory only. The file keeps its last
        // good state with "a" alone, while the box holds both entries.
        box.update([](auto& m) { m.insert(QStringLiteral("b"), std::numeric_limits<double>::infinity()); });
        QCOMPARE(fileBytes(path), QByteArray(R"({"a":1})"));
        QCOMPARE(box.value().size(), 2);
    }

    // Each of the four threads counts its own key up to 49. If an older snapshot were written
    // after a newer one, the file would end behind memory and the reopened box would differ.
    void concurrentUpdatesEndWithLatestValue()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.json"));
        FileBox<QMap<QString, double>> box(path, {}, watch);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&box, t] {
                for (int i = 0; i < 50; ++i)
                    box.update([&](auto& m) { m.insert(QStringLiteral("t%1").arg(t), i); });
            });
        for (auto& thread : threads)
            thread.join();
        using Box = FileBox<QMap<QString, double>>;
        // Box hides the comma of the map type from the macro, and reads the file only after all
        // threads have been joined.
        QCOMPARE(Box(path, {}, watch).value(), box.value());
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
