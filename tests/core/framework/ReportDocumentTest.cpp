/*
 * Tests a report kept as a plain list of variants and its two outputs, an XHTML page and nested
 * data maps. An item's shape decides its meaning: a bare string is a text, and lists of different
 * shapes are headings, sections, name-value pairs or tables. The tests build such lists through
 * the add functions or by hand and compare the output exactly. XHTML is also parsed again, which
 * proves it well formed and shows that escaped text comes back unchanged.
 */
#include "core/framework/ReportDocument.h"

#include "tests/support/QtPrinters.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace {

// Compared character for character with the generated page, so any change to the page's markup or
// styles has to be repeated here. %1 marks the place of the title.
const char* const pageHead =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "<head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
    "<title>%1</title>\n"
    "<style type=\"text/css\">\n"
    "body {font-size:105%; background-color:rgb(255,255,255); font-family:Arial, Helvetica, sans-serif;}\n"
    ".main {width:900px; margin:30px;}\n"
    ".main h1 {font-size:130%; width:auto; color:#336699; font-weight:200;}\n"
    ".main table {padding:5px 0px; margin-top:10px;}\n"
    ".main p {margin-top: 10px;}\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<div class=\"main\">\n";
const char* const pageTail = "</div>\n</body>\n</html>\n";

// Inserts the title as it stands, without escaping, so it suits titles that contain no markup
// characters.
QString page(const QString& title, const QString& body)
{
    return QString(pageHead).replace("%1", title) + body + pageTail;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed parse
// the caller therefore goes on with whatever document there is.
QDomDocument parsed(const QString& xhtml)
{
    QDomDocument dom;
    QString error;
    int line = 0;
    EXPECT_TRUE(dom.setContent(xhtml, true, &error, &line)) << error.toStdString() << " at line " << line;
    return dom;
}

} // namespace

