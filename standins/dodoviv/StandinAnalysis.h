#pragma once

#include <string>
#include <vector>

class VudiLink;

// What the stand-in engine does inside runVUDI: reads the counts, pedigree,
// selected phenotypes and parameter blocks through the link, then writes one
// small table of its own figures (allele counts per marker, CNV means per
// marker, or Mendelian checks per proband in QC mode), a short report and
// one progress step per marker.
//
// Like its skipping of markers of 50 or more alleles, what it does for the
// runner's tests is told by the input: a marker named "standin:print" is
// announced on standard output, "standin:exit" ends the process with
// exit(0), "standin:fail-exit" and "standin:quick-exit" set an error text
// first and end it with exit(0) or quick_exit(0), "standin:_exit" and
// "standin:abort" end it without the exit handlers, "standin:raise=N"
// raises signal N, "standin:fork-exit" starts a process that calls exit(0)
// and waits for it, and "standin:chdir=DIR" changes the working folder to DIR.
class StandinAnalysis
{
public:
    explicit StandinAnalysis(VudiLink* link);
    void run();

private:
    struct Phenotype
    {
        std::string name;
        std::vector<double> values;
    };

    void readInput();
    void reportInput();
    void reportDesign();
    void alleleCountTable();
    void cnvTable();
    void probandTable();
    void markerSkipped(int marker);
    void actOnMarkerName(const std::string& name);
    int familyCount() const;
    int founderCount() const;
    std::string copy(const char* text) const;

    VudiLink* m_link;
    int m_individuals = 0;
    int m_markers = 0;
    int m_phenotypeCount = 0;
    bool m_cnv = false;
    bool m_qc = false;
    double m_significanceLevel = 0.05;
    std::vector<int> m_pedigree; // four blocks of m_individuals ints
    std::vector<Phenotype> m_phenotypes;
};
