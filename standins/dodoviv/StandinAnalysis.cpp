/*
 * Reads a study through the link and fills one result table: Mendelian checks per child, CNV means
 * per marker or allele counts, tested for in that order. Without data it reports the design, sets
 * an error text and stops. readInput must come before the tables, because it fills the sizes,
 * pedigree, phenotypes and significance level they share. Genotypes hold all first alleles
 * followed by all second alleles, and the pedigree holds four columns with one entry per
 * individual. Minus infinity marks a missing measurement.
 */
#include "StandinAnalysis.h"

#include "Statistics.h"

#include "vudi/VudiLink.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include <sys/wait.h>
#include <unistd.h>

StandinAnalysis::StandinAnalysis(VudiLink* link) : m_link(link) {}

void StandinAnalysis::run()
{
    m_link->progressNotice("Stand-in engine started");
    m_link->dataFilePath(); // asked for like the real engine; the stand-in has no data file
    if (!m_link->hasData()) {
        reportDesign();
        m_link->setErrorText("The stand-in engine computes no power or sample-size figures.");
        return;
    }
    readInput();
    reportInput();
    m_link->setProgressTotal(m_markers);
    if (m_qc)
        probandTable();
    else if (m_cnv)
        cnvTable();
    else
        alleleCountTable();
    m_link->beginReportSection(nullptr); // hands the buffered report items over
}

std::string StandinAnalysis::copy(const char* text) const
{
    // A null text becomes an empty string, since building a std::string from null is undefined.
    return text ? std::string(text) : std::string();
}

void StandinAnalysis::readInput()
{
    m_cnv = m_link->isCnvAnalysis();
    m_qc = m_link->isQcAnalysis();
    m_individuals = m_link->individualCount();
    m_markers = m_link->markerCount();
    m_phenotypeCount = m_link->phenotypeCount();
    // The pedigree is stored by column: for n individuals, entry i is the family, n + i the
    // individual, 2n + i the father and 3n + i the mother. With n = 3, the father of individual 1
    // is at index 7.
    m_pedigree.assign(4 * size_t(m_individuals), 0);
    m_link->fillPedigree(m_pedigree.data());

    if (m_link->beginPhenoSources()) {
        int number = 0;
        while (m_link->nextListValue(&number)) {
            if (number < 1 || number > m_phenotypeCount)
                continue; // the link checks its sources; the engine stays safe all the same
            Phenotype phenotype;
            phenotype.name = copy(m_link->phenotypeName(number));
            // Names are asked for by one-based number and values by zero-based index, so phenotype
            // 1 reads values 0.
            const double* values = m_link->phenotypeValues(number - 1);
            phenotype.values.assign(values, values + m_individuals);
            m_phenotypes.push_back(phenotype);
        }
    }

    // The getters hand out their settings through pointers. This scratch array takes the ones the
    // analysis does not use, and later calls overwrite earlier ones; only the level is kept.
    int i[16];
    double d = 0;
    m_link->phenotypeModelParameters(&i[0], &i[1], &i[2], &d, &i[3], &i[4], &i[5], &i[6], &i[7]);
    m_link->haplotypeParameters(&i[0], &i[1], &d, &i[2], &i[3], &i[4], &i[5], &i[6], &i[7]);
    m_link->mfbatParameters(&i[0], &i[1], &i[2], &i[3], &i[4], &i[5], &i[6], &i[7]);
    double level = 0;
    m_link->fbatParameters(&i[0], &i[1], &i[2], &i[3], &i[4], &i[5], &i[6], &i[7], &i[8], &level,
                           &i[9], &i[10], &i[11], &i[12], &i[13], &i[14]);
    m_significanceLevel = level;
}

int StandinAnalysis::familyCount() const
{
    // Numbers of 0 or below count as no family, and the set counts a family once however many
    // members it has.
    std::set<int> families;
    for (int i = 0; i < m_individuals; ++i)
        if (m_pedigree[i] > 0)
            families.insert(m_pedigree[i]);
    return int(families.size());
}

