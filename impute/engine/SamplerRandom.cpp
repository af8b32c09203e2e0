/*
 * Draws the next number by stepping the sampler's own seed in place.
 */
#include "impute/engine/SamplerRandom.h"

#include <stdlib.h>

int SamplerRandom::next()
{
    return rand_r(&m_state);
}
