// imputesim: writes a small, deterministic example for phasing and
// imputation with a known truth. Haplotypes descend from a few ancestral
// haplotypes through two rounds of mosaics (switches with distance,
// occasional mutations), which gives linkage disequilibrium that decays
// with distance. Trios and duos are built by meiosis from their parents.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: the same numbers on every platform.
struct Random
{
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    int below(int n) { return int(uniform() * n); }
    bool chance(double p) { return uniform() < p; }
};

struct Settings
{
    std::string out;
    uint64_t seed = 1;
    int markers = 2000;
    int referenceSamples = 100;
    int targetSamples = 30;
    int trios = 4;
    int duos = 2;
    int arrayEvery = 4;
    int ancestors = 6;
    int founders = 20;
    double missing = 0.0;
    std::string chrom = "20";
};

struct Marker
{
    int pos = 0;
    std::vector<std::string> alleles;
};

using Haplotype = std::vector<int>;

struct Sample
{
    std::string name;
    Haplotype h1, h2;
};

struct Family
{
    std::string id, child, father, mother; // "0" when absent
};

bool parseArgs(int argc, char** argv, Settings* s)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        if (a.rfind("--", 0) != 0 || eq == std::string::npos) {
            fprintf(stderr, "imputesim: error: unexpected argument %s\n", a.c_str());
            return false;
        }
        const std::string key = a.substr(2, eq - 2), value = a.substr(eq + 1);
        char* end = nullptr;
        const double number = strtod(value.c_str(), &end);
        const bool numeric = !value.empty() && *end == '\0';
        if (key == "out")
            s->out = value;
        else if (key == "chrom")
            s->chrom = value;
        else if (!numeric || number < 0) {
            fprintf(stderr, "imputesim: error: --%s needs a number of at least 0\n", key.c_str());
            return false;
        } else if (key == "seed")
            s->seed = uint64_t(number);
        else if (key == "markers")
            s->markers = int(number);
        else if (key == "reference")
            s->referenceSamples = int(number);
        else if (key == "target")
            s->targetSamples = int(number);
        else if (key == "trios")
            s->trios = int(number);
        else if (key == "duos")
            s->duos = int(number);
        else if (key == "array-every")
            s->arrayEvery = int(number) < 1 ? 1 : int(number);
        else if (key == "founders")
            s->founders = int(number) < 1 ? 1 : int(number);
        else if (key == "missing")
            s->missing = number;
        else {
            fprintf(stderr, "imputesim: error: unknown option --%s\n", key.c_str());
            return false;
        }
    }
    if (s->out.empty()) {
        fprintf(stderr,
                "Usage: imputesim --out=DIR [--seed=1] [--markers=2000] [--reference=100] [--target=30]\n"
                "         [--trios=4] [--duos=2] [--array-every=4] [--founders=20] [--missing=0] [--chrom=20]\n"
                "Writes reference.vcf (phased, all markers), target.vcf (unphased, every\n"
                "array-every'th marker), target-phased.vcf (true phase, same markers),\n"
                "truth.vcf (true haplotypes of the target samples, all markers) and target.fam.\n");
        return false;
    }
    return true;
}

std::vector<Marker> makeMarkers(const Settings& s, Random& rng)
{
    static const char* bases[] = {"A", "C", "G", "T"};
    std::vector<Marker> markers(s.markers);
    int pos = 10000;
    for (int m = 0; m < s.markers; ++m) {
        pos += 50 + rng.below(1900);
        markers[m].pos = pos;
        const int nAlleles = m % 97 == 50 ? 3 : 2;
        const int first = rng.below(4);
        for (int a = 0; a < nAlleles; ++a)
            markers[m].alleles.push_back(bases[(first + a) % 4]);
    }
    return markers;
}

// Ancestral haplotypes: independent alleles with skewed frequencies.
std::vector<Haplotype> makeAncestors(const Settings& s, const std::vector<Marker>& markers, Random& rng)
{
    std::vector<Haplotype> ancestors(s.ancestors, Haplotype(markers.size()));
    for (size_t m = 0; m < markers.size(); ++m) {
        const double u = rng.uniform();
        const double minor = 0.05 + 0.45 * u * u;
        const int nAlleles = int(markers[m].alleles.size());
        for (Haplotype& h : ancestors) {
            h[m] = rng.chance(minor) ? 1 + rng.below(nAlleles - 1) : 0;
        }
    }
    return ancestors;
}

// A mosaic of the pool: copies one haplotype, switching with a probability
// that grows with distance, and now and then mutates an allele.
Haplotype mosaic(const std::vector<Haplotype>& pool, const std::vector<Marker>& markers, double switchPerBp,
                 double mutation, Random& rng)
{
    Haplotype h(markers.size());
    int source = rng.below(int(pool.size()));
    for (size_t m = 0; m < markers.size(); ++m) {
        if (m > 0) {
            const double d = markers[m].pos - markers[m - 1].pos;
            if (rng.chance(1.0 - std::exp(-d * switchPerBp)))
                source = rng.below(int(pool.size()));
        }
        h[m] = pool[source][m];
        if (rng.chance(mutation))
            h[m] = (h[m] + 1) % int(markers[m].alleles.size());
    }
    return h;
}

// One gamete of a parent: its two haplotypes with crossovers.
Haplotype meiosis(const Sample& parent, const std::vector<Marker>& markers, Random& rng)
{
    Haplotype h(markers.size());
    bool second = rng.chance(0.5);
    for (size_t m = 0; m < markers.size(); ++m) {
        if (m > 0 && rng.chance(1.0 - std::exp(-(markers[m].pos - markers[m - 1].pos) * 1e-6)))
            second = !second;
        h[m] = second ? parent.h2[m] : parent.h1[m];
    }
    return h;
}

