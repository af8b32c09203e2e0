/*
 * Reads booleans and numbers from byte texts, giving the type's missing value where a text does
 * not parse, and assigns C strings into existing byte arrays. The word functions search a table in
 * order, the caller's or the built-in one. The number readers parse into a local flag, because the
 * choice of result needs it even when ok is null.
 */
#include "core/values/TextToValue.h"

#include "core/values/MissingValues.h"

#include <cmath>
#include <cstring>

const BoolWordPairs& boolWordPairs()
{
    // Function-local static: built once, thread-safe, order of construction defined.
    static const BoolWordPairs pairs = {
        { QByteArrayLiteral("true"), QByteArrayLiteral("false") },
        { QByteArrayLiteral("t"), QByteArrayLiteral("f") },
        { QByteArrayLiteral("yes"), QByteArrayLiteral("no") },
        { QByteArrayLiteral("y"), QByteArrayLiteral("n") },
        { QByteArrayLiteral("1"), QByteArrayLiteral("0") },
    };
    return pairs;
}

namespace {

bool sameWord(const QByteArray& text, const QByteArray& word)
{
    return qstricmp(text.constData(), word.constData()) == 0;
}

// A table that is given but empty is used as it is and matches no word.
const BoolWordPairs& tableOrDefault(const BoolWordPairs* pairs)
{
    return pairs ? *pairs : boolWordPairs();
}

} // namespace

char parseBool(const QByteArray& text, const BoolWordPairs* pairs)
{
    if (text.isEmpty())
        return 2;
    for (const BoolWordPair& pair : tableOrDefault(pairs)) {
        // The first match wins, true word before false: with pairs (a, b) and (b, c), "b" gives 0
        // here, while isTrueWord finds it in the second pair.
        if (sameWord(text, pair.first))
            return 1;
        if (sameWord(text, pair.second))
            return 0;
    }
    return 2;
}

bool isBoolWord(const QByteArray& text, const BoolWordPairs* pairs)
{
    if (text.isEmpty())
        return false;
    for (const BoolWordPair& pair : tableOrDefault(pairs)) {
        if (sameWord(text, pair.first) || sameWord(text, pair.second))
            return true;
    }
    return false;
}

bool isTrueWord(const QByteArray& text, const BoolWordPairs* pairs)
{
    if (text.isEmpty())
        return false;
    for (const BoolWordPair& pair : tableOrDefault(pairs)) {
        if (sameWord(text, pair.first))
            return true;
    }
    return false;
}

int toIntOrMissing(const QByteArray& text, bool* ok)
{
    bool parsed = false;
    const int value = text.toInt(&parsed, 10);
    if (ok)
        *ok = parsed;
    return parsed ? value : missingInt;
}

qint64 toInt64OrMissing(const QByteArray& text, bool* ok)
{
    bool parsed = false;
    const qint64 value = text.toLongLong(&parsed, 10);
    if (ok)
        *ok = parsed;
    return parsed ? value : missingInt64;
}

float toFloatOrMissing(const QByteArray& text, bool* ok)
{
    bool parsed = false;
    const double value = text.toDouble(&parsed);
    if (ok)
        *ok = parsed;
    if (!parsed)
        return missingFloat;
    // Beyond the float range the narrowing gives an infinity, not a failure;
    // from FLT_MAX plus half an ulp on, round-to-nearest gives infinity.
    const double overflow = double(FLT_MAX) + std::ldexp(1.0, 103);
    // NaN fails both comparisons and passes through the cast; "1e39" gives infinity and still
    // counts as parsed.
    if (value >= overflow)
        return std::numeric_limits<float>::infinity();
    if (value <= -overflow)
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

double toDoubleOrMissing(const QByteArray& text, bool* ok)
{
    bool parsed = false;
    const double value = text.toDouble(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : missingFloat64;
}

void assignCString(QByteArray& target, const char* text)
{
    const int length = int(qstrlen(text));
    if (target.isDetached() && length <= target.capacity()) {
        // memmove: the text may lie inside the target's own buffer.
        char* buffer = target.data();
        std::memmove(buffer, text, size_t(length));
        // Resizing comes last: it writes the terminator at the new length, which would overwrite
        // text still to be moved when "cdef" is taken from inside "abcdef".
        target.resize(length);
        return;
    }
    // The new array is built before target lets go of its old buffer, so text may point into that
    // buffer here too.
    target = QByteArray(text, length);
}
