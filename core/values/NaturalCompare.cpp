/*
 * Orders texts so that digit runs count as numbers, for byte strings and for UTF-16 strings. The
 * byte variants end in naturalCompareCore, which walks two NUL-terminated texts in step and hands
 * facing digit runs to one of two run comparers, depending on a leading '0'. naturalCompareText
 * works separately, by alternating stretches of non-digits and digits bounded by the string sizes.
 * No state is kept between calls.
 */
#include "core/values/NaturalCompare.h"

namespace {

// C-locale classes on the byte taken as unsigned: the C library's versions
// depend on the process locale and are undefined for negative chars.
bool isSpaceByte(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigitByte(unsigned char c)
{
    return c >= '0' && c <= '9';
}

unsigned char upperByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Runs with a leading zero compare digit by digit from the left, as the
// fractional part of a decimal number would.
int compareLeftAligned(const unsigned char* a, const unsigned char* b)
{
    // "007" against "07" is decided at the second digit, 0 below 7, giving -1.
    for (;; ++a, ++b) {
        const bool da = isDigitByte(*a);
        const bool db = isDigitByte(*b);
        if (!da && !db)
            return 0;
        if (!da)
            return -1;
        if (!db)
            return +1;
        if (*a < *b)
            return -1;
        if (*a > *b)
            return +1;
    }
}

// Other runs compare by magnitude: the longer run is larger, and among runs
// of equal length the first differing digit decides.
int compareRightAligned(const unsigned char* a, const unsigned char* b)
{
    // bias remembers the first difference while the lengths are still open: "12" against "9" sets
    // it to -1, then "9" runs out first and the result is +1; "12" against "13" ends together and
    // returns -1.
    int bias = 0;
    for (;; ++a, ++b) {
        const bool da = isDigitByte(*a);
        const bool db = isDigitByte(*b);
        if (!da && !db)
            return bias;
        if (!da)
            return -1;
        if (!db)
            return +1;
        if (bias == 0) {
            if (*a < *b)
                bias = -1;
            else if (*a > *b)
                bias = +1;
        }
    }
}

} // namespace

int naturalCompareCore(const char* a, const char* b, bool foldCase, bool skipZeros)
{
    // A null text compares as the empty one.
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;;) {
        // Skipping runs again on every pass, so it also applies in the middle of a text. With
        // skipZeros neither byte can be '0' afterwards, so digit runs are then compared
        // right-aligned: "007" and "7" give 0.
        while (isSpaceByte(*pa) || (skipZeros && *pa == '0'))
            ++pa;
        while (isSpaceByte(*pb) || (skipZeros && *pb == '0'))
            ++pb;
        unsigned char ca = *pa;
        unsigned char cb = *pb;

        if (isDigitByte(ca) && isDigitByte(cb)) {
            const int result = (ca == '0' || cb == '0') ? compareLeftAligned(pa, pb)
                                                        : compareRightAligned(pa, pb);
            // A result of 0 leaves both pointers at the start of the equal runs; the steps below
            // then pass them byte by byte.
            if (result != 0)
                return result;
        }

        // If just one text has ended, its NUL differs from the other byte and the order is decided
        // below, so neither pointer moves past its terminator.
        if (ca == 0 && cb == 0)
            return 0;

        if (foldCase) {
            ca = upperByte(ca);
            cb = upperByte(cb);
        }
        if (ca == '?')
            ca = '/';
        if (cb == '?')
            cb = '/';

        // Bytes from 0x80 up order before NUL and ASCII, as signed chars do.
        const signed char sa = static_cast<signed char>(ca);
        const signed char sb = static_cast<signed char>(cb);
        // Byte 0xC3 becomes -61, so "a" followed by that byte orders before plain "a", whose NUL
        // is 0.
        if (sa < sb)
            return -1;
        if (sa > sb)
            return +1;
        ++pa;
        ++pb;
    }
}

int naturalCompare(const char* a, const char* b)
{
    return naturalCompareCore(a, b, false, false);
}

int naturalCompareNoCase(const char* a, const char* b)
{
    return naturalCompareCore(a, b, true, false);
}

int naturalCompareSkipZeros(const char* a, const char* b)
{
    return naturalCompareCore(a, b, false, true);
}

int naturalCompare(const QByteArray& a, const QByteArray& b)
{
    return naturalCompareCore(a.constData(), b.constData(), false, false);
}

bool naturalLess(const QByteArray& a, const QByteArray& b)
{
    return naturalCompare(a, b) < 0;
}

int naturalCompareSkipZeros(const QByteArray& a, const QByteArray& b)
{
    return naturalCompareCore(a.constData(), b.constData(), false, true);
}

bool naturalLessSkipZeros(const QByteArray& a, const QByteArray& b)
{
    return naturalCompareSkipZeros(a, b) < 0;
}

int naturalCompareNoCase(const QByteArray& a, const QByteArray& b)
{
    return naturalCompareCore(a.constData(), b.constData(), true, false);
}

namespace {

bool isDigitUnit(const QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return true;
    return u >= 0x80 && c.isDigit();
}

// Walks two digit runs of UTF-16 text from ia and ib, moving both positions;
// returns the decided order or 0 when the runs are equal.
int compareDigitRuns(const QString& a, int& ia, const QString& b, int& ib)
{
    // Both positions must be on a digit at entry, since at() needs a valid index; the caller
    // checks this before the call.
    const int na = a.size();
    const int nb = b.size();
    const bool leftAligned = a.at(ia) == QLatin1Char('0') || b.at(ib) == QLatin1Char('0');
    int bias = 0;
    for (;; ++ia, ++ib) {
        const bool da = ia < na && isDigitUnit(a.at(ia));
        const bool db = ib < nb && isDigitUnit(b.at(ib));
        if (!da && !db)
            return leftAligned ? 0 : bias;
        if (!da)
            return -1;
        if (!db)
            return +1;
        const ushort ua = a.at(ia).unicode();
        const ushort ub = b.at(ib).unicode();
        if (ua == ub)
            continue;
        if (leftAligned)
            return ua < ub ? -1 : +1;
        if (bias == 0)
            bias = ua < ub ? -1 : +1;
    }
}

} // namespace

int naturalCompareText(const QString& a, const QString& b)
{
    const int na = a.size();
    const int nb = b.size();
    if (a.constData() == b.constData() && na == nb)
        return 0;
    int ia = 0;
    int ib = 0;
    if (na > 0) {
        // a has text left on each pass: na is checked before the loop and ia after each pair of
        // digit runs.
        while (ib < nb) {
            const int startA = ia;
            while (ia < na && !isDigitUnit(a.at(ia)))
                ++ia;
            const int startB = ib;
            while (ib < nb && !isDigitUnit(b.at(ib)))
                ++ib;
            const int lengthA = ia - startA;
            const int lengthB = ib - startB;
            const int common = qMin(lengthA, lengthB);
            for (int k = 0; k < common; ++k) {
                const int diff = int(a.at(startA + k).unicode()) - int(b.at(startB + k).unicode());
                if (diff != 0)
                    return diff;
            }
            // The shorter stretch stops at a digit or at the end of its text, and both order
            // before further non-digits: "a1" comes before "ab", and "1" before " ".
            if (lengthA != lengthB)
                return lengthA - lengthB;
            if (ia >= na || ib >= nb)
                break;
            const int result = compareDigitRuns(a, ia, b, ib);
            if (result != 0)
                return result;
            if (ia >= na)
                break;
        }
    }
    // No difference was found up to here, so the text with something left is the larger: "a"
    // orders before "a1".
    if (ia < na)
        return +1;
    if (ib < nb)
        return -1;
    return 0;
}
