// imputesim: writes a small, deterministic example for phasing and
// imputation with a known truth, from a population whose panels behave like
// real ones.
//  - Recombination map: hotspots about every 60 kb (2 kb wide, exponential
//    intensities) carry 80% of the map, a flat background the rest; 1.2 cM
//    per Mb on average.
//  - Old history: the hotspots cut the map into blocks; in each block every
//    founder copies one of --ancestors ancestral haplotypes, and the old
//    alleles of a block sit on the branches of one random tree over those
//    ancestors. Nearby markers are thus in linkage disequilibrium as in real
//    panels (few common haplotypes per block, alleles nested in clades), and
//    it decays across hotspots. --ancestors=0 gives founders in linkage
//    equilibrium instead (no short-range LD).
//  - Population: a Wright-Fisher population of --population diploids runs
//    --generations generations from those founders, each haplotype kept as a
//    list of founder segments cut at crossovers drawn from the map.
//    Haplotypes of the last generation share founder segments whose lengths
//    follow the map, as related haplotypes of real panels do.
//  - Variants: most markers carry old alleles with a skewed frequency among
//    the founders; the rest are new: their alternative allele arises by
//    mutation in a few lineages during the run and is rare when sampled.
//  - Samples are drawn from the last generation; trio and duo children are
//    made by meiosis from their parents with the same map.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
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

// Ancestral haplotypes of a block are bits of one 64-bit clade mask.
constexpr int MaxAncestors = 64;

struct Settings
{
    std::string out;
    uint64_t seed = 1;
    int markers = 2000;
    int referenceSamples = 300;
    int targetSamples = 30;
    int trios = 4;
    int duos = 2;
    int arrayEvery = 4;
    int spacing = 300;
    int population = 5000;
    int generations = 500;
    int ancestors = 64;
    double youngShare = 0.3;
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
        else if (key == "spacing")
            s->spacing = int(number) < 2 ? 2 : int(number);
        else if (key == "population")
            s->population = int(number) < 2 ? 2 : int(number);
        else if (key == "generations")
            s->generations = int(number);
        else if (key == "ancestors")
            s->ancestors = int(number) > MaxAncestors ? MaxAncestors : int(number);
        else if (key == "missing")
            s->missing = number;
        else {
            fprintf(stderr, "imputesim: error: unknown option --%s\n", key.c_str());
            return false;
        }
    }
    if (s->out.empty()) {
        fprintf(stderr,
                "Usage: imputesim --out=DIR [--seed=1] [--markers=2000] [--reference=300] [--target=30]\n"
                "         [--trios=4] [--duos=2] [--array-every=4] [--spacing=300] [--population=5000]\n"
                "         [--generations=500] [--ancestors=64] [--missing=0] [--chrom=20]\n"
                "Writes reference.vcf (phased, all markers), target.vcf (unphased, every\n"
                "array-every'th marker), target-phased.vcf (true phase, same markers),\n"
                "truth.vcf (true haplotypes of the target samples, all markers) and target.fam.\n"
                "--markers counts the markers written, all of which vary among the samples.\n");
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
        pos += 1 + rng.below(2 * s.spacing - 1);
        markers[m].pos = pos;
        const int nAlleles = m % 97 == 50 ? 3 : 2;
        const int first = rng.below(4);
        for (int a = 0; a < nAlleles; ++a)
            markers[m].alleles.push_back(bases[(first + a) % 4]);
    }
    return markers;
}

