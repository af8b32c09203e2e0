/*
 * Renders the phenotype and computation option sets as labelled plain text. The two public text
 * functions read the options and append line after line to one string, with the cnv and qc flags
 * deciding which sections appear. Small helpers format numbers, yes/no values and enumeration
 * codes. They differ in where they put line breaks, so the order of the appended pieces matters.
 */
#include "vudi/AnalysisParametersText.h"

#include <QStringList>

namespace {

// Gives the bare word for templates that are filled in through arg; yesNoLine adds its own
// separator and line end.
QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The entry for a code of a listed enumeration; nothing for other codes.
QString listed(const QStringList& texts, int code)
{
    // The range is tested before indexing, so -1, or 3 with three texts, gives an empty string and
    // the caller's label stands without a value.
    return code >= 0 && code < texts.size() ? texts[code] : QString();
}

} // namespace

// Six significant digits, with an exponent for very large or small values: 0.05 stays "0.05",
// 1234567 becomes "1.23457e+06".
QString generalNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// Starts with a line break and ends without one, so it closes whatever line came before and the
// caller must end the last one. Code 1 for "phenotypes" gives "Transformation for phenotypes:
// Ranks".
QString transformationLine(const QString& word, int code)
{
    return QStringLiteral("\nTransformation for ") + word + QStringLiteral(":   ") +
           listed({QStringLiteral("None"), QStringLiteral("Ranks"), QStringLiteral("Z-Scores")}, code);
}

// Unlike transformationLine, this ends its own line and expects to start on a fresh one.
QString yesNoLine(const QString& label, bool value)
{
    return label + (value ? QStringLiteral(":   Yes\n") : QStringLiteral(":   No\n"));
}

// With qc set, only the rapid pedigree line is produced, whatever cnv is. Otherwise cnv leaves out
// the haplotype, MFBAT and permutation parts.
QString phenotypeOptionsText(const VudiPhenoOptions& options, bool cnv, bool qc)
{
    const VudiPhenoOptionsData* o = options.constData();
    QString t;
    if (!qc) {
        t += QStringLiteral("Maximum number of phenotypes in a group:   %1\n").arg(o->maxPhenosGroup());
        t += QStringLiteral("Minimum number of phenotypes in a group:   %1\n").arg(o->minPhenosGroup());
        t += QStringLiteral("Offset type:\n");
        // Type 4 is the one that carries a number; types 0 to 3 come from the list. Neither branch
        // ends the line, because the transformation line that follows begins with a break.
        if (o->phenoOffsetType() == 4)
            t += QStringLiteral("  User-specified offset of:  %1").arg(generalNumber(o->phenoOffset()));
        else
            t += listed({QStringLiteral("  No offset"), QStringLiteral("  Optimal power"),
                         QStringLiteral("  Phenotypic residuals (including E(X|HO))"),
                         QStringLiteral("  Standard phenotypic residuals")},
                        o->phenoOffsetType());
        t += transformationLine(QStringLiteral("phenotypes"), o->phenotypeTrans());
        t += transformationLine(QStringLiteral("predictors"), o->predictorTrans());
        t += transformationLine(QStringLiteral("interactions"), o->interactionTrans());
        // Ends the interactions line, so that the yes/no lines start on a new one.
        t += QStringLiteral("\n");
        t += yesNoLine(QStringLiteral("Compute all predictor sub-models"), o->allPredSubModels());
        t += yesNoLine(QStringLiteral("Compute all interaction sub-models"), o->allInterSubModels());
        if (!cnv) {
            // Rapid analysis counts as haplotype analysis even when haploAnalysis is off, so the
            // answer is Yes and the detail lines below appear.
            const bool haplotypes = o->haploAnalysis() || o->rapidAnalysis();
            t += yesNoLine(QStringLiteral("Perform analysis on haplotypes"), haplotypes);
            if (o->rapidAnalysis())
                t += QStringLiteral("  (Rapid analysis utilized.)\n");
            if (haplotypes) {
                t += yesNoLine(QStringLiteral("Overall haplotype test"), o->overallHaploTest());
                if (o->overallHaploTest())
                    t += QStringLiteral("  (Cutoff frequency for haplotypes:   %1)\n")
                             .arg(generalNumber(o->haploCutoffFreq()));
                t += yesNoLine(QStringLiteral("All subhaplotypes are analyzed"), o->analyzeAllSubHaplos());
                if (o->analyzeAllSubHaplos()) {
                    // A length of 0 stands for no restriction and is spelled out instead of being
                    // printed as a number.
                    if (o->subHaploLength() != 0)
                        t += QStringLiteral("  Only test subhaplotypes of length:   %1\n").arg(o->subHaploLength());
                    else
                        t += QStringLiteral("  Subhaplotypes of all lengths are used.\n");
                    t += yesNoLine(QStringLiteral("  Subhaps are from adjacent markers"), o->onlyAdjacentSnps());
                }
                t += yesNoLine(QStringLiteral("Infer missing genotypes in haplotypes"), o->inferMissingGenotypes());
                t += yesNoLine(QStringLiteral("Ambiguous haplotypes are removed"), o->removeAmbiguousHaplos());
                // The mating type limit is listed only when the analysis is not rapid.
                if (!o->rapidAnalysis())
                    t += QStringLiteral("Maximal number of mating types:   %1\n").arg(o->maxMatingTypes());
            }
            t += yesNoLine(QStringLiteral("MFBAT testing"), o->performMfbat());
            if (o->performMfbat()) {
                t += QStringLiteral("  Maximum phenotypes for MFBAT:   %1\n").arg(o->mmaxPhenos());
                t += QStringLiteral("  Minimum phenotypes for MFBAT:   %1\n").arg(o->mminPhenos());
                // This looks at haploAnalysis alone, not at the combined flag above: with only
                // rapidAnalysis set, the marker limits are still printed.
                if (!o->haploAnalysis()) {
                    t += QStringLiteral("  Maximum markers for MFBAT:   %1\n").arg(o->mmaxMarkers());
                    t += QStringLiteral("  Minimum markers for MFBAT:   %1\n").arg(o->mminMarkers());
                }
                t += yesNoLine(QStringLiteral("  Use simplified variance structure"), o->mfbatcov());
            }
        }
    }
    // Stands outside the conditions because it is reported in all modes.
    t += yesNoLine(QStringLiteral("Use alternative rapid pedigree algorithm"), o->rapidPedigree());
    if (!cnv && !qc) {
        t += yesNoLine(QStringLiteral("Use permutation testing"), o->permutationTesting());
        if (o->permutationTesting())
            t += QStringLiteral("  Number of permutations:   %1\n").arg(o->numPermutations());
    }
    return t;
}

