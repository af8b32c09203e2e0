/*
 * Builds a report as a nested QVariantList and renders it either as an XHTML page or as plain maps
 * and lists. An item's kind is told only by its shape: a string is text, a list that starts with a
 * string is a paragraph, and a list that starts with a list is a table. Both renderers walk the
 * items in order and test these shapes alike, so a new kind of item needs a branch in each. The
 * class forwards to the free functions.
 */
#include "core/framework/ReportDocument.h"

namespace {

bool isNumberCell(const QVariantMap& map)
{
    return map.contains(QStringLiteral("value")) && map.contains(QStringLiteral("format"))
           && map.contains(QStringLiteral("precision"));
}

// Cell and title texts are escaped so that any text keeps the page
// well-formed and cannot add mark-up of its own.
QString markup(const QVariant& cell) { return cellText(cell).toHtmlEscaped(); }

// Needs a list that is not empty, which toXhtml checks before the call. The title goes out in
// bold; a lone title, as addHeading stores it, gets no line break.
void writeParagraph(QString& page, const QVariantList& item)
{
    page += QStringLiteral("<p>");
    page += QStringLiteral("<strong>") + markup(item.first()) + QStringLiteral("</strong>\n");
    if (item.size() >= 2) {
        page += QStringLiteral("<br/>\n");
        for (int i = 1; i < item.size(); ++i)
            page += markup(item.at(i)) + QStringLiteral("<br/>\n");
    }
    page += QStringLiteral("</p>");
}

// The first row fixes the layout: two cells give a width of 350 and a plain name column, while
// three give 525 and a bold header row. Later rows are written with as many cells as they have.
void writeTable(QString& page, const QVariantList& item)
{
    const QVariantList first = item.first().toList();
    const int n = first.size();
    page += QStringLiteral("<table width=\"%1\" border=\"0\">\n").arg(175 * n);
    page += QStringLiteral("<tr>\n");
    for (int i = 0; i < n; ++i) {
        if (n >= 3)
            page += QStringLiteral("<td><strong>") + markup(first.at(i)) + QStringLiteral("</strong></td>\n");
        else if (i == 0)
            page += QStringLiteral("<td width=\"250\">") + markup(first.at(i)) + QStringLiteral("</td>\n");
        else
            page += QStringLiteral("<td>") + markup(first.at(i)) + QStringLiteral("</td>\n");
    }
    page += QStringLiteral("</tr>\n");
    for (int r = 1; r < item.size(); ++r) {
        if (item.at(r).userType() != QMetaType::QVariantList)
            continue;
        page += QStringLiteral("<tr>\n");
        for (const QVariant& cell : item.at(r).toList())
            page += QStringLiteral("<td>") + markup(cell) + QStringLiteral("</td>\n");
        page += QStringLiteral("</tr>\n");
    }
    page += QStringLiteral("</table>\n");
}

bool isString(const QVariant& value) { return value.userType() == QMetaType::QString; }
// Tests the exact type: a QStringList has its own type id and does not count, so addTable has to
// copy its header into a QVariantList.
bool isList(const QVariant& value) { return value.userType() == QMetaType::QVariantList; }

} // namespace

void addText(QVariantList& doc, const QString& text) { doc.append(text); }

// Stores a paragraph that has a title and no lines. The outer QVariant keeps the list as one item;
// without it, append would pick the overload that adds the list's elements one by one.
void addHeading(QVariantList& doc, const QString& title) { doc.append(QVariant(QVariantList{title})); }

// There is no header, so the first pair is itself the first row, and its two cells mark the table
// as a name/value list. Without pairs an empty list is stored, which both renderers skip.
void addNameValues(QVariantList& doc, const QList<QPair<QString, QVariant>>& pairs)
{
    QVariantList table;
    for (const auto& pair : pairs)
        table.append(QVariant(QVariantList{pair.first, pair.second}));
    doc.append(QVariant(table));
}

// The header becomes row 0, so its length decides how the table is read later: with two header
// texts, tableData takes the header itself as a name and its value.
void addTable(QVariantList& doc, const QStringList& header, const QList<QVariantList>& rows)
{
    QVariantList table;
    QVariantList first;
    for (const QString& text : header)
        first.append(text);
    table.append(QVariant(first));
    for (const QVariantList& row : rows)
        table.append(QVariant(row));
    doc.append(QVariant(table));
}

void addSection(QVariantList& doc, const QString& title, const QVariantList& lines)
{
    QVariantList paragraph{title};
    paragraph += lines;
    doc.append(QVariant(paragraph));
}

// Keeps the full value beside its display format: numberCell('f', 2, 3.14159) reads as 3.14 in the
// page, while tableData still returns 3.14159.
QVariantMap numberCell(char format, int precision, double value)
{
    QVariantMap cell;
    cell.insert(QStringLiteral("value"), value);
    cell.insert(QStringLiteral("format"), QChar::fromLatin1(format));
    cell.insert(QStringLiteral("precision"), precision);
    return cell;
}

QString cellText(const QVariant& cell)
{
    // A bare double gets up to nine significant digits, so 1234567.891 becomes 1234567.89.
    if (cell.userType() == QMetaType::Double)
        return QStringLiteral("%1").arg(cell.toDouble(), 0, 'g', 9);
    if (cell.userType() == QMetaType::QVariantMap) {
        const QVariantMap map = cell.toMap();
        if (isNumberCell(map)) {
            const char format = map.value(QStringLiteral("format")).toChar().toLatin1();
            return QStringLiteral("%1").arg(map.value(QStringLiteral("value")).toDouble(), 0, format,
                                            map.value(QStringLiteral("precision")).toInt());
        }
    }
    return cell.toString();
}

