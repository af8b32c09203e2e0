/*
 * Finds a marker's id column by scanning the field names in field order.
 */
#include "core/datasets/MetaDataOptions.h"

int MetaDataOptions::identifierField()
{
    const int n = fieldCount();
    for (int i = 0; i < n; ++i) {
        const QByteArray raw = fieldName(i);
        // Stops at the first NUL, so padding after a name takes no part in the match.
        const QString name = QString::fromUtf8(raw.constData(), int(qstrnlen(raw.constData(), uint(raw.size()))))
                                 .toLower();
        if (name.contains(QLatin1String("rsid")) || name.contains(QLatin1String("rs id")) ||
            name.contains(QLatin1String("identifier")))
            return i;
    }
    return -1;
}
