/*
 * Writes one entry at the position and width from which edge() reads it back.
 */
#include "impute/engine/ibs/IbsPaths.h"

#include <QtGlobal>

void IbsPaths::setEdge(int m, int h, int e)
{
    const Block& block = m_blocks[size_t(m >> m_blockShift)];
    // In a full 64-level block, level 70 of haplotype 3 has index 3 * 64 + 6 = 198.
    const size_t index = (size_t(h) << block.shift) + size_t(m - blockStart(m));
    uint8_t* p = m_bytes.data() + m_base + block.offset;
    Q_ASSERT(e >= 0 && (block.width == 4 || e < (1 << (8 * block.width))));
    switch (block.width) {
    case 1:
        p[index] = uint8_t(e);
        break;
    case 2:
        reinterpret_cast<uint16_t*>(p)[index] = uint16_t(e);
        break;
    default:
        reinterpret_cast<uint32_t*>(p)[index] = uint32_t(e);
        break;
    }
}
