// The product page: which product it shows, its facts and the website link, the rows that open
// the product's pages, the empty state, and the voice editor with the exact voice it sends back.
#include "Model/FindState.h"
#include "Model/NoticeState.h"
#include "Model/ProductPages.h"
#include "Model/ReviewState.h"
#include "ScreensRig.h"
#include "Screenshots.h"
#include "Views/Product/ProductRow.h"
#include "Views/Product/ProductView.h"
#include "Views/Product/VoiceSheet.h"
#include "Views/Widgets/LinkButton.h"
#include "Views/Widgets/PrimaryButton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// Returns a setup function that fills a fake account, for the tests to hand to the ScreensRig
// constructor. Products are added in list order, which matters to whichProduct(), where the first
// one is the fallback. The leads default to none, so tests about the product alone can leave them
// out.
std::function<void(FakeAccount&)> products(const QList<QJsonObject>& list, const QList<QJsonObject>& leads = {})
{
    // Both lists are captured by value. The callers build them as temporaries or locals, and a
    // reference would dangle if the function ran after they were gone.
    return [list, leads](FakeAccount& account) {
        for (const QJsonObject& product : list)
            account.addProduct(product);
        for (const QJsonObject& lead : leads)
            account.addLead(lead);
    };
}

// A lead of product p1 with a chosen status. std::nullopt takes the key out of the JSON
// altogether, which is a different input from a status that is present but blank.
QJsonObject lead(const QString& id, const std::optional<QString>& status)
{
    QJsonObject lead = FakeAccount::lead(id, QStringLiteral("p1"), QStringLiteral("reddit"));
    if (status)
        lead.insert(QStringLiteral("status"), *status);
    else
        lead.remove(QStringLiteral("status"));
    return lead;
}

// The view is made with no parent, and the tests pass it straight to rig.show() and go on with the
// reference that returns. It takes its parts from the rig's own model, so a change made through
// the rig and a click in the view act on the same state.
ProductView* productView(ScreensRig& rig)
{
    AppModel& model = rig.model();
    return new ProductView(
        model.review(), model.notices(), model.services(), model.reviewQuery(), model.findController());
}

// Finds a row by its exact text and gives nullptr when none has it, so a changed label shows up as
// a missing row. With two equal labels the first one wins.
ProductRow* row(ProductView& view, const QString& title)
{
    for (ProductRow* candidate : view.rows())
        if (candidate->text() == title)
            return candidate;
    return nullptr;
}

// The body of the newest voice PUT, for comparing the voice that was sent. An empty object means
// either that no PUT was made or that its body was not a JSON object, so the tests wait for the
// request or for its effect before calling this.
QJsonObject lastVoicePut(ScreensRig& rig)
{
    const QList<FakeRequest> puts = rig.requests("PUT", QStringLiteral("api/products/*/voice"));
    return puts.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(puts.last().body).object();
}

} // namespace