// A founder has 0 for both parents; an individual with one recorded parent is not counted.
int StandinAnalysis::founderCount() const
{
    int founders = 0;
    for (int i = 0; i < m_individuals; ++i)
        if (m_pedigree[2 * m_individuals + i] == 0 && m_pedigree[3 * m_individuals + i] == 0)
            ++founders;
    return founders;
}

void StandinAnalysis::reportInput()
{
    m_link->addReportLine("Stand-in engine: allele counts and Mendelian checks only, no VUDI statistics.");
    m_link->beginReportSection("Input");
    m_link->addReportValueUInt("Individuals", unsigned(m_individuals));
    m_link->addReportValueUInt("Families", unsigned(familyCount()));
    m_link->addReportValueUInt("Founders", unsigned(founderCount()));
    m_link->addReportValueUInt("Markers", unsigned(m_markers));
    m_link->addReportValueDouble("Significance level", m_significanceLevel);
    m_link->addReportColumn("Phenotype");
    m_link->addReportColumn("Values");
    for (const Phenotype& phenotype : m_phenotypes) {
        int present = 0;
        // NaN fails this comparison too, so it counts as missing along with minus infinity.
        for (double v : phenotype.values)
            if (v > -INFINITY)
                ++present;
        m_link->addReportCellText(phenotype.name.c_str());
        m_link->addReportCellUInt(unsigned(present));
    }
}

void StandinAnalysis::reportDesign()
{
    m_link->beginReportSection("Design");
    m_link->addReportValueUInt("Family configurations", unsigned(m_link->familyConfigurationCount()));
    m_link->addReportValueUInt("Condition ranges", unsigned(m_link->conditionRangeCount()));
    m_link->beginReportSection(nullptr);
}

// Used when the link returns no genotypes for a marker. The run goes on with the next one, and the
// message tells why the marker has no results.
void StandinAnalysis::markerSkipped(int marker)
{
    const std::string text = "Marker " + copy(m_link->markerName(marker)) +
                             " has 50 or more alleles; the stand-in engine skipped it.";
    m_link->setErrorText(text.c_str());
}

// Lets a marker's name trigger an action. After the prefix the rest is matched: "standin:print"
// prints a line and "standin:raise=6" raises signal 6. Names without the prefix and unknown
// actions have no effect.
void StandinAnalysis::actOnMarkerName(const std::string& name)
{
    static const std::string prefix = "standin:";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return;
    const std::string what = name.substr(prefix.size());
    if (what == "print") {
        std::printf("Stand-in engine at marker %s\n", name.c_str());
        std::fflush(stdout);
    } else if (what == "exit") {
        // The exits differ in what still runs: std::exit runs the atexit handlers and static
        // destructors, quick_exit only the at_quick_exit handlers, and _exit neither. All of them
        // give status 0.
        std::exit(0);
    } else if (what == "fail-exit") {
        m_link->setErrorText("The stand-in engine failed at a marker.");
        std::exit(0);
    } else if (what == "quick-exit") {
        m_link->setErrorText("The stand-in engine failed at a marker.");
        std::quick_exit(0);
    } else if (what == "_exit") {
        _exit(0);
    } else if (what == "abort") {
        std::abort();
    } else if (what.compare(0, 6, "raise=") == 0) {
        // The number starts after the six characters of "raise="; text that is not a number is
        // read as 0, for which no signal is delivered.
        std::raise(std::atoi(what.c_str() + 6));
    } else if (what == "fork-exit") {
        // A helper process of the engine's that ends the usual way.
        const pid_t child = fork();
        // The child has its own copy of the parent's exit handlers, and std::exit runs them there.
        if (child == 0)
            std::exit(0);
        // Waiting keeps the child from staying behind as a zombie. A failed fork gives -1 and is
        // passed over.
        if (child > 0)
            waitpid(child, nullptr, 0);
    } else if (what.compare(0, 6, "chdir=") == 0) {
        if (chdir(what.c_str() + 6) != 0)
            m_link->setErrorText("The stand-in engine could not change its working folder.");
    }
}

