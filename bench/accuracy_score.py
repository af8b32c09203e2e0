#!/usr/bin/env python3
"""Scores imputehost output against the simulator's truth.

  accuracy_score.py switch OUT.vcf[.gz] TRUTH.vcf [SAMPLES]
      switch error rate: per sample, the share of consecutive heterozygous
      markers (in the truth) whose relative phase the output gets wrong.
      SAMPLES: an optional file of sample names to score (one a line).
  accuracy_score.py r2 OUT.vcf[.gz] TRUTH.vcf TYPED.vcf
      squared correlation of output allele counts with the truth over the
      markers not in TYPED, by minor-allele frequency bin of the truth.
"""
import gzip
import sys


def records(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        samples = []
        for line in f:
            if line.startswith("##"):
                continue
            fields = line.rstrip("\n").split("\t")
            if line.startswith("#"):
                samples = fields[9:]
                continue
            yield samples, fields


def genotypes(path):
    """position -> (sample names, list of (a, b, phased))"""
    out = {}
    names = None
    for samples, fields in records(path):
        names = samples
        gts = []
        for cell in fields[9:]:
            gt = cell.split(":")[0]
            sep = "|" if "|" in gt else "/"
            parts = gt.split(sep)
            if len(parts) != 2 or "." in parts:
                gts.append(None)
            else:
                gts.append((int(parts[0]), int(parts[1]), sep == "|"))
        out[int(fields[1])] = gts
    return names or [], out


def switch_error(out_path, truth_path, subset=None):
    names_o, out = genotypes(out_path)
    names_t, truth = genotypes(truth_path)
    col_t = {n: i for i, n in enumerate(names_t)}
    positions = sorted(p for p in out if p in truth)
    switches = hets = 0
    for so, name in enumerate(names_o):
        if name not in col_t or (subset and name not in subset):
            continue
        st = col_t[name]
        previous = None
        for p in positions:
            t = truth[p][st]
            o = out[p][so]
            if t is None or o is None or t[0] == t[1]:
                continue
            if sorted(o[:2]) != sorted(t[:2]):
                continue  # genotype error, not a phase question
            same = o[0] == t[0]
            if previous is not None:
                hets += 1
                if same != previous:
                    switches += 1
            previous = same
    return switches, hets


def r2_by_bin(out_path, truth_path, typed_path):
    names_o, out = genotypes(out_path)
    names_t, truth = genotypes(truth_path)
    _, typed = genotypes(typed_path)
    col_t = {n: i for i, n in enumerate(names_t)}
    bins = {"<1%": [], "1-5%": [], ">5%": [], "all": []}
    for p, gts in out.items():
        if p in typed or p not in truth:
            continue
        x, y = [], []
        for so, name in enumerate(names_o):
            t = truth[p][col_t[name]] if name in col_t else None
            o = gts[so]
            if t is None or o is None:
                continue
            x.append(o[0] + o[1])
            y.append(t[0] + t[1])
        if not y:
            continue
        freq = sum(y) / (2.0 * len(y))
        maf = min(freq, 1 - freq)
        if maf == 0:
            continue
        key = "<1%" if maf < 0.01 else ("1-5%" if maf <= 0.05 else ">5%")
        bins[key].append((x, y))
        bins["all"].append((x, y))
    result = {}
    for key, rows in bins.items():
        # Pooled over the bin's markers: r^2 of dosage against truth.
        xs = [v for x, _ in rows for v in x]
        ys = [v for _, y in rows for v in y]
        n = len(xs)
        if n == 0:
            result[key] = (0, float("nan"))
            continue
        mx, my = sum(xs) / n, sum(ys) / n
        sxy = sum((a - mx) * (b - my) for a, b in zip(xs, ys))
        sxx = sum((a - mx) ** 2 for a in xs)
        syy = sum((b - my) ** 2 for b in ys)
        r2 = sxy * sxy / (sxx * syy) if sxx > 0 and syy > 0 else float("nan")
        result[key] = (len(rows), r2)
    return result


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "switch":
        subset = None
        if len(sys.argv) > 4:
            with open(sys.argv[4]) as f:
                subset = {line.strip() for line in f if line.strip()}
        s, h = switch_error(sys.argv[2], sys.argv[3], subset)
        print("%.4f (%d of %d)" % (s / h if h else float("nan"), s, h))
    elif len(sys.argv) == 5 and sys.argv[1] == "r2":
        for key, (n, r2) in r2_by_bin(sys.argv[2], sys.argv[3], sys.argv[4]).items():
            print("  MAF %-5s %6d markers  r2 %.3f" % (key, n, r2))
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