TEST(ReportDocument, CellTextAndValue)
{
    // Plain doubles show up to nine significant digits without padding: 1234567.891 loses its last
    // digit, and 0.1 stays 0.1. A number cell uses its own format and precision, so 12345.678 with
    // 'e' and 3 gives 1.235e+04. A map that lacks the precision gives an empty text.
    const struct {
        QVariant cell;
        const char* text;
    } cases[] = {
        {1234567.891, "1234567.89"},
        {1.0 / 3, "0.333333333"},
        {0.1, "0.1"},
        {numberCell('f', 2, 3.14159), "3.14"},
        {numberCell('e', 3, 12345.678), "1.235e+04"},
        {QVariantMap{{"value", 2.5}, {"format", QChar('f')}}, ""},
        {42, "42"},
        {QString("plain"), "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cellText(c.cell), QString(c.text)) << c.text;

    // The value comes back at full precision; the format affects only the text.
    EXPECT_EQ(cellValue(numberCell('f', 2, 3.14159)), QVariant(3.14159));
    // The 7 goes in as an int, but a number taken from a map comes out as a double.
    EXPECT_EQ(cellValue(QVariantMap{{"value", 7}}).userType(), QMetaType::Double);
    EXPECT_EQ(cellValue(QString("x")), QVariant(QString("x")));
    const QVariantMap cell = numberCell('g', 4, 1.5);
    // The format letter has to be stored as a QChar, not as a string or a number.
    EXPECT_EQ(cell.value("format").userType(), QMetaType::QChar);
    EXPECT_EQ(cell.value("precision"), QVariant(4));
}

TEST(ReportDocument, XhtmlPageOfEveryItemForm)
{
    ReportDocument report;
    report.addText("Summary");
    report.addHeading("Heading only");
    report.addSection("Section", {QString("line one"), 2.5});
    // 0.125 lies exactly between 0.12 and 0.13 at two decimals, and 0.13 is expected.
    report.addNameValues({{"Markers", 12}, {"Rate", numberCell('f', 2, 0.125)}, {"Mode", QString("fast")}});
    report.addTable({"Marker", "Beta", "P"}, {{QString("rs1"), 0.5, numberCell('e', 2, 0.00012)}});
    QVariantList doc = report.items();
    // The QVariant wrapper keeps the list as one item. Appending a bare QVariantList would splice
    // in its elements, which for an empty list adds nothing at all.
    doc.append(QVariant(QVariantList()));                           // empty: nothing
    // With three entries the row cannot be a name-value pair, so it is shown as a table header
    // without data rows.
    doc.append(QVariant(QVariantList{QVariant(QVariantList{1, 2, 3})})); // only its first row
    doc.append(17);                                                 // not an item

    // The widths come to 175 per column: 350 for the two columns of pairs, 525 for three. In the
    // pair table only the first row carries a cell width.
    const QString body =
        "<h1>Summary</h1>\n"
        "<p><strong>Heading only</strong>\n</p>"
        "<p><strong>Section</strong>\n<br/>\nline one<br/>\n2.5<br/>\n</p>"
        "<table width=\"350\" border=\"0\">\n"
        "<tr>\n<td width=\"250\">Markers</td>\n<td>12</td>\n</tr>\n"
        "<tr>\n<td>Rate</td>\n<td>0.13</td>\n</tr>\n"
        "<tr>\n<td>Mode</td>\n<td>fast</td>\n</tr>\n"
        "</table>\n"
        "<table width=\"525\" border=\"0\">\n"
        "<tr>\n<td><strong>Marker</strong></td>\n<td><strong>Beta</strong></td>\n<td><strong>P</strong></td>\n</tr>\n"
        "<tr>\n<td>rs1</td>\n<td>0.5</td>\n<td>1.20e-04</td>\n</tr>\n"
        "</table>\n"
        "<table width=\"525\" border=\"0\">\n"
        "<tr>\n<td><strong>1</strong></td>\n<td><strong>2</strong></td>\n<td><strong>3</strong></td>\n</tr>\n"
        "</table>\n";
    const QString xhtml = toXhtml(doc, "Results");
    EXPECT_EQ(xhtml, page("Results", body));
    EXPECT_EQ(parsed(xhtml).documentElement().tagName(), QString("html"));
    // Without items the page frame is still complete, with nothing between head and tail.
    EXPECT_EQ(toXhtml(QVariantList(), "Empty"), page("Empty", ""));
}

TEST(ReportDocument, XhtmlEscapesTextsButKeepsTheItems)
{
    ReportDocument report;
    report.addText("p < 0.05 & \"strong\"");
    report.addNameValues({{"<b>bold</b>", QString("a&b")}});
    const QString xhtml = report.toXhtml("R&D <draft>");
    EXPECT_TRUE(xhtml.contains("<h1>p &lt; 0.05 &amp; &quot;strong&quot;</h1>\n"));
    EXPECT_TRUE(xhtml.contains("<title>R&amp;D &lt;draft&gt;</title>"));
    EXPECT_FALSE(xhtml.contains("<b>"));

    const QDomDocument dom = parsed(xhtml);
    // Parsing undoes one level of escaping, so getting the original text back shows that it was
    // escaped exactly once.
    EXPECT_EQ(dom.elementsByTagName("h1").at(0).toElement().text(), QString("p < 0.05 & \"strong\""));
    EXPECT_EQ(dom.elementsByTagName("title").at(0).toElement().text(), QString("R&D <draft>"));
    EXPECT_EQ(dom.elementsByTagName("td").at(0).toElement().text(), QString("<b>bold</b>"));
    // Escaping happens while the page is written; the stored items keep the raw text.
    EXPECT_EQ(report.items().first(), QVariant(QString("p < 0.05 & \"strong\"")));
}

TEST(ReportDocument, ItemForms)
{
    ReportDocument report;
    report.addText("t");
    report.addHeading("h");
    report.addNameValues({{"n", 1}});
    report.addTable({"a", "b", "c"}, {{1}, {1, 2, 3, 4}});
    // A heading is a list with one string, pairs are a list of two-element lists, and a table is a
    // list of rows with the header first. Rows are kept as given: under three columns, the row of
    // one is not padded and the row of four is not cut.
    const QVariantList expected{
        QString("t"),
        QVariant(QVariantList{QString("h")}),
        QVariant(QVariantList{QVariant(QVariantList{QString("n"), 1})}),
        QVariant(QVariantList{QVariant(QVariantList{QString("a"), QString("b"), QString("c")}),
                              QVariant(QVariantList{1}), QVariant(QVariantList{1, 2, 3, 4})}),
    };
    EXPECT_EQ(report.items(), expected);

    ReportDocument copy = report;
    // The copy is independent, so the original keeps its 4 items.
    copy.addText("more");
    EXPECT_EQ(report.count(), 4);
    EXPECT_EQ(copy.count(), 5);
}

TEST(ReportDocument, TableData)
{
    // No text item: one map titled with the default title.
    EXPECT_EQ(tableData(QVariantList(), "Default"), QVariant(QVariantMap{{"title", QString("Default")}}));

    QVariantList doc;
    // Comes before any text, yet ends up in the map of the first text and not in one of its own.
    addNameValues(doc, {{"before", 1}});
    addText(doc, "First");
    // The heading becomes the key and the lines its list, with the number cell reduced to the
    // plain 2.25.
    addSection(doc, "Lines", {numberCell('f', 1, 2.25), QString("x")});
    addHeading(doc, "Empty heading");
    addTable(doc, {"a", "b", "c"}, {{1, numberCell('f', 2, 0.5), QString("z")}});
    // A table without data rows is left out and uses up no number, as is the heading without lines
    // above.
    addTable(doc, {"only", "header", "row"}, {});
    // Each further text closes the current map and starts the next.
    addText(doc, "Second");
    addNameValues(doc, {{"k", numberCell('f', 0, 3.0)}, {"v", QString("w")}});
    // The first row is taken as a pair; the row with a single element is skipped.
    doc.append(QVariant(QVariantList{QVariant(QVariantList{QString("name"), 9}), QVariant(QVariantList{QString("short")})}));
    // Table numbers run on across the maps, so this one is table2 even though it is the first in
    // its map.
    addTable(doc, {"x", "y", "z"}, {{7, 8, 9}});

    const QVariantMap first{
        {"before", 1},
        {"title", QString("First")},
        {"Lines", QVariantList{2.25, QString("x")}},
        {"table1", QVariantList{QVariant(QVariantList{QString("a"), QString("b"), QString("c")}),
                                QVariant(QVariantList{1, 0.5, QString("z")})}},
    };
    const QVariantMap second{
        {"title", QString("Second")},
        {"k", 3.0},
        {"v", QString("w")},
        {"name", 9},
        {"table2", QVariantList{QVariant(QVariantList{QString("x"), QString("y"), QString("z")}),
                                QVariant(QVariantList{7, 8, 9})}},
    };
    const QVariant data = tableData(doc, "Default");
    // Two texts give a list of maps, while a single text gives the map itself, so the type is
    // checked before converting.
    ASSERT_EQ(data.userType(), QMetaType::QVariantList);
    const QVariantList parts = data.toList();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0).toMap(), first);
    EXPECT_EQ(parts.at(1).toMap(), second);

    // One text item: the map itself.
    ReportDocument single;
    single.addText("Only");
    EXPECT_EQ(single.tableData("Default"), QVariant(QVariantMap{{"title", QString("Only")}}));
}
