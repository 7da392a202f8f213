/*
 * Tests how PageRef values compare and hash, and which elements refsAfter() returns for a page.
 * The _data slots fill tables, and Qt Test runs the slot of the same name without the suffix once
 * per row, which reads the row with QFETCH. The comparison rows are changed copies of one base
 * element. The search rows are lists of handles from which a fresh PageSnapshot is built.
 */
#include "Browser/PageSnapshot.h"

#include <QSet>
#include <QTest>

using namespace corvane;

// Qt Test keeps column values by metatype, so PageRef has to be declared as one before addColumn
// and QFETCH can use it. The macro must stand outside the namespaces.
Q_DECLARE_METATYPE(corvane::PageRef)

namespace {

PageRef element(const QString& ref, const QString& role = QStringLiteral("button"))
{
    return PageRef{ ref, role, QStringLiteral("Reply"), std::nullopt, { QStringLiteral("click") }, false, false };
}

// Reduces elements to their handles in page order, so a failed comparison shows plain strings.
QStringList handles(const QList<PageRef>& refs)
{
    QStringList out;
    for (const PageRef& r : refs)
        out << r.ref;
    return out;
}

} // namespace

class TestPageSnapshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equalityAndHash_data()
    {
        QTest::addColumn<PageRef>("other");
        QTest::addColumn<bool>("equal");

        // equalityAndHash() builds the same base again. The two must stay in step, or the
        // "identical" row fails.
        const PageRef base{ QStringLiteral("e7"), QStringLiteral("textbox"), QStringLiteral("Comment"), std::nullopt,
            { QStringLiteral("click"), QStringLiteral("type") }, false, true };
        QTest::newRow("identical") << base << true;
        PageRef r = base;
        r.richText = false;
        QTest::newRow("rich text differs") << r << false;
        r = base;
        r.actions = { QStringLiteral("type"), QStringLiteral("click") };
        QTest::newRow("action order differs") << r << false;
        r = base;
        // Both optionals now hold a string, the name an empty one, so a comparison that merely
        // pooled the texts would miss the change.
        r.name = QString();
        r.value = QStringLiteral("Comment");
        QTest::newRow("name moved to value") << r << false;
        r = base;
        // An empty string inside the optional, where the base has std::nullopt.
        r.value = QString();
        QTest::newRow("empty value is not no value") << r << false;
        r = base;
        r.disabled = true;
        QTest::newRow("disabled differs") << r << false;
    }
    void equalityAndHash()
    {
        QFETCH(PageRef, other);
        QFETCH(bool, equal);
        const PageRef base{ QStringLiteral("e7"), QStringLiteral("textbox"), QStringLiteral("Comment"), std::nullopt,
            { QStringLiteral("click"), QStringLiteral("type") }, false, true };
        QCOMPARE(base == other, equal);
        // A set of refs must keep both when they differ, and one when equal.
        const QSet<PageRef> set{ base, other };
        QCOMPARE(set.size(), equal ? 1 : 2);
        // Equal values must hash alike under one seed, or a QSet could keep duplicates. Unequal
        // rows get no hash check, since a collision there is legal.
        if (equal)
            QCOMPARE(qHash(base, 42), qHash(other, 42));
    }

    void noNameHashesApartFromEmptyName()
    {
        PageRef a = element(QStringLiteral("e1"));
        a.name = std::nullopt;
        PageRef b = a;
        b.name = QString();
        // The set test can't show this, because QSet falls back on == when hashes collide. The
        // fixed seed keeps the outcome repeatable.
        QVERIFY(qHash(a, 0) != qHash(b, 0));
    }

    void refsAfter_data()
    {
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QString>("after"); // empty: no element given
        QTest::addColumn<QStringList>("expected");

        const QStringList page{ QStringLiteral("a"), QStringLiteral("box"), QStringLiteral("c"), QStringLiteral("box"),
            QStringLiteral("d") };
        QTest::newRow("no element: everything") << page << QString() << page;
        QTest::newRow("unknown element: everything") << page << QStringLiteral("zz") << page;
        QTest::newRow("first element") << page << QStringLiteral("a") << page.mid(1);
        // The first box is at index 1, so mid(2) leaves c, box and d: the second box stays in the
        // result.
        QTest::newRow("repeated handle: after the first") << page << QStringLiteral("box") << page.mid(2);
        QTest::newRow("last element: nothing") << page << QStringLiteral("d") << QStringList();
        QTest::newRow("empty page, no element") << QStringList() << QString() << QStringList();
        QTest::newRow("empty page, an element") << QStringList() << QStringLiteral("a") << QStringList();
    }
    void refsAfter()
    {
        QFETCH(QStringList, page);
        QFETCH(QString, after);
        QFETCH(QStringList, expected);

        PageSnapshot snapshot{ QStringLiteral("https://example.com/t/1"), QStringLiteral("Thread"), {}, QString() };
        for (const QString& handle : page)
            snapshot.refs << element(handle);
        std::optional<PageRef> given;
        if (!after.isEmpty()) {
            // Only the handle ties it to the page: the box was typed into since it was found.
            given = element(after, QStringLiteral("textbox"));
            given->value = QStringLiteral("typed since");
        }
        QCOMPARE(handles(corvane::refsAfter(given, snapshot)), expected);
    }
};

QTEST_GUILESS_MAIN(TestPageSnapshot)
#include "tst_pagesnapshot.moc"