enum class Style { Phased, Unphased };

bool writeVcf(const std::string& path, const Settings& s, const std::vector<Marker>& markers,
              const std::vector<int>& keep, const std::vector<Sample>& samples, Style style, Random* missing)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f) {
        fprintf(stderr, "imputesim: error: cannot write %s\n", path.c_str());
        return false;
    }
    fprintf(f, "##fileformat=VCFv4.2\n##source=imputesim seed=%llu\n",
            static_cast<unsigned long long>(s.seed));
    fprintf(f, "##contig=<ID=%s,length=%d>\n", s.chrom.c_str(), markers.empty() ? 1 : markers.back().pos + 1000);
    fprintf(f, "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n");
    fprintf(f, "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT");
    for (const Sample& sample : samples)
        fprintf(f, "\t%s", sample.name.c_str());
    fprintf(f, "\n");
    for (int m : keep) {
        const Marker& marker = markers[m];
        std::string alt;
        for (size_t a = 1; a < marker.alleles.size(); ++a)
            alt += (a > 1 ? "," : "") + marker.alleles[a];
        fprintf(f, "%s\t%d\tsim%d\t%s\t%s\t.\tPASS\t.\tGT", s.chrom.c_str(), marker.pos, m + 1,
                marker.alleles[0].c_str(), alt.c_str());
        for (const Sample& sample : samples) {
            int a = sample.h1[m], b = sample.h2[m];
            if (missing && missing->chance(s.missing)) {
                fprintf(f, "\t./.");
            } else if (style == Style::Phased) {
                fprintf(f, "\t%d|%d", a, b);
            } else {
                fprintf(f, "\t%d/%d", a < b ? a : b, a < b ? b : a);
            }
        }
        fprintf(f, "\n");
    }
    return fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    Settings s;
    if (!parseArgs(argc, argv, &s))
        return 1;
    Random rng{s.seed * 0x2545F4914F6CDD1Dull + 17};
    const std::vector<Marker> markers = makeMarkers(s, rng);
    const std::vector<Haplotype> ancestors = makeAncestors(s, markers, rng);
    std::vector<Haplotype> founders;
    for (int f = 0; f < s.founders; ++f)
        founders.push_back(mosaic(ancestors, markers, 2e-5, 0.002, rng));
    auto person = [&](const std::string& name) {
        Sample sample;
        sample.name = name;
        sample.h1 = mosaic(founders, markers, 1e-5, 0.001, rng);
        sample.h2 = mosaic(founders, markers, 1e-5, 0.001, rng);
        return sample;
    };
    auto numbered = [](const char* prefix, int i) {
        char text[32];
        snprintf(text, sizeof text, "%s%04d", prefix, i + 1);
        return std::string(text);
    };

    std::vector<Sample> reference;
    for (int i = 0; i < s.referenceSamples; ++i)
        reference.push_back(person(numbered("REF", i)));
    std::vector<Sample> target;
    std::vector<Family> families;
    for (int i = 0; i < s.targetSamples; ++i) {
        target.push_back(person(numbered("TGT", i)));
        families.push_back({target.back().name, target.back().name, "0", "0"});
    }
    for (int t = 0; t < s.trios; ++t) {
        const std::string id = numbered("TRIO", t);
        const Sample father = person(id + "_F"), mother = person(id + "_M");
        Sample child;
        child.name = id + "_C";
        child.h1 = meiosis(father, markers, rng);
        child.h2 = meiosis(mother, markers, rng);
        target.insert(target.end(), {father, mother, child});
        families.push_back({id, father.name, "0", "0"});
        families.push_back({id, mother.name, "0", "0"});
        families.push_back({id, child.name, father.name, mother.name});
    }
    for (int d = 0; d < s.duos; ++d) {
        const std::string id = numbered("DUO", d);
        const Sample parent = person(id + "_P");
        Sample child = person(id + "_C");
        child.h2 = meiosis(parent, markers, rng);
        target.insert(target.end(), {parent, child});
        families.push_back({id, parent.name, "0", "0"});
        families.push_back({id, child.name, "0", parent.name});
    }

    std::vector<int> all, array;
    for (int m = 0; m < s.markers; ++m) {
        all.push_back(m);
        if (m % s.arrayEvery == 0)
            array.push_back(m);
    }
    Random missing{s.seed + 99};
    const std::string dir = s.out + "/";
    if (!writeVcf(dir + "reference.vcf", s, markers, all, reference, Style::Phased, nullptr)
        || !writeVcf(dir + "target.vcf", s, markers, array, target, Style::Unphased, &missing)
        || !writeVcf(dir + "target-phased.vcf", s, markers, array, target, Style::Phased, nullptr)
        || !writeVcf(dir + "truth.vcf", s, markers, all, target, Style::Phased, nullptr))
        return 1;
    FILE* fam = fopen((dir + "target.fam").c_str(), "w");
    if (!fam) {
        fprintf(stderr, "imputesim: error: cannot write %starget.fam\n", dir.c_str());
        return 1;
    }
    for (const Family& f : families)
        fprintf(fam, "%s %s %s %s 0 -9\n", f.id.c_str(), f.child.c_str(), f.father.c_str(), f.mother.c_str());
    return fclose(fam) == 0 ? 0 : 1;
}
