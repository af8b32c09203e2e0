/*
 * Keeps samples in the order they were added, with a map back from sample to position and optional
 * parent lists that run parallel to the samples.
 */
#include "impute/io/model/SampleSet.h"

#include "impute/io/model/SampleRegistry.h"

SampleSet::SampleSet() : d(new SampleSetData) {}

void SampleSet::add(int sample)
{
    // The size before the append is the new sample's position, so this line must come first.
    d->positions.insert(sample, d->samples.size());
    d->samples.append(sample);
}

void SampleSet::addWithParents(int sample, int father, int mother)
{
    // The parent lists grow only here. Mixing in plain add() calls would shift later parents to
    // wrong positions, and hasParents() would turn false.
    add(sample);
    d->fathers.append(father);
    d->mothers.append(mother);
}

bool SampleSet::hasParents() const
{
    return d->samples.size() == d->fathers.size() && d->samples.size() == d->mothers.size();
}

QByteArray SampleSet::sampleName(int position) const
{
    if (position < 0 || position >= d->samples.size())
        return QByteArray();
    return SampleRegistry::name(d->samples.at(position));
}