// Each test that needs a screen builds its own ScreensRig, so requests, opened links and toasts
// counted in one test never include those of another. The data-driven tests build a new rig for
// each row too.
class TestProductPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The note is expected only when the page had to choose by itself: several products and no
    // filter. With one product there is nothing else to pick, and with a filter the choice was
    // already made.
    void whichProduct_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("note");
        QTest::newRow("no products") << 0 << QString() << QStringLiteral("Product") << false;
        QTest::newRow("one product") << 1 << QString() << QStringLiteral("Alpha") << false;
        QTest::newRow("three, no filter") << 3 << QString() << QStringLiteral("Alpha") << true;
        QTest::newRow("three, filtered") << 3 << QStringLiteral("p3") << QStringLiteral("Gamma") << false;
        // A filter that matches no product falls back to the first one, Alpha, but without the
        // note, since a filter is still set.
        QTest::newRow("filter gone") << 3 << QStringLiteral("gone") << QStringLiteral("Alpha") << false;
    }
    void whichProduct()
    {
        QFETCH(int, count);
        QFETCH(QString, filter);
        QFETCH(QString, title);
        QFETCH(bool, note);
        const QStringList names{ QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma") };
        QList<QJsonObject> list;
        // Ids count from 1 while the names are indexed from 0: i = 2 gives p3 with the name Gamma,
        // which the "three, filtered" row relies on. A count above 3 would read past the end of
        // the names.
        for (int i = 0; i < count; ++i)
            list.append(FakeAccount::product(QStringLiteral("p%1").arg(i + 1), names[i]));
        ScreensRig rig(products(list));
        // The filter is set before the view exists, so this covers what the page reads when it is
        // built, not a later change of filter. An empty filter in the table means that none is
        // set.
        if (!filter.isEmpty())
            rig->review().setProductFilter(filter);
        auto& view = rig.show(productView(rig));
        QCOMPARE(view.title(), title);
        QCOMPARE(view.subtitle(),
            note ? QStringLiteral("Showing the first product. Pick another in the sidebar.") : QString());
        QCOMPARE(view.showsEmptyState(), count == 0);
        // The eight rows are promised only when there is a product to open pages for. The empty
        // state is checked through its own flag above.
        if (count > 0)
            QCOMPARE(view.rows().size(), 8);
    }

    void emptyStateOpensTheAddProductSheet()
    {
        ScreensRig rig(products({}));
        auto& view = rig.show(productView(rig));
        auto* add = view.findChild<QAbstractButton*>(QStringLiteral("addProduct"));
        // findChild() also finds hidden children, so finding the button is not enough: it must be
        // visible as well.
        QVERIFY(add && add->isVisible());
        QCOMPARE(add->text(), QStringLiteral("Add a Product\u2026"));
        QTest::mouseClick(add, Qt::LeftButton);
        // The click is followed in two steps: first the flag in the shared find state, then the
        // sheet on screen. If only the second check fails, the button works but nothing reacts to
        // the flag.
        QVERIFY(rig->finding().showAddProduct());
        QVERIFY(rig.sheet(ScreenPlace::addProductSheet));
        test::screenshot(view, QStringLiteral("product-empty"), theme());
    }

    // The columns opens and reads are the address behind the link and the text it shows. A null
    // opens means that no link is expected, so website() tests it with isNull().
    void website_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("reads");
        const QString none;
        QTest::newRow("domain only") << none << QStringLiteral("tiny.io") << QStringLiteral("https://tiny.io")
                                     << QStringLiteral("tiny.io");
        QTest::newRow("url only") << QStringLiteral("https://www.tiny.io/app") << none
                                  << QStringLiteral("https://www.tiny.io/app") << QStringLiteral("www.tiny.io");
        QTest::newRow("both: the domain reads") << QStringLiteral("https://tiny.io/x") << QStringLiteral("Tiny")
                                                << QStringLiteral("https://tiny.io/x") << QStringLiteral("Tiny");
        // A url without a scheme parses as a relative path with an empty host, so there is no host
        // to show and the whole text is used instead.
        QTest::newRow("no host reads in full")
            << QStringLiteral("tiny") << none << QStringLiteral("tiny") << QStringLiteral("tiny");
        QTest::newRow("neither") << none << none << none << none;
        QTest::newRow("empty url") << QStringLiteral("") << QStringLiteral("tiny.io") << none << none;
        QTest::newRow("unparsable url") << QStringLiteral("http://[oops") << none << none << none;
        // Shown, but only web addresses are handed to the desktop.
        QTest::newRow("file url") << QStringLiteral("file:///etc/passwd") << none
                                  << QStringLiteral("file:///etc/passwd") << QStringLiteral("file:///etc/passwd");
    }
    void website()
    {
        QFETCH(QString, url);
        QFETCH(QString, domain);
        QFETCH(QString, opens);
        QFETCH(QString, reads);
        ScreensRig rig(products({ productJson(QStringLiteral("p1"), QStringLiteral("Tiny CRM"), url, domain) }));
        auto& view = rig.show(productView(rig));
        // The expected optional holds a string in every row, even where no link is expected. The
        // Website fact therefore stays on the page with empty text, unlike the one-line fact,
        // which is left out.
        QCOMPARE(view.value(QStringLiteral("Website")), std::optional<QString>(reads.isNull() ? QString() : reads));
        if (opens.isNull()) {
            QVERIFY(!view.websiteLink());
            return;
        }
        QVERIFY(view.websiteLink());
        QCOMPARE(view.websiteLink()->text(), reads);
        QTest::mouseClick(view.websiteLink(), Qt::LeftButton);
        // The prefix covers both http and https. For "tiny" and the file address it is false, and
        // then the click must leave the list of opened addresses empty although the link is shown.
        const bool web = opens.startsWith(u"http");
        QCOMPARE(rig.desktop->opened, web ? QList<QUrl>{ QUrl(opens) } : QList<QUrl>{});
    }

    void oneLineAndCounts_data()
    {
        QTest::addColumn<std::optional<QString>>("oneLiner");
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QStringLiteral("")) << false;
        // The line is not trimmed before the page decides whether to show it: a single space
        // counts as text and is expected back unchanged.
        QTest::newRow("a space is a line") << std::optional<QString>(QStringLiteral(" ")) << true;
        QTest::newRow("text") << std::optional<QString>(QStringLiteral("A CRM for two")) << true;
        QTest::newRow("several lines") << std::optional<QString>(QStringLiteral(
            "A small CRM for two-person teams that keeps every conversation, follow-up and deal in one quiet "
            "list, so nothing slips while you are busy building the product itself and answering support."))
                                       << true;
    }
    void oneLineAndCounts()
    {
        QFETCH(std::optional<QString>, oneLiner);
        QFETCH(bool, shown);
        // Five leads, of which three count as posted: sent, replied and converted. The approved
        // one and the one without a status count only as people found, which gives the 5 and the 3
        // checked below.
        const QList<QJsonObject> leads{ lead(QStringLiteral("a"), QStringLiteral("sent")),
            lead(QStringLiteral("b"), QStringLiteral("replied")),
            lead(QStringLiteral("c"), QStringLiteral("converted")),
            lead(QStringLiteral("d"), QStringLiteral("approved")), lead(QStringLiteral("e"), std::nullopt) };
        ScreensRig rig(products(
            { productJson(QStringLiteral("p1"), QStringLiteral("Tiny CRM"), {}, QStringLiteral("tiny.io"), oneLiner) },
            leads));
        auto& view = rig.show(productView(rig));
        // std::nullopt means that the page has no such fact at all. A fact shown with empty text
        // would fail here.
        QCOMPARE(view.value(QStringLiteral("In one line")), shown ? oneLiner : std::nullopt);
        QCOMPARE(view.value(QStringLiteral("People found")), std::optional(QStringLiteral("5")));
        QCOMPARE(view.value(QStringLiteral("Posted")), std::optional(QStringLiteral("3")));
        if (shown) {
            // The line gets the height its wrapped text needs: none of it is cut off.
            QLabel* line = nullptr;
            // The label is looked up by its exact text, so the loop also proves that the line
            // reaches the screen unshortened. The pointer is checked before its height is read.
            for (QLabel* label : view.findChildren<QLabel*>())
                if (label->text() == *oneLiner)
                    line = label;
            QVERIFY(line);
            // The needed height is asked for at the width the label really got, after layout. The
            // message prints both numbers, for example "16 < 48", because QVERIFY2 would otherwise
            // not show them.
            QVERIFY2(line->height() >= line->heightForWidth(line->width()),
                qPrintable(QStringLiteral("%1 < %2").arg(line->height()).arg(line->heightForWidth(line->width()))));
        }
        // Only the longest line is pictured. The other rows would write the same picture name
        // again and leave whichever ran last. Comparing with a byte array compares the characters
        // of the tag, not its address.
        if (QTest::currentDataTag() == QByteArrayLiteral("several lines"))
            test::screenshot(view, QStringLiteral("product-page"), theme());
    }

    void noLeadsCountZero()
    {
        ScreensRig rig;
        // The leads are emptied before the view is built. Both counts must then read "0" rather
        // than disappear from the page.
        rig->review().setLeads({});
        auto& view = rig.show(productView(rig));
        QCOMPARE(view.value(QStringLiteral("People found")), std::optional(QStringLiteral("0")));
        QCOMPARE(view.value(QStringLiteral("Posted")), std::optional(QStringLiteral("0")));
    }

    void rowsOpenTheProductsPages()
    {
        ScreensRig rig;
        auto& view = rig.show(productView(rig));
        ProductRow* share = row(view, QStringLiteral("Share the list"));
        // An external row leaves the app, and its tooltip names the host it goes to. The voice row
        // further down is the opposite case: not external, and with no tooltip.
        QVERIFY(share && share->external());
        QCOMPARE(share->toolTip(), QStringLiteral("Opens on ") + rig.web->base().host());
        QTest::mouseClick(share, Qt::LeftButton);
        QCOMPARE(rig.desktop->opened.size(), 1);
        QCOMPARE(
            rig.desktop->opened.first().toString(), rig.web->base().toString() + QStringLiteral("#/product/p1/share"));
        // The event may arrive after the click has returned, so the test waits for it by name
        // before it reads the last event.
        QVERIFY(rig.waitForEvent(QStringLiteral("product_section_opened")));
        QCOMPARE(rig.events().last().second[u"section"].string(), std::optional(QStringLiteral("share")));

        // The voice row opens the editor here and records nothing.
        ProductRow* voice = row(view, QStringLiteral("Your voice"));
        QVERIFY(voice && !voice->external() && voice->toolTip().isEmpty());
        QTest::mouseClick(voice, Qt::LeftButton);
        rig.settle();
        // The count is still 1 from the share row, which shows that the voice row opened nothing
        // in the browser.
        QCOMPARE(rig.desktop->opened.size(), 1);
        QVERIFY(view.voiceSheet());
        QCOMPARE(view.voiceSheet()->productID(), QStringLiteral("p1"));
    }

    void productIDsGoOutAsOneSegment()
    {
        // An id with a slash and a query mark still names one product, and one path segment.
        const QString odd = QStringLiteral("a/b?c");
        // The slash must be sent as %2F and the query mark as %3F. Left as they are, the slash
        // would split the id into two path segments and the query mark would end the path, so the
        // service would see another address.
        ScreensRig rig(products({ FakeAccount::product(odd, QStringLiteral("Odd")) }));
        auto& view = rig.show(productView(rig));
        QTest::mouseClick(row(view, QStringLiteral("Your voice")), Qt::LeftButton);
        rig.settle();
        QTRY_COMPARE(view.voiceSheet()->state(), VoiceSheet::State::loaded);
        const QList<FakeRequest> gets = rig.requests("GET", QStringLiteral("api/products/*/voice"));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().path, QStringLiteral("api/products/a%2Fb%3Fc/voice"));
        // An id that is not the account's never reaches the service.
        VoiceSheet stray(rig->notices(), rig.model().findController(), QStringLiteral("../../admin"));
        rig.settle();
        QTRY_COMPARE(stray.state(), VoiceSheet::State::failed);
        QCOMPARE(stray.error(), std::optional(QStringLiteral("That product isn't in your account.")));
        // Still the one GET from the first sheet: the stray id was turned down before a request
        // was made.
        QCOMPARE(rig.requests("GET", QStringLiteral("api/products/*/voice")).size(), 1);
    }

    void voiceLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Split at the line breaks this gives " one ", "", "   " and "\ttwo". The two blank parts
        // are dropped and the others trimmed, leaving "one" and "two".
        QTest::newRow("blanks and tabs") << QStringLiteral(" one \n\n   \n\ttwo")
                                         << QStringList{ QStringLiteral("one"), QStringLiteral("two") };
        // Trimming covers Unicode spaces as well: the no-break space in front and the em space at
        // the end both go.
        QTest::newRow("no-break spaces") << QStringLiteral("\u00A0three\u2003")
                                         << QStringList{ QStringLiteral("three") };
        // The carriage return at the end is kept too. QString::trimmed() would remove it, so it
        // cannot stand in for the trimming used here.
        QTest::newRow("inner spaces stay") << QStringLiteral("a  b\r") << QStringList{ QStringLiteral("a  b\r") };
        // Splitting an empty string gives one empty part. It has to be dropped as a blank line, so
        // that the result is an empty list and not a list holding an empty string.
        QTest::newRow("empty") << QString() << QStringList();
    }
    void voiceLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        // The namespace is needed: inside the class the plain name finds this test slot, which
        // hides the function being tested.
        QCOMPARE(corvane::voiceLines(text), lines);
    }

    void voiceLoadsAndSavesTheWholeVoice()
    {
        ScreensRig rig;
        // The stored voice is uneven on purpose: a "voice" value that no button stands for, one
        // "dos" entry holding a line break, and no "donts" or "phrases". The test then follows
        // what each of these becomes when it is loaded and saved again.
        rig.account->voices.insert(QStringLiteral("p1"),
            QJsonObject{ { QStringLiteral("voice"), QStringLiteral("they") },
                { QStringLiteral("tone"), QStringLiteral("warm") },
                { QStringLiteral("dos"), QJsonArray{ QStringLiteral("be brief\nbe kind") } },
                { QStringLiteral("examples"), QJsonArray{ QStringLiteral("ex") } },
                { QStringLiteral("who"), QStringLiteral("Sam") },
                { QStringLiteral("learned_from"), QStringLiteral("tiny.io") },
                { QStringLiteral("x_handle"), QStringLiteral("@sam") } });
        VoiceSheet& sheet = rig.show(
            new VoiceSheet(rig->notices(), rig.model().findController(), QStringLiteral("p1")), { 520, 600 });
        QTRY_COMPARE(sheet.state(), VoiceSheet::State::loaded);
        QVERIFY(sheet.saveButton()->isEnabled());
        // A stored value of neither kind selects no segment.
        QVERIFY(!sheet.speakButton(QStringLiteral("i"))->isChecked());
        QVERIFY(!sheet.speakButton(QStringLiteral("we"))->isChecked());
        QCOMPARE(sheet.learnedFromText(), QStringLiteral("Learned from tiny.io."));
        QCOMPARE(sheet.dosEditor()->toPlainText(), QStringLiteral("be brief\nbe kind"));
        test::screenshot(sheet, QStringLiteral("voice-editor"), theme());

        // Clearing the tone sends an empty tone; the lists are read line by line.
        sheet.toneField()->selectAll();
        QTest::keyClick(sheet.toneField(), Qt::Key_Delete);
        sheet.dontsEditor()->setPlainText(QStringLiteral("  hype \n\n   \n\tjargon"));
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        rig.settle();
        QTRY_COMPARE(rig.requests("PUT", QStringLiteral("api/products/*/voice")).size(), 1);
        const QJsonObject sent = lastVoicePut(rig);
        QCOMPARE(sent.value(QStringLiteral("voice")).toString(), QStringLiteral("they"));
        // toString() gives an empty string for a missing key as well, so the comparison below
        // cannot tell a cleared tone from one left out. This line proves that the key was sent.
        QVERIFY(sent.contains(QStringLiteral("tone")));
        QCOMPARE(sent.value(QStringLiteral("tone")).toString(), QString());
        // The single stored entry "be brief\nbe kind" comes back as two entries, because saving
        // splits the editor's text at line breaks, whatever the list looked like when it was
        // loaded.
        QCOMPARE(sent.value(QStringLiteral("dos")).toArray(),
            (QJsonArray{ QStringLiteral("be brief"), QStringLiteral("be kind") }));
        QCOMPARE(sent.value(QStringLiteral("donts")).toArray(),
            (QJsonArray{ QStringLiteral("hype"), QStringLiteral("jargon") }));
        // This passes for a missing key as well as for an empty list. That the empty list is
        // really sent is checked in noVoiceSavesEmptyLists(), which compares the whole object.
        QCOMPARE(sent.value(QStringLiteral("phrases")).toArray(), QJsonArray());
        QCOMPARE(sent.value(QStringLiteral("examples")).toArray(), QJsonArray{ QStringLiteral("ex") });
        QCOMPARE(sent.value(QStringLiteral("who")).toString(), QStringLiteral("Sam"));
        QCOMPARE(sent.value(QStringLiteral("learned_from")).toString(), QStringLiteral("tiny.io"));
        QCOMPARE(sent.value(QStringLiteral("x_handle")).toString(), QStringLiteral("@sam"));
    }

    void noVoiceSavesEmptyLists()
    {
        ScreensRig rig;
        rig.web->script("GET", QStringLiteral("api/products/*/voice"), FakeAnswer::json("{\"voice\":null}"));
        VoiceSheet& sheet = rig.show(
            new VoiceSheet(rig->notices(), rig.model().findController(), QStringLiteral("p1")), { 520, 600 });
        QTRY_COMPARE(sheet.state(), VoiceSheet::State::loaded);
        QVERIFY(sheet.speakButton(QStringLiteral("i"))->isChecked());
        QVERIFY(sheet.learnedFromText().isEmpty());
        // The spy is connected before save(), so a close request that comes early is still
        // counted.
        QSignalSpy closed(&sheet, &VoiceSheet::closeRequested);
        sheet.save();
        rig.settle();
        QTRY_COMPARE(closed.size(), 1);
        // The whole object is compared, so extra keys fail the test. The "i" button is checked on
        // screen, yet no "voice" key is sent: a default that was merely shown is not saved as a
        // choice.
        QCOMPARE(lastVoicePut(rig),
            (QJsonObject{ { QStringLiteral("dos"), QJsonArray() }, { QStringLiteral("donts"), QJsonArray() },
                { QStringLiteral("phrases"), QJsonArray() } }));
        // Only the GET is scripted, so the PUT goes through to the fake account, which ends up
        // holding one voice.
        QCOMPARE(rig.account->voices.size(), 1);
    }

    void failures()
    {
        ScreensRig rig;
        rig.web->script("GET", QStringLiteral("api/products/*/voice"),
            FakeAnswer::json("{\"error\":\"boom\",\"message\":\"The voice store is down.\"}", 500));
        VoiceSheet& failed = rig.show(
            new VoiceSheet(rig->notices(), rig.model().findController(), QStringLiteral("p1")), { 520, 600 });
        QTRY_COMPARE(failed.state(), VoiceSheet::State::failed);
        QVERIFY(!failed.saveButton()->isEnabled());
        // The error is an optional and is read here without a check, which relies on the failed
        // state awaited above having set one.
        QVERIFY(!failed.error()->isEmpty());
        test::screenshot(failed, QStringLiteral("voice-editor-failed"), theme());
        QSignalSpy cancelled(&failed, &VoiceSheet::closeRequested);
        QTest::mouseClick(failed.cancelButton(), Qt::LeftButton);
        QCOMPARE(cancelled.size(), 1);

        // A failed save keeps the sheet and says why, as an error.
        rig.web->resetScripts();
        // The scripts were cleared first because the 500 for GET would otherwise stop this second
        // sheet from loading. Now loading works and only the save fails.
        rig.web->script("PUT", QStringLiteral("api/products/*/voice"),
            FakeAnswer::json("{\"error\":\"boom\",\"message\":\"Try later.\"}", 500));
        VoiceSheet& sheet = rig.show(
            new VoiceSheet(rig->notices(), rig.model().findController(), QStringLiteral("p1")), { 520, 600 });
        QTRY_COMPARE(sheet.state(), VoiceSheet::State::loaded);
        QSignalSpy closed(&sheet, &VoiceSheet::closeRequested);
        // Two saves with no event loop between them must give two requests: the second is not
        // dropped because the first has no answer yet.
        sheet.save();
        sheet.save();
        rig.settle();
        QTRY_COMPARE(rig.requests("PUT", QStringLiteral("api/products/*/voice")).size(), 2);
        QTRY_VERIFY(rig->notices().toast().has_value());
        // Only the fixed start of the message is compared; what follows it is left open here.
        QVERIFY(rig->notices().toast()->startsWith(QStringLiteral("Couldn't save: ")));
        QVERIFY(rig->notices().toastIsError());
        QCOMPARE(closed.size(), 0);
    }

    // Save is the sheet's main action: Return saves even while Cancel has the keyboard.
    void returnSavesTheVoice()
    {
        ScreensRig rig;
        auto& view = rig.show(productView(rig));
        QTest::mouseClick(row(view, QStringLiteral("Your voice")), Qt::LeftButton);
        rig.settle();
        QTRY_COMPARE(view.voiceSheet()->state(), VoiceSheet::State::loaded);
        QVERIFY(qobject_cast<PrimaryButton*>(view.voiceSheet()->saveButton()));
        auto* cancel = qobject_cast<QPushButton*>(view.voiceSheet()->cancelButton());
        cancel->setFocus(Qt::TabFocusReason);
        // In a QDialog a push button with autoDefault becomes the default button when it gets the
        // focus, and Return would then press Cancel. The focus is set first so that this check
        // sees that effect.
        QVERIFY(!cancel->isDefault());
        // The key goes to the Cancel button itself, so the PUT awaited below can come only if
        // Return is passed on to Save.
        QTest::keyClick(cancel, Qt::Key_Return);
        QTRY_COMPARE(rig.requests("PUT", QStringLiteral("api/products/*/voice")).size(), 1);
        QTRY_COMPARE(rig->notices().toast(), QStringLiteral("Voice saved. New drafts will use it."));
    }

    void cancelLeavesASaveRunning()
    {
        ScreensRig rig;
        // The delay of 150 ms keeps the save unanswered while Cancel is clicked. With an immediate
        // answer the sheet could close because the save succeeded, and the test would prove
        // nothing about Cancel.
        rig.web->script("PUT", QStringLiteral("api/products/*/voice"), FakeAnswer::json("{\"voice\":{}}").delayed(150));
        auto& view = rig.show(productView(rig));
        QTest::mouseClick(row(view, QStringLiteral("Your voice")), Qt::LeftButton);
        rig.settle();
        QTRY_COMPARE(view.voiceSheet()->state(), VoiceSheet::State::loaded);
        view.voiceSheet()->save();
        QTest::mouseClick(view.voiceSheet()->cancelButton(), Qt::LeftButton);
        rig.settle();
        // The dialog must go first and the toast come after it, so the save and its message cannot
        // depend on the sheet still existing.
        QTRY_VERIFY(!view.voiceDialog());
        QTRY_VERIFY(rig->notices().toast().has_value());
        QCOMPARE(*rig->notices().toast(), QStringLiteral("Voice saved. New drafts will use it."));
    }
};

QTEST_MAIN(TestProductPage)
#include "tst_productpage.moc"
