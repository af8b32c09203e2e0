#ifndef CORE_FRAMEWORK_DURATIONFORMAT_H
#define CORE_FRAMEWORK_DURATIONFORMAT_H

#include <QString>
#include <QVector>

// Spells a duration in milliseconds out as short English text over six
// units (millisecond, second, minute, hour, day, year): each unit rounded up
// to its granularity with carries into the next, the leading unit followed
// by at most its number of extra units.
class DurationFormat
{
public:
    static constexpr int unitCount = 6;

    DurationFormat();

    void setGranularity(int unit, int step);
    void setExtraUnits(int unit, int count);
    void setSmallestUnit(int unit) { smallest = unit; }
    void setLessThanThreshold(int threshold) { lessThan = threshold; }

    int granularity(int unit) const { return granularities.value(unit, 1); }
    int extraUnits(int unit) const { return extras.value(unit, 0); }
    int smallestUnit() const { return smallest; }
    int lessThanThreshold() const { return lessThan; }

    // Amounts per unit, milliseconds first.
    static QVector<qint64> split(qint64 ms);
    void roundAmounts(QVector<qint64>& amounts) const;

    static QString unitName(int unit);
    static qint64 unitLength(int unit);
    static double unitRatio(int from, int to);

private:
    QVector<int> granularities;
    QVector<int> extras;
    int smallest = 1;
    int lessThan = 10;
};

// "About 3 Minutes remaining", "Less than 10 Seconds remaining", ...
QString durationText(const DurationFormat& format, qint64 ms, const QString& suffix);

#endif
