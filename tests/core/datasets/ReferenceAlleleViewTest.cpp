/*
 * Checks how genotype texts such as A_G are turned into allele lists, variant types and numeric
 * codes. Each test fills the fixture's view through open(), giving one list of genotypes per
 * column and, optionally, one reference allele per column. It then reads a column through
 * ReferenceAlleleView or genotypeCodes(). The two must agree on which allele is the reference,
 * because a code is the number of other alleles in a row, or a yes/no form of that number.
 */
#include "core/datasets/GenotypeCoding.h"
#include "core/datasets/ReferenceAlleleView.h"
#include "GenotypeViewFixture.h"

#include <cmath>

namespace {

class ReferenceAlleleViewTest : public GenotypeViewFixture
{
};

TEST_F(ReferenceAlleleViewTest, ReferenceComesFirst)
{
    // Column 0 holds A, G, G, G, so G counts 3 and A counts 1. The lower-case reference "g" still
    // matches G.
    open({{"A_G", "G_G"}, {"A_G", "A_G"}}, {"g", "T"});
    ReferenceAlleleView r(view, 0, 3);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.alleles, (QVector<QByteArray>{"G", "A"}));
    int a = 0, b = 0;
    // Indexes point into alleles, where the reference is at 0. A_G therefore gives 1 for A and 0
    // for G, in the order written.
    r.alleleIndexes(0, &a, &b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(1, 0));
    EXPECT_EQ(r.alleleCounts, (QVector<int>{3, 1}));
    EXPECT_EQ(r.variantTypeName(), "SNV");
    // Additive coding counts the non-reference alleles in each row: one in A_G, none in G_G.
    EXPECT_EQ(genotypeCodes(view, 0, CodingAdditive, 3, false, nullptr, nullptr, nullptr), (QVector<double>{1, 0}));

    // The reference field can be given by name as well as by index. T occurs in no row but still
    // takes the first place, which makes three alleles, so the column is not valid and has no
    // variant type.
    ReferenceAlleleView three(view, 1, "Ref");
    EXPECT_EQ(three.alleles, (QVector<QByteArray>{"T", "A", "G"}));
    EXPECT_FALSE(three.valid);
    EXPECT_EQ(three.variantType(), 0);
    EXPECT_EQ(ReferenceAlleleView(view, 1, "ref").alleleCount, -1) << "field names compare exactly";
}

TEST_F(ReferenceAlleleViewTest, VariantTypes)
{
    // The dash stands for an absent allele: as the reference it makes an insertion, as the other
    // allele a deletion. SNV needs single letters, so AT against G is a substitution. The last
    // case has no second allele, and its three-letter reference still gives Substitution.
    const struct {
        const char* reference;
        const char* genotype;
        const char* type;
    } cases[] = {
        {"A", "A_G", "SNV"},        {"-", "-_AT", "Insertion"}, {"AT", "AT_-", "Deletion"},
        {"AT", "AT_G", "Substitution"}, {"ACG", "ACG_ACG", "Substitution"},
    };
    QVector<QVector<QByteArray>> columns;
    QVector<QByteArray> references;
    for (const auto& c : cases) {
        // Each case becomes a column with a single row, so the same index finds both the column
        // and its case below.
        columns << QVector<QByteArray>{c.genotype};
        references << c.reference;
    }
    open(columns, references);
    for (int i = 0; i < columns.size(); ++i)
        EXPECT_EQ(ReferenceAlleleView(view, i, 3).variantTypeName(), cases[i].type) << cases[i].reference;
}

TEST_F(ReferenceAlleleViewTest, CodingsAgainstTheMajorAllele)
{
    // A occurs five times and G three times, so A becomes the reference when the field index is
    // -1. The ?_? row is missing and is coded as minus infinity.
    open({{"A_A", "A_G", "G_G", "?_?", "A_A"}});
    const struct {
        int coding;
        QVector<double> codes;
    } cases[] = {
        {CodingAdditive, {0, 1, 2, -INFINITY, 0}},
        {CodingDominant, {0, 1, 1, -INFINITY, 0}},
        {CodingRecessive, {0, 0, 1, -INFINITY, 0}},
    };
    for (const auto& c : cases) {
        QString other, reference;
        QVector<int> counts;
        EXPECT_EQ(genotypeCodes(view, 0, c.coding, -1, false, &other, &reference, &counts), c.codes) << c.coding;
        // The counts are rows with zero, one and two copies of the other allele, then the missing
        // rows. They come from the genotypes, so they stay the same for each coding.
        EXPECT_EQ(counts, (QVector<int>{2, 1, 1, 1}));
        EXPECT_EQ(reference, "A");
        EXPECT_EQ(other, "G");
    }
}

TEST_F(ReferenceAlleleViewTest, ReferenceModeEdgeCases)
{
    open({{"A_A", "A_C", "G_C"}, {"A_A", "A_G", "G_G"}}, {"A", ""});
    // The strings start as "x" so that the isEmpty() checks at the end show that the call clears
    // them.
    QString other = "x", reference = "x";
    QVector<int> counts;
    // Three alleles: left uncoded unless multi-allelic columns are allowed.
    EXPECT_EQ(genotypeCodes(view, 0, CodingAdditive, 3, false, nullptr, nullptr, nullptr),
              (QVector<double>(3, -INFINITY)));
    // With several other alleles allowed, they are counted together: G_C holds no A and so codes
    // as 2, and both alleles are named in the text for the other allele.
    EXPECT_EQ(genotypeCodes(view, 0, CodingAdditive, 3, true, &other, &reference, &counts),
              (QVector<double>{0, 1, 2}));
    EXPECT_EQ(counts, (QVector<int>{1, 1, 1, 0}));
    EXPECT_EQ(reference, "A");
    EXPECT_EQ(other, "C,G");
    // No reference for the marker: nothing coded, every row counted missing.
    EXPECT_EQ(genotypeCodes(view, 1, CodingAdditive, 3, false, &other, &reference, &counts),
              (QVector<double>(3, -INFINITY)));
    EXPECT_EQ(counts, (QVector<int>{0, 0, 0, 3}));
    EXPECT_TRUE(reference.isEmpty());
    EXPECT_TRUE(other.isEmpty());
}

TEST_F(ReferenceAlleleViewTest, DescribeColumns)
{
    // The expected text keeps a comma and a space after the last list item and ends with a blank
    // line. A view without columns gives an empty text.
    open({{"A_G", "G_G"}}, {"g"});
    EXPECT_EQ(describeGenotypeColumns(view), "   < Column g0 >  \n"
                                             "Type: SNV\n"
                                             "Valid: yes\n"
                                             "Ref Allele: G\n"
                                             "Alt Allele: A\n"
                                             "Size: 1\n"
                                             "Alleles: G, A, \n"
                                             "Allele Counts: 3, 1, \n"
                                             "\n");
    EXPECT_EQ(describeGenotypeColumns(DataView()), "");
}

} // namespace
