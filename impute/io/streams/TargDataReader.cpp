/*
 * Runs the shared record window over the target records. The window's fill calls advance without
 * arguments, so a small adapter carries the families along; it holds references and lives for one
 * fill.
 */
#include "impute/io/streams/TargDataReader.h"

namespace {

// The reader's record source with the families bound to every advance.
struct FamilySource {
    TargDataReader& reader;
    FamilyTable& families;

    bool hasNextRecord() const { return reader.hasNextRecord(); }
    TargRecord nextRecord() const { return reader.nextRecord(); }
    void advance() { reader.advance(families); }
};

}  // namespace

void TargDataReader::keepLast(int n)
{
    m_window.keepLast(n);
}

void TargDataReader::advanceWindow(int size, FamilyTable& families)
{
    FamilySource source{*this, families};
    m_window.fill(size, source);
}

int TargDataReader::nRecords() const
{
    return m_window.records().size();
}

bool TargDataReader::lastWindowOnChrom() const
{
    // This only peeks at the next record, so the reader itself can be the source without any
    // families.
    return m_window.lastOnChromosome(*this);
}

MarkerList TargDataReader::markers() const
{
    return m_window.markers();
}
