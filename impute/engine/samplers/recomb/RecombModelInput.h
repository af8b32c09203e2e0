#pragma once

#include "impute/io/model/FuzzyGL.h"

#include <QVector>

class IbsSets;
class ImputeOpts;
class SplicedGL;
class WindowData;

// What the recombination sampler reads for a whole window in one
// iteration: the options, the marker order, the identity-by-state data, the
// target likelihoods blurred by the error rate and one switch probability
// per level. Built on the main thread, read-only afterwards.
class RecombModelInput {
public:
    // targetView is the window's forward target view; reverse is the
    // iteration's parity.
    RecombModelInput(const IbsSets& ibs, const ImputeOpts& options, const SplicedGL& targetView, bool reverse);
    // The window's target view.
    RecombModelInput(const IbsSets& ibs, const ImputeOpts& options, const WindowData& window, bool reverse);
    RecombModelInput(const RecombModelInput&) = delete;
    RecombModelInput& operator=(const RecombModelInput&) = delete;

    float err() const;

    const ImputeOpts& options() const { return m_options; }
    bool reverse() const { return m_reverse; }
    const IbsSets& ibs() const { return m_ibs; }
    const FuzzyGL& view() const { return m_view; }
    // recomb()[m]: probability of a switch between level m-1 and level m; 0 at level 0.
    const QVector<float>& recomb() const { return m_recomb; }

    // 1 - exp(-2 * scale * distance) per level, the distance between
    // consecutive scaled positions floored at 1e-7.
    static QVector<float> switchProbabilities(const QList<double>& levelPositions, float scale);

private:
    const ImputeOpts& m_options;
    bool m_reverse;
    const IbsSets& m_ibs;
    FuzzyGL m_view;
    QVector<float> m_recomb;
};