// Produces one of two separate texts: a short one for qc, which returns early, and the full one
// for a test run. In both, cnv drops the lines on pedigree size; in the full one also those on
// genetic model, screening, distribution, compact output and informative families.
QString computationOptionsText(const VudiCompOptions& options, bool cnv, bool qc)
{
    const VudiCompOptionsData* o = options.constData();
    // Built up front because both the qc text and the full text can include it.
    const QString negLog10Line =
        QStringLiteral("Display -log 10 (p-values)\n  in addition to the p-values themselves:   %1\n")
            .arg(yesNo(o->outputNegLog10P()));
    QString t;
    if (qc) {
        if (!cnv)
            t += QStringLiteral("Maximum pedigree size:   %1\n").arg(o->maxNonFounders());
        if (o->transmissionProbandOut())
            t += negLog10Line;
        t += QStringLiteral("\nOutput:   ");
        // The marker flag wins over the proband flag; with neither set the output is described as
        // all details.
        t += o->transmissionMarkerOut()    ? QStringLiteral("by marker\n")
             : o->transmissionProbandOut() ? QStringLiteral("by proband\n")
                                           : QStringLiteral("all details\n");
        return t;
    }
    t += QStringLiteral("Selected test statistic:   ");
    // GEE is tested before PC, so it wins if both are set, and LOGRANK is what remains when
    // neither is.
    t += o->fbatGee() ? QStringLiteral("FBAT-GEE\n") : o->fbatPc() ? QStringLiteral("FBAT-PC\n")
                                                                   : QStringLiteral("FBAT-LOGRANK\n");
    if (!cnv)
        t += QStringLiteral("Genetic model:   ") +
             listed({QStringLiteral("Additive\n"), QStringLiteral("Dominant\n"), QStringLiteral("Recessive\n"),
                     QStringLiteral("Heterozygous Advantage\n"), QStringLiteral("All\n")},
                    o->fbatGeneticModel());
    // Each entry begins with a break, which puts the hypothesis on its own indented line below the
    // label, and ends with one.
    t += QStringLiteral("Null hypothesis:   ") +
         listed({QStringLiteral("\n  No linkage and no association\n"),
                 QStringLiteral("\n  Linkage and no association\n"),
                 QStringLiteral("\n  Linkage and no association (sw)\n")},
                o->nullHypothesis());
    if (!cnv)
        t += o->screenPower() ? QStringLiteral("Screening based on:   Conditional power\n")
                              : QStringLiteral("Screening based on:   Wald test\n");
    if (o->gfbat())
        t += QStringLiteral("FBAT-statistic is adjusted for environmental\n  correlation (GFBAT) "
                            "(published GFBAT method)\n");
    t += QStringLiteral("\n");
    if (!cnv) {
        t += QStringLiteral("Maximum pedigree size:   %1\n").arg(o->maxNonFounders());
        // The heading already ends in two spaces and each entry adds two more, so the chosen
        // approach is indented by four.
        t += QStringLiteral("Empirical distribution for P(x|H1):\n  ") +
             listed({QStringLiteral("  Continuous phenotypes\n"),
                     QStringLiteral("  Approach by the first published approach\n"),
                     QStringLiteral("  Approach by the second published approach\n"),
                     QStringLiteral("  Naive allele freq estimator\n"),
                     QStringLiteral("  Observed allele frequencies\n")},
                    o->empiricalDistribution());
        t += QStringLiteral("Minimal number of informative families:   %1\n").arg(o->minFamilies());
    }
    // The iteration limit is listed only if GEE is the selected statistic.
    if (o->fbatGee())
        t += QStringLiteral("Maximal number of GEE iterations:   %1\n").arg(o->maxGeeIterations());
    t += QStringLiteral("Significance level:   %1\n").arg(generalNumber(o->fbatSignificanceLevel()));
    if (!cnv)
        t += QStringLiteral("Use compact output format:   %1\n").arg(yesNo(o->useCompactOutput()));
    // The label spans two lines and the answer follows the bracketed note, the same layout as the
    // -log 10 line after it.
    t += QStringLiteral("Display p-values as signed numbers\n  (to show the direction of the main effect):   %1\n")
             .arg(yesNo(o->useSignedPValues()));
    t += negLog10Line;
    t += QStringLiteral("Display detailed statistics:   %1\n").arg(yesNo(o->detailedStats()));
    if (!cnv)
        t += QStringLiteral("Output informative families:   %1\n").arg(yesNo(o->infoFamList()));
    return t;
}
