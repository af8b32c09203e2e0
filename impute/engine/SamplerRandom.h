#pragma once

// A sampler's own random sequence: the same generator as Qt's qsrand/qrand
// on Linux (glibc rand_r on a per-thread seed), but on a seed of its own so
// that draws do not depend on which pool thread runs the sampler.
class SamplerRandom {
public:
    explicit SamplerRandom(unsigned int seed = 1) : m_state(seed) {}

    void seed(unsigned int seed) { m_state = seed; }
    // 0 .. 2147483647, as qrand() after qsrand(seed).
    int next();
    // next() / 2147483647.0, in [0, 1].
    double nextDouble() { return next() / 2147483647.0; }

private:
    unsigned int m_state;
};