// Genetic position (Morgans) of every marker under a hotspot map; blockOf
// gets, per marker, the number of hotspot centres before it.
std::vector<double> geneticMap(const std::vector<Marker>& markers, Random& rng, std::vector<int>* blockOf)
{
    std::vector<double> morgans(markers.size(), 0.0);
    blockOf->assign(markers.size(), 0);
    if (markers.empty())
        return morgans;
    const double start = markers.front().pos, end = markers.back().pos + 1.0;
    const double length = end - start;
    const double meanRate = 1.2e-8; // Morgans per bp
    const double hotShare = 0.8;
    struct Hotspot
    {
        double from, to, intensity;
    };
    std::vector<Hotspot> hotspots;
    double total = 0;
    for (double x = start + 60000.0 * -std::log(1.0 - rng.uniform()); x < end;
         x += 60000.0 * -std::log(1.0 - rng.uniform())) {
        const double intensity = -std::log(1.0 - rng.uniform());
        hotspots.push_back({x - 1000.0, x + 1000.0, intensity});
        total += intensity;
    }
    const double background = meanRate * (hotspots.empty() ? 1.0 : 1.0 - hotShare);
    const double hotMorgans = hotspots.empty() ? 0.0 : meanRate * hotShare * length;
    auto at = [&](double pos) {
        double m = (pos - start) * background;
        for (const Hotspot& h : hotspots) {
            if (pos <= h.from)
                break;
            const double covered = std::min(pos, h.to) - h.from;
            m += hotMorgans * (h.intensity / total) * covered / (h.to - h.from);
        }
        return m;
    };
    size_t passed = 0;
    for (size_t i = 0; i < markers.size(); ++i) {
        morgans[i] = at(markers[i].pos);
        while (passed < hotspots.size() && hotspots[passed].from + 1000.0 <= markers[i].pos)
            ++passed;
        (*blockOf)[i] = int(passed);
    }
    return morgans;
}

// A random binary tree over the ancestors of one block; a node is the set of
// ancestors below it.
struct AncestorTree
{
    struct Node
    {
        uint64_t clade;
        int left, right;  // -1 for a leaf
        int size;
    };
    std::vector<Node> nodes;  // nodes[0] is the root

    AncestorTree(int ancestors, Random& rng)
    {
        std::vector<int> order(ancestors);
        for (int i = 0; i < ancestors; ++i)
            order[i] = i;
        for (int i = ancestors - 1; i > 0; --i)
            std::swap(order[i], order[rng.below(i + 1)]);
        build(order, 0, ancestors, rng);
    }

    int build(const std::vector<int>& order, int from, int to, Random& rng)
    {
        const int index = int(nodes.size());
        nodes.push_back({0, -1, -1, to - from});
        for (int i = from; i < to; ++i)
            nodes[index].clade |= uint64_t(1) << order[i];
        if (to - from > 1) {
            const int split = from + 1 + rng.below(to - from - 1);
            const int left = build(order, from, split, rng);
            const int right = build(order, split, to, rng);
            nodes[index].left = left;
            nodes[index].right = right;
        }
        return index;
    }

    int child(int node, Random& rng) const
    {
        return rng.chance(0.5) ? nodes[node].left : nodes[node].right;
    }

    // A clade below the root holding about share of the ancestors: descends
    // by random children while they keep at least that share, and stops at two
    // ancestors: an allele of one ancestor in one block is tagged by nothing
    // else, and such alleles would swamp the low-frequency markers.
    int clade(double share, Random& rng) const
    {
        const int ancestors = nodes[0].size;
        if (ancestors < 2)
            return 0;
        int node = child(0, rng);
        while (nodes[node].left != -1) {
            const int next = child(node, rng);
            if (nodes[next].size < share * ancestors || nodes[next].size < 2)
                break;
            node = next;
        }
        return node;
    }
};

// A haplotype of the population: founder segments [start marker, next
// segment's start) by lineage; a lineage is a founder with the mutations
// its line of descent gathered.
struct Segment
{
    int start;
    int lineage;
};
using Mosaic = std::vector<Segment>;

struct Lineage
{
    int founder;
    int parent;  // -1 for a founder
    int marker;  // the mutated marker, -1 for a founder
};

struct Population
{
    std::vector<Marker> markers;
    std::vector<double> morgans;
    std::vector<int> blockOf;
    uint64_t founderSeed = 0;
    std::vector<double> oldFreq;  // alternative-allele frequency among the founders
    // With ancestors: per marker the ancestors carrying allele 1 and allele 2.
    int ancestors = 0;
    std::vector<uint64_t> firstAltClade, secondAltClade;
    std::vector<Lineage> lineages;
    std::vector<Mosaic> haplotypes;  // 2i and 2i+1 form individual i
    std::vector<bool> young;

