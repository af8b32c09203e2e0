#pragma once

// Sums over the samples of one marker, from each sample's probabilities of
// carrying 0, 1 or 2 alleles other than allele 0: called count b and
// expected count E.
class DosageStats {
public:
    void reset() { *this = DosageStats(); }
    void accumulate(double q0, double q1, double q2);

    // Squared correlation of called and expected counts; 0 when either
    // hardly varies.
    double squaredCorrelation() const;
    // Variance of E over the expected variance; 0 when the latter is tiny.
    double varianceRatio() const;

    int count = 0;
    double sumB = 0;
    double sumBSquared = 0;
    double sumE = 0;
    double sumE2 = 0;
    double sumESquared = 0;
    double sumEB = 0;
};
