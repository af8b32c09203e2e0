/*
 * Forwards window handling to the shared record window and passes itself as the record source, so
 * a subclass that overrides the three source methods reuses the rest; the versions here describe
 * an empty source.
 */
#include "impute/io/streams/RefDataReader.h"

bool RefDataReader::hasNext() const
{
    return false;
}

void RefDataReader::keepLast(int n)
{
    m_window.keepLast(n);
}

void RefDataReader::advanceWindow(int size)
{
    m_window.fill(size, *this);
}

int RefDataReader::nRecords() const
{
    return m_window.records().size();
}

bool RefDataReader::lastWindowOnChrom() const
{
    return m_window.lastOnChromosome(*this);
}

MarkerList RefDataReader::markers() const
{
    return m_window.markers();
}

bool RefDataReader::hasNextRecord() const
{
    return false;
}

RefRecord RefDataReader::nextRecord() const
{
    return RefRecord();
}

void RefDataReader::advance() {}
