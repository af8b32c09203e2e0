#pragma once

#include "impute/io/model/HapPair.h"

#include <QList>

class FamilyTable;

// Orders each duo or trio offspring's pair so that its first haplotype
// carries the alleles of its father (a duo's one parent) and its second those
// of its mother, at every heterozygous marker where the parents' pairs tell
// which allele came from whom. Consensus phasing merges every sample alone,
// and where the draws split evenly on an offspring's phase its majority vote
// between neighbouring markers may swap the two haplotypes; between such
// markers each offspring keeps the relative phase it had.
QList<HapPair> orientOffspringToParents(QList<HapPair> pairs, const FamilyTable& families);
