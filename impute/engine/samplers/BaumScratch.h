#pragma once

#include "impute/engine/samplers/LevelLikelihoods.h"
#include "impute/engine/samplers/LevelOutEdges.h"

// Working storage of a sampler's forward step, shared by all its levels
// (one level is computed at a time): the level's out-edges and one
// likelihood table per sample of the individual or family.
struct BaumScratch {
    LevelOutEdges out;
    LevelLikelihoods likelihoods[3];
};