QVariant cellValue(const QVariant& cell)
{
    if (cell.userType() == QMetaType::QVariantMap) {
        const QVariantMap map = cell.toMap();
        if (map.contains(QStringLiteral("value")))
            return map.value(QStringLiteral("value")).toDouble();
    }
    return cell;
}

QString toXhtml(const QVariantList& doc, const QString& title)
{
    QString page;
    page += QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n");
    page += QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\">\n");
    page += QStringLiteral("<head>\n");
    page += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n");
    page += QStringLiteral("<title>") + title.toHtmlEscaped() + QStringLiteral("</title>\n");
    page += QStringLiteral("<style type=\"text/css\">\n");
    page += QStringLiteral("body {font-size:105%; background-color:rgb(255,255,255); "
                           "font-family:Arial, Helvetica, sans-serif;}\n");
    page += QStringLiteral(".main {width:900px; margin:30px;}\n");
    page += QStringLiteral(".main h1 {font-size:130%; width:auto; color:#336699; font-weight:200;}\n");
    page += QStringLiteral(".main table {padding:5px 0px; margin-top:10px;}\n");
    page += QStringLiteral(".main p {margin-top: 10px;}\n");
    page += QStringLiteral("</style>\n");
    page += QStringLiteral("</head>\n");
    page += QStringLiteral("<body>\n");
    page += QStringLiteral("<div class=\"main\">\n");

    for (const QVariant& item : doc) {
        if (isString(item)) {
            page += QStringLiteral("<h1>") + markup(item) + QStringLiteral("</h1>\n");
            continue;
        }
        if (!isList(item))
            continue;
        const QVariantList list = item.toList();
        if (list.isEmpty())
            continue;
        if (isString(list.first()))
            writeParagraph(page, list);
        else if (isList(list.first()))
            writeTable(page, list);
    }

    page += QStringLiteral("</div>\n</body>\n</html>\n");
    return page;
}

// Name/value rows become map entries, a paragraph becomes a list under its title, and a wider
// table goes under table1, table2 and so on. When a name comes twice in a part, the later value
// stays. One part is returned as a map, several as a list of maps, so callers must check which
// they got.
QVariant tableData(const QVariantList& doc, const QString& defaultTitle)
{
    QVariantMap current;
    QVariantList parts;
    bool seenTitle = false;
    int tableNumber = 1;

    for (const QVariant& item : doc) {
        if (isString(item)) {
            // The first text item names the part already being filled, so entries found before it
            // stay in that part. Each later one closes the current part and opens a new map.
            if (seenTitle) {
                if (!current.isEmpty())
                    parts.append(current);
                current = QVariantMap();
            } else {
                seenTitle = true;
            }
            current.insert(QStringLiteral("title"), item);
            continue;
        }
        if (!isList(item))
            continue;
        const QVariantList list = item.toList();
        if (list.isEmpty())
            continue;
        if (isString(list.first())) {
            QVariantList values;
            for (int i = 1; i < list.size(); ++i)
                values.append(cellValue(list.at(i)));
            if (!values.isEmpty())
                current.insert(list.first().toString(), values);
        } else if (isList(list.first())) {
            const QVariantList first = list.first().toList();
            const int n = first.size();
            QVariantList rows;
            // A first row of two cells is data: [["x", 1], ["y", 2]] gives x = 1 and y = 2. With
            // three or more cells it is kept as the first of the rows.
            if (n == 2)
                current.insert(first.at(0).toString(), cellValue(first.at(1)));
            else if (n >= 3)
                rows.append(QVariant(first));
            for (int r = 1; r < list.size(); ++r) {
                if (!isList(list.at(r)))
                    continue;
                const QVariantList row = list.at(r).toList();
                if (n == 2) {
                    if (row.size() >= 2)
                        current.insert(row.at(0).toString(), cellValue(row.at(1)));
                } else {
                    QVariantList values;
                    for (const QVariant& cell : row)
                        values.append(cellValue(cell));
                    rows.append(QVariant(values));
                }
            }
            // A table with just a header row gets no entry and uses up no number. The counter runs
            // on across parts, so a part after the one with table1 continues with table2.
            if (list.size() > 1 && !rows.isEmpty()) {
                current.insert(QStringLiteral("table%1").arg(tableNumber), rows);
                ++tableNumber;
            }
        }
    }

    if (!seenTitle) {
        current.insert(QStringLiteral("title"), defaultTitle);
        return current;
    }
    if (parts.isEmpty())
        return current;
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

// The :: is needed in these forwarders, because inside the class the plain name finds the member,
// which hides the free function.
void ReportDocument::addText(const QString& text) { ::addText(doc, text); }
void ReportDocument::addHeading(const QString& title) { ::addHeading(doc, title); }
void ReportDocument::addNameValues(const QList<QPair<QString, QVariant>>& pairs)
{
    ::addNameValues(doc, pairs);
}
void ReportDocument::addTable(const QStringList& header, const QList<QVariantList>& rows)
{
    ::addTable(doc, header, rows);
}
void ReportDocument::addSection(const QString& title, const QVariantList& lines)
{
    ::addSection(doc, title, lines);
}
QString ReportDocument::toXhtml(const QString& title) const { return ::toXhtml(doc, title); }
QVariant ReportDocument::tableData(const QString& defaultTitle) const
{
    return ::tableData(doc, defaultTitle);
}
