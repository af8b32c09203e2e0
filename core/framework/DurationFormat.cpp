/*
 * Turns milliseconds into rounded English text. durationText splits the duration into one amount
 * per unit, lets roundAmounts round and carry them, then picks the largest non-zero unit as the
 * lead and prints downwards from it. Amounts travel as a vector indexed by unit, milliseconds at 0
 * and years at 5, the same index that the length, name, granularity and extra-unit tables use.
 */
#include "core/framework/DurationFormat.h"

#include <cmath>

namespace {

// Lengths in milliseconds; a year is 365.25 days, 365.25 x 86400000 = 31557600000.
const qint64 unitLengths[DurationFormat::unitCount] = {1, 1000, 60000, 3600000, 86400000,
                                                       31557600000LL};
const char* const unitNames[DurationFormat::unitCount] = {"Millisecond", "Second", "Minute",
                                                          "Hour",        "Day",    "Year"};

bool isUnit(int unit) { return unit >= 0 && unit < DurationFormat::unitCount; }

} // namespace

DurationFormat::DurationFormat()
    : granularities({100, 5, 1, 1, 1, 1})
    , extras({0, 0, 0, 1, 1, 1})
{
}

void DurationFormat::setGranularity(int unit, int step)
{
    if (isUnit(unit))
        granularities[unit] = qMax(step, 1);
}

void DurationFormat::setExtraUnits(int unit, int count)
{
    if (isUnit(unit))
        extras[unit] = qMax(count, 0);
}

// Takes out the largest unit first and passes the remainder down: 3725000 gives 1 hour (rest
// 125000), 2 minutes (rest 5000), 5 seconds and 0 milliseconds.
QVector<qint64> DurationFormat::split(qint64 ms)
{
    QVector<qint64> amounts(unitCount, 0);
    qint64 rest = ms;
    for (int unit = unitCount - 1; unit >= 0; --unit) {
        amounts[unit] = rest / unitLengths[unit];
        rest -= amounts[unit] * unitLengths[unit];
    }
    return amounts;
}

void DurationFormat::roundAmounts(QVector<qint64>& amounts) const
{
    amounts.resize(unitCount);
    // Runs from the smallest unit up, so a carry is already included when the next unit is
    // rounded.
    for (int unit = 0; unit < unitCount; ++unit) {
        const int step = granularities[unit];
        const double rounded = step * std::ceil(float(amounts[unit]) / float(step));
        if (unit == unitCount - 1) {
            amounts[unit] = qint64(rounded);
            break;
        }
        // With step 5, 58 seconds round up to 60, and 60 x 1000/60000 carries 1 minute and leaves
        // 0 seconds. Years have no next unit and are handled before this.
        const double carry = std::floor(rounded * unitRatio(unit + 1, unit));
        if (carry >= 1) {
            amounts[unit + 1] += qint64(carry);
            amounts[unit] = 0;
        } else {
            amounts[unit] = qint64(rounded);
        }
    }
}

QString DurationFormat::unitName(int unit)
{
    return isUnit(unit) ? QString::fromLatin1(unitNames[unit]) : QString();
}

qint64 DurationFormat::unitLength(int unit)
{
    return isUnit(unit) ? unitLengths[unit] : 0;
}

double DurationFormat::unitRatio(int from, int to)
{
    // Only the divisor needs a check; an unknown target unit has length 0 and yields 0.
    if (!isUnit(from))
        return 0;
    return double(unitLength(to)) / double(unitLength(from));
}

QString durationText(const DurationFormat& format, qint64 ms, const QString& suffix)
{
    QVector<qint64> amounts = DurationFormat::split(ms);
    format.roundAmounts(amounts);

    const int smallest = qBound(0, format.smallestUnit(), DurationFormat::unitCount - 1);
    int lead = smallest;
    if (format.smallestUnit() >= DurationFormat::unitCount - 1) {
        lead = DurationFormat::unitCount - 1;
    } else {
        for (int unit = DurationFormat::unitCount - 1; unit > smallest; --unit) {
            if (amounts[unit] > 0) {
                lead = unit;
                break;
            }
        }
    }
    const int places = format.extraUnits(lead) + 1;

    QString prefix = QStringLiteral("About");
    // With the defaults, 3000 ms rounds to 5 seconds, which is below 10 and reads "Less than 10
    // Seconds".
    if (lead == smallest && amounts[lead] < format.lessThanThreshold()) {
        prefix = QStringLiteral("Less than");
        amounts[lead] = format.lessThanThreshold();
    }

    QString text;
    // A zero amount is not printed but still uses up a place: 1 hour, 0 minutes, 5 seconds with
    // two places gives "About 1 Hour".
    for (int unit = lead, used = 0; unit >= smallest && used < places; --unit, ++used) {
        if (amounts[unit] <= 0)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QStringLiteral("%1 %2%3")
                    .arg(amounts[unit])
                    .arg(DurationFormat::unitName(unit))
                    .arg(amounts[unit] != 1 ? QStringLiteral("s") : QString());
    }
    QString result = prefix + ' ' + text;
    if (!suffix.isEmpty())
        result += ' ' + suffix;
    return result;
}