    int lineageAt(const Mosaic& h, int m) const
    {
        int k = 0;
        while (k + 1 < int(h.size()) && h[k + 1].start <= m)
            ++k;
        return h[k].lineage;
    }

    // Founder alleles come from a hash of founder and marker, so that a large
    // founder population needs no storage.
    int founderAllele(int founder, int m) const
    {
        if (oldFreq[m] <= 0.0)
            return 0;
        if (ancestors > 0) {
            Random r{founderSeed ^ (uint64_t(founder) << 32) ^ uint64_t(blockOf[m] + 1) * 0xD6E8FEB86659FD93ull};
            const uint64_t bit = uint64_t(1) << (r.next() % uint64_t(ancestors));
            return (secondAltClade[m] & bit) ? 2 : (firstAltClade[m] & bit) ? 1 : 0;
        }
        Random r{founderSeed ^ (uint64_t(founder) << 32) ^ uint64_t(m) * 0x9E3779B97F4A7C15ull};
        r.next();
        if (!r.chance(oldFreq[m]))
            return 0;
        return 1 + r.below(int(markers[m].alleles.size()) - 1);
    }

    int allele(int lineage, int m) const
    {
        int flips = 0;
        int l = lineage;
        for (; lineages[l].parent != -1; l = lineages[l].parent)
            flips += lineages[l].marker == m;
        const int nAlleles = int(markers[m].alleles.size());
        return (founderAllele(lineages[l].founder, m) + flips) % nAlleles;
    }

    Haplotype alleles(const Mosaic& h) const
    {
        Haplotype out(markers.size());
        for (size_t k = 0; k < h.size(); ++k) {
            const int end = k + 1 < h.size() ? h[k + 1].start : int(markers.size());
            for (int m = h[k].start; m < end; ++m)
                out[m] = allele(h[k].lineage, m);
        }
        return out;
    }
};

// The marker after which the next crossover falls, from the genetic map.
int nextCrossover(const std::vector<double>& morgans, int after, Random& rng)
{
    const double target = morgans[after] - std::log(1.0 - rng.uniform());
    const auto it = std::upper_bound(morgans.begin() + after, morgans.end(), target);
    return int(it - morgans.begin());  // first marker past the crossover
}

// One gamete from two mosaics: starts on a random one and switches at
// crossovers.
Mosaic gamete(const Mosaic& a, const Mosaic& b, const std::vector<double>& morgans, Random& rng)
{
    const int n = int(morgans.size());
    bool onB = rng.chance(0.5);
    Mosaic out;
    int from = 0;
    while (from < n) {
        const int to = std::min(n, nextCrossover(morgans, from, rng));
        const Mosaic& src = onB ? b : a;
        for (size_t k = 0; k < src.size(); ++k) {
            const int segStart = src[k].start;
            const int segEnd = k + 1 < src.size() ? src[k + 1].start : n;
            if (segEnd <= from || segStart >= to)
                continue;
            const int start = std::max(segStart, from);
            if (!out.empty() && out.back().lineage == src[k].lineage)
                continue;
            out.push_back({start, src[k].lineage});
        }
        from = to;
        onB = !onB;
    }
    return out;
}