void StandinAnalysis::alleleCountTable()
{
    m_link->beginResultTable("Marker");
    m_link->addStringColumn("Allele");
    m_link->addIntColumn("Typed");
    m_link->addDoubleColumn("Frequency");
    m_link->addPValueColumn("P");
    m_link->addIntColumn("Below level");
    for (const Phenotype& phenotype : m_phenotypes)
        m_link->addDoubleColumn(("Mean " + phenotype.name).c_str());

    const int n = m_individuals;
    for (int m = 0; m < m_markers; ++m) {
        const int* codes = m_link->markerGenotypes(m);
        if (!codes) {
            markerSkipped(m);
            m_link->reportProgress(m + 1);
            continue;
        }
        // Both halves are copied: three individuals give six codes, and individual 1 owns indices
        // 1 and 4.
        const std::vector<int> genotypes(codes, codes + 2 * size_t(n));
        const std::string name = copy(m_link->markerName(m));
        actOnMarkerName(name);
        int typed = 0;
        std::vector<int> copies;
        for (int i = 0; i < n; ++i) {
            const int a = genotypes[i], b = genotypes[n + i];
            // A person with either allele missing is left out entirely, which keeps the copies
            // adding up to 2 * typed.
            if (a <= 0 || b <= 0)
                continue;
            ++typed;
            // The tally grows to the highest code seen: a person with codes 2 and 5 makes it six
            // entries long, with index 0 unused.
            const size_t top = size_t(a > b ? a : b);
            if (copies.size() <= top)
                copies.resize(top + 1, 0);
            ++copies[a];
            ++copies[b];
        }
        if (typed == 0) {
            // One row whose other cells the link fills as missing.
            m_link->beginResultRow(name.c_str());
            m_link->addMissingCell();
            m_link->addIntCell(0);
        }
        // For an untyped marker copies is empty, so no row follows the one above. Codes that
        // nobody carries get no row either.
        for (size_t allele = 1; allele < copies.size(); ++allele) {
            if (copies[allele] == 0)
                continue;
            // Each typed person adds two alleles: 3 copies among 4 typed people give 3 / 8 =
            // 0.375.
            const double frequency = copies[allele] / (2.0 * typed);
            const double p = standin::frequencyPValue(frequency, typed);
            m_link->beginResultRow(name.c_str());
            m_link->addStringCell(m_link->alleleName(int(allele), m));
            m_link->addIntCell(typed);
            m_link->addDoubleCell(frequency);
            m_link->addPValueCell(p);
            // The comparison is strict, so a P equal to the level yields 0.
            m_link->addIntCell(p < m_significanceLevel ? 1 : 0);
            for (const Phenotype& phenotype : m_phenotypes) {
                double sum = 0;
                int count = 0;
                for (int i = 0; i < n; ++i) {
                    const int a = genotypes[i], b = genotypes[n + i];
                    // Someone with two copies counts once, so the mean is taken over carriers and
                    // not over allele copies.
                    const bool carrier = a > 0 && b > 0 && (a == int(allele) || b == int(allele));
                    if (carrier && phenotype.values[i] > -INFINITY) {
                        sum += phenotype.values[i];
                        ++count;
                    }
                }
                // Without a measured carrier there is no mean to divide for; the missing cell
                // keeps the later phenotypes in their own columns.
                if (count > 0)
                    m_link->addDoubleCell(sum / count);
                else
                    m_link->addMissingCell();
            }
        }
        // Progress is one-based, so the last marker reaches the total set in run. Skipped markers
        // report theirs before the loop continues.
        m_link->reportProgress(m + 1);
    }
}

