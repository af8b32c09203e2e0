#pragma once

#include <random>

// A sampler's own random sequence: the same generator as Qt 5.15's
// qsrand/qrand (a per-thread minimal-standard linear congruential engine),
// but on a state of its own, so that draws do not depend on which pool
// thread runs the sampler.
class SamplerRandom {
public:
    explicit SamplerRandom(unsigned int seed = 1) : m_engine(seed) {}

    void seed(unsigned int seed) { m_engine.seed(seed); }
    // As qrand() after qsrand(seed): within 0 .. 2147483647.
    int next() { return int(m_engine()); }
    // next() / 2147483647.0, in [0, 1].
    double nextDouble() { return next() / 2147483647.0; }

private:
    std::minstd_rand m_engine;
};
