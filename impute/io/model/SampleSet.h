#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>

class SampleSetData : public QSharedData {
public:
    QList<int> samples;
    QList<int> fathers;
    QList<int> mothers;
    QMap<int, int> positions;
};

// Ordered set of samples (registry indices). Per-sample arrays everywhere are
// indexed by a sample's position in one set. Built by appending, then only read.
class SampleSet {
public:
    SampleSet();

    void add(int sample);
    void addWithParents(int sample, int father, int mother);

    int size() const { return d->samples.size(); }
    int sampleAt(int position) const
    {
        Q_ASSERT(position >= 0 && position < d->samples.size());
        return d->samples.at(position);
    }
    // -1 when absent or when the set carries no parents.
    int father(int position) const { return d->fathers.value(position, -1); }
    int mother(int position) const { return d->mothers.value(position, -1); }
    // -1 when the sample is not in the set.
    int position(int sample) const { return d->positions.value(sample, -1); }
    bool hasParents() const;
    // Empty when the position holds no registered sample.
    QByteArray sampleName(int position) const;
    const QList<int>& samples() const { return d->samples; }

    // Sets are equal only when they share their data.
    bool operator==(const SampleSet& other) const { return d == other.d; }
    bool operator!=(const SampleSet& other) const { return d != other.d; }

private:
    QSharedDataPointer<SampleSetData> d;
};

Q_DECLARE_TYPEINFO(SampleSet, Q_MOVABLE_TYPE);