void StandinAnalysis::cnvTable()
{
    m_link->beginResultTable("Marker");
    m_link->addIntColumn("Typed");
    m_link->addDoubleColumn("Mean");
    m_link->addPValueColumn("P");
    for (int m = 0; m < m_markers; ++m) {
        const double* values = m_link->markerValues(m);
        // Missing measurements stay out of both count and mean: 1, minus infinity and 3 give Typed
        // 2 and Mean 2.
        std::vector<double> present;
        for (int i = 0; i < m_individuals; ++i)
            if (values[i] > -INFINITY)
                present.push_back(values[i]);
        m_link->beginResultRow(m_link->markerName(m));
        m_link->addIntCell(int(present.size()));
        if (present.empty()) {
            m_link->addMissingCell();
        } else {
            double sum = 0;
            for (double v : present)
                sum += v;
            m_link->addDoubleCell(sum / double(present.size()));
        }
        const double p = standin::meanPValue(present);
        // A negative result is not written as a P value; the row then ends without that cell.
        if (p >= 0)
            m_link->addPValueCell(p);
        m_link->reportProgress(m + 1);
    }
}

void StandinAnalysis::probandTable()
{
    const int n = m_individuals;
    // The rows are per child but the link delivers genotypes per marker, so all markers are
    // collected first. Skipped ones are left out, so an index here can differ from the marker
    // number.
    std::vector<std::vector<int>> markers;
    for (int m = 0; m < m_markers; ++m) {
        const int* codes = m_link->markerGenotypes(m);
        if (codes)
            markers.emplace_back(codes, codes + 2 * size_t(n));
        else
            markerSkipped(m);
        m_link->reportProgress(m + 1);
    }

    // Maps an individual's number to its row. emplace keeps the first row when a number repeats,
    // and numbers of 0 or below are left out, so a parent entry of 0 finds nothing.
    std::unordered_map<int, int> rowOfId;
    for (int i = 0; i < n; ++i)
        if (m_pedigree[n + i] > 0)
            rowOfId.emplace(m_pedigree[n + i], i);

    m_link->beginResultTable("Proband");
    m_link->addStringColumn("Family");
    m_link->addStringColumn("Father");
    m_link->addStringColumn("Mother");
    m_link->addIntColumn("Markers checked");
    m_link->addIntColumn("Mendelian errors");
    for (int i = 0; i < n; ++i) {
        const auto father = rowOfId.find(m_pedigree[2 * n + i]);
        const auto mother = rowOfId.find(m_pedigree[3 * n + i]);
        // Only individuals whose parents both have a row can be checked, so founders and those
        // with one known parent get no result row.
        if (father == rowOfId.end() || mother == rowOfId.end())
            continue;
        const int f = father->second, mo = mother->second;
        int checked = 0, errors = 0;
        for (const std::vector<int>& g : markers) {
            // A marker counts for a trio only when all six alleles are known: with 10 markers and
            // gaps at 2 of them, 8 are checked and at most 8 can be errors.
            if (g[i] <= 0 || g[n + i] <= 0 || g[f] <= 0 || g[n + f] <= 0 || g[mo] <= 0 ||
                g[n + mo] <= 0)
                continue;
            ++checked;
            if (!standin::mendelCompatible(g[i], g[n + i], g[f], g[n + f], g[mo], g[n + mo]))
                ++errors;
        }
        m_link->beginResultRow(copy(m_link->individualLabel(i)).c_str());
        if (m_pedigree[i] > 0)
            m_link->addStringCell(copy(m_link->familyLabel(m_pedigree[i])).c_str());
        else
            m_link->addMissingCell();
        m_link->addStringCell(copy(m_link->individualLabel(f)).c_str());
        m_link->addStringCell(copy(m_link->individualLabel(mo)).c_str());
        m_link->addIntCell(checked);
        m_link->addIntCell(errors);
    }
}
