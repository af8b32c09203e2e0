/*
 * Collects name/value pairs and table cells as they arrive and turns them into items of one
 * report. Pairs and tables are held back until the next section begins, and reportItems() starts
 * an untitled section to push out the last ones. A table's columns must be added before its cells,
 * because the size of the header decides where a row ends.
 */
#include "vudi/VtrVudiLink.h"

namespace {

QString utf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

void VtrVudiLink::addReportLine(const char* text)
{
    // Text goes straight into the report, so it comes out ahead of pairs or a table still held
    // back.
    m_report.addText(utf8(text));
}

void VtrVudiLink::beginReportSection(const char* title)
{
    if (!m_reportPairs.isEmpty()) {
        m_report.addNameValues(m_reportPairs);
        m_reportPairs.clear();
    }
    if (!m_reportHeader.isEmpty()) {
        // A row with fewer cells than the header stays current and goes on
        // with the next table's cells.
        closeReportRow();
        m_report.addTable(m_reportHeader, m_reportRows);
        m_reportHeader.clear();
        m_reportRows.clear();
    }
    const QString heading = utf8(title);
    if (!heading.isEmpty())
        m_report.addHeading(heading);
}

void VtrVudiLink::addReportValueUInt(const char* name, unsigned int value)
{
    m_reportPairs.append(qMakePair(utf8(name), QVariant(int(value))));
}

void VtrVudiLink::addReportValueDouble(const char* name, double value)
{
    m_reportPairs.append(qMakePair(utf8(name), QVariant(value)));
}

void VtrVudiLink::addReportValueText(const char* name, const char* value)
{
    m_reportPairs.append(qMakePair(utf8(name), QVariant(utf8(value))));
}

void VtrVudiLink::addReportColumn(const char* name)
{
    m_reportHeader.append(utf8(name));
}

void VtrVudiLink::closeReportRow()
{
    // With three columns, the fourth cell moves the first three into m_reportRows and then starts
    // a new row; two cells alone stay where they are.
    if (m_reportRow.size() >= m_reportHeader.size()) {
        m_reportRows.append(m_reportRow);
        m_reportRow.clear();
    }
}

// A row is closed by the first cell that does not fit in it.
void VtrVudiLink::addReportCell(const QVariant& cell)
{
    closeReportRow();
    m_reportRow.append(cell);
}

void VtrVudiLink::addReportCellUInt(unsigned int value)
{
    addReportCell(QVariant(int(value)));
}

void VtrVudiLink::addReportCellDouble(double value)
{
    addReportCell(QVariant(value));
}

void VtrVudiLink::addReportCellText(const char* text)
{
    addReportCell(QVariant(utf8(text)));
}

QVariantList VtrVudiLink::reportItems()
{
    beginReportSection(nullptr);
    return m_report.items();
}