Population evolve(const Settings& s, const std::vector<Marker>& markers, Random& rng)
{
    Population pop;
    pop.markers = markers;
    pop.morgans = geneticMap(markers, rng, &pop.blockOf);
    const int nHaps = 2 * s.population;
    const int nMarkers = int(markers.size());
    pop.young.resize(markers.size());
    for (int m = 0; m < nMarkers; ++m)
        pop.young[m] = rng.chance(s.youngShare);
    // Old alleles: skewed frequencies, most of them common.
    pop.founderSeed = rng.next();
    pop.oldFreq.assign(markers.size(), 0.0);
    for (int m = 0; m < nMarkers; ++m) {
        const double u = rng.uniform();
        if (!pop.young[m])
            pop.oldFreq[m] = 0.02 + 0.48 * u * u;
    }
    // Old alleles on clades of one ancestral tree per block. Drawn from their
    // own generator, so --ancestors=0 leaves every other draw as it was.
    pop.ancestors = s.ancestors;
    if (pop.ancestors > 0) {
        Random treeRng{pop.founderSeed ^ 0xA0761D6478BD642Full};
        pop.firstAltClade.assign(markers.size(), 0);
        pop.secondAltClade.assign(markers.size(), 0);
        int m = 0;
        while (m < nMarkers) {
            const AncestorTree tree(pop.ancestors, treeRng);
            const int block = pop.blockOf[m];
            for (; m < nMarkers && pop.blockOf[m] == block; ++m) {
                if (pop.young[m])
                    continue;
                const int clade = tree.clade(pop.oldFreq[m], treeRng);
                pop.firstAltClade[m] = tree.nodes[clade].clade;
                if (markers[m].alleles.size() > 2 && tree.nodes[clade].left != -1) {
                    pop.secondAltClade[m] = tree.nodes[tree.child(clade, treeRng)].clade;
                    pop.firstAltClade[m] &= ~pop.secondAltClade[m];
                }
            }
        }
    }
    for (int f = 0; f < nHaps; ++f) {
        pop.lineages.push_back({f, -1, -1});
        pop.haplotypes.push_back({{0, f}});
    }
    // New alleles arise in a few lineages during the last generations; most
    // are lost by drift, the others stay rare.
    std::vector<std::vector<int>> mutationsAt(std::max(s.generations, 1));
    const int recent = std::min(100, int(mutationsAt.size()));
    for (int m = 0; m < nMarkers; ++m)
        if (pop.young[m])
            for (int k = 0; k < 10; ++k)
                mutationsAt[int(mutationsAt.size()) - 1 - rng.below(recent)].push_back(m);
    for (int g = 0; g < s.generations; ++g) {
        std::vector<Mosaic> next(nHaps);
        for (int h = 0; h < nHaps; ++h) {
            const int parent = rng.below(s.population);
            next[h] = gamete(pop.haplotypes[2 * parent], pop.haplotypes[2 * parent + 1], pop.morgans, rng);
        }
        for (int m : mutationsAt[g]) {
            Mosaic& h = next[rng.below(nHaps)];
            int k = 0;
            while (k + 1 < int(h.size()) && h[k + 1].start <= m)
                ++k;
            const Lineage& old = pop.lineages[h[k].lineage];
            pop.lineages.push_back({old.founder, h[k].lineage, m});
            h[k].lineage = int(pop.lineages.size()) - 1;
        }
        pop.haplotypes.swap(next);
    }
    return pop;
}

