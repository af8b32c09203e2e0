#pragma once

#include "impute/io/HapPair.h"

#include <QList>

class ImputeOpts;
class WindowData;

// Phases the target samples of one window: one consensus pair per target
// sample.
QList<HapPair> phaseWindow(const WindowData& window, const ImputeOpts& options);
