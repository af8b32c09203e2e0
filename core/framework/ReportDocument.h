#ifndef CORE_FRAMEWORK_REPORTDOCUMENT_H
#define CORE_FRAMEWORK_REPORTDOCUMENT_H

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// A report is an ordered QVariantList of items:
//   text item      a QString;
//   paragraph item a QVariantList [title QString, line, line, ...];
//   table item     a QVariantList [first row, row, ...], each row a
//                  QVariantList of cells; a first row of two cells makes a
//                  name/value list, three or more a table with a header.
// A cell is any QVariant; a number cell is a QVariantMap with "value"
// (double), "format" (QChar, as for QString::arg) and "precision" (int).

void addText(QVariantList& doc, const QString& text);
void addHeading(QVariantList& doc, const QString& title);
void addNameValues(QVariantList& doc, const QList<QPair<QString, QVariant>>& pairs);
void addTable(QVariantList& doc, const QStringList& header, const QList<QVariantList>& rows);
void addSection(QVariantList& doc, const QString& title, const QVariantList& lines);
QVariantMap numberCell(char format, int precision, double value);

// The report as an XHTML 1.0 Transitional page; texts are escaped for XML.
QString toXhtml(const QVariantList& doc, const QString& title);
QString cellText(const QVariant& cell);
// A number cell's value as a double; any other cell unchanged.
QVariant cellValue(const QVariant& cell);
// The report as maps and lists, one map per part begun by a text item.
QVariant tableData(const QVariantList& doc, const QString& defaultTitle);

// A report as a value; copies share the item list until one changes.
class ReportDocument
{
public:
    ReportDocument() = default;
    explicit ReportDocument(const QVariantList& items)
        : doc(items)
    {
    }

    void addText(const QString& text);
    void addHeading(const QString& title);
    void addNameValues(const QList<QPair<QString, QVariant>>& pairs);
    void addTable(const QStringList& header, const QList<QVariantList>& rows);
    void addSection(const QString& title, const QVariantList& lines);

    const QVariantList& items() const { return doc; }
    bool isEmpty() const { return doc.isEmpty(); }
    int count() const { return doc.size(); }
    void clear() { doc.clear(); }

    QString toXhtml(const QString& title) const;
    QVariant tableData(const QString& defaultTitle) const;

private:
    QVariantList doc;
};

#endif