// One gamete of a sampled parent, from its true haplotypes and the map.
Haplotype meiosis(const Sample& parent, const std::vector<double>& morgans, Random& rng)
{
    const int n = int(morgans.size());
    Haplotype h(n);
    bool second = rng.chance(0.5);
    for (int from = 0; from < n;) {
        const int to = std::min(n, nextCrossover(morgans, from, rng));
        for (int m = from; m < to; ++m)
            h[m] = second ? parent.h2[m] : parent.h1[m];
        from = to;
        second = !second;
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

// The samples of one simulation over a number of candidate markers, and
// the candidates that vary among them.
struct Panels
{
    std::vector<Marker> markers;
    std::vector<Sample> reference;
    std::vector<Sample> target;
    std::vector<Family> families;
    std::vector<int> varying;
};

Panels simulate(const Settings& s, int candidates)
{
    Settings run = s;
    run.markers = candidates;
    Random rng{s.seed * 0x2545F4914F6CDD1Dull + 17};
    Panels out;
    out.markers = makeMarkers(run, rng);
    const std::vector<Marker>& markers = out.markers;
    const Population population = evolve(run, markers, rng);
    // Every sampled person is a different individual of the last generation.
    std::vector<int> order(s.population);
    for (int i = 0; i < s.population; ++i)
        order[i] = i;
    for (int i = s.population - 1; i > 0; --i)
        std::swap(order[i], order[rng.below(i + 1)]);
    int drawn = 0;
    auto person = [&](const std::string& name) {
        if (drawn >= s.population) {
            fprintf(stderr, "imputesim: error: --population=%d is too small for the samples asked for\n",
                    s.population);
            exit(1);
        }
        const int i = order[drawn++];
        Sample sample;
        sample.name = name;
        sample.h1 = population.alleles(population.haplotypes[2 * i]);
        sample.h2 = population.alleles(population.haplotypes[2 * i + 1]);
        return sample;
    };
    auto numbered = [](const char* prefix, int i) {
        char text[32];
        snprintf(text, sizeof text, "%s%04d", prefix, i + 1);
        return std::string(text);
    };

    std::vector<Sample>& reference = out.reference;
    for (int i = 0; i < s.referenceSamples; ++i)
        reference.push_back(person(numbered("REF", i)));
    std::vector<Sample>& target = out.target;
    std::vector<Family>& families = out.families;
    for (int i = 0; i < s.targetSamples; ++i) {
        target.push_back(person(numbered("TGT", i)));
        families.push_back({target.back().name, target.back().name, "0", "0"});
    }
    for (int t = 0; t < s.trios; ++t) {
        const std::string id = numbered("TRIO", t);
        const Sample father = person(id + "_F"), mother = person(id + "_M");
        Sample child;
        child.name = id + "_C";
        child.h1 = meiosis(father, population.morgans, rng);
        child.h2 = meiosis(mother, population.morgans, rng);
        target.insert(target.end(), {father, mother, child});
        families.push_back({id, father.name, "0", "0"});
        families.push_back({id, mother.name, "0", "0"});
        families.push_back({id, child.name, father.name, mother.name});
    }
    for (int d = 0; d < s.duos; ++d) {
        const std::string id = numbered("DUO", d);
        const Sample parent = person(id + "_P");
        Sample child = person(id + "_C");
        child.h2 = meiosis(parent, population.morgans, rng);
        target.insert(target.end(), {parent, child});
        families.push_back({id, parent.name, "0", "0"});
        families.push_back({id, child.name, "0", parent.name});
    }
    for (int m = 0; m < candidates; ++m) {
        bool varies = false;
        for (const std::vector<Sample>* group : {&reference, &target})
            for (const Sample& sample : *group)
                varies = varies || sample.h1[m] != 0 || sample.h2[m] != 0;
        if (varies)
            out.varying.push_back(m);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    Settings s;
    if (!parseArgs(argc, argv, &s))
        return 1;
    // Like real panels, only markers that vary among the samples are listed,
    // and --markers counts those: candidates are added, in a simulation run
    // afresh, until enough of them vary. A few rounds reach the count unless
    // almost nothing varies (too few samples).
    Panels panels = simulate(s, s.markers);
    for (int round = 0; round < 6 && int(panels.varying.size()) < s.markers && !panels.varying.empty();
         ++round) {
        const double share = double(panels.varying.size()) / double(panels.markers.size());
        const int candidates = int(std::ceil(s.markers / share * 1.02)) + 16;
        panels = simulate(s, std::max(candidates, int(panels.markers.size()) + 16));
    }
    if (int(panels.varying.size()) > s.markers)
        panels.varying.resize(size_t(s.markers));
    const std::vector<Marker>& markers = panels.markers;
    const std::vector<Sample>& reference = panels.reference;
    const std::vector<Sample>& target = panels.target;
    const std::vector<Family>& families = panels.families;
    std::vector<int> all, array;
    for (int m : panels.varying) {
        if (all.size() % size_t(s.arrayEvery) == 0)
            array.push_back(m);
        all.push_back(m);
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
