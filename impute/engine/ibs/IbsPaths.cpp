#include "impute/engine/ibs/IbsPaths.h"

#include <QtGlobal>

void IbsPaths::setEdge(int m, int h, int e)
{
    const Row& row = m_rows[size_t(m)];
    uint8_t* p = m_bytes.data() + row.offset;
    Q_ASSERT(e >= 0 && (row.width == 4 || e < (1 << (8 * row.width))));
    switch (row.width) {
    case 1:
        p[h] = uint8_t(e);
        break;
    case 2:
        reinterpret_cast<uint16_t*>(p)[h] = uint16_t(e);
        break;
    default:
        reinterpret_cast<uint32_t*>(p)[h] = uint32_t(e);
        break;
    }
}
