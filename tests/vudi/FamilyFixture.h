#pragma once

#include "core/datasets/DataView.h"
#include "core/datasets/DsfDataSet.h"

#include <QTemporaryDir>

#include <memory>

// A small family data set in a DSF file: 25 rows; columns family, individual,
// father, mother (rows 0 to 2 set, the rest missing), the phenotypes
// "height" (double) and "group" (categorical), and the genotype markers
// "m1" (alleles A, G), "m49" (49 alleles) and "m50" (50 alleles).
class FamilyFixture
{
public:
    static constexpr int rows = 25;

    FamilyFixture();
    ~FamilyFixture();

    bool ok = false;
    QTemporaryDir dir;
    std::unique_ptr<DsfDataSet> set;
    DataView base;
    DataView pheno;  // columns 4, 5
    DataView marker; // columns 6, 7, 8
};
