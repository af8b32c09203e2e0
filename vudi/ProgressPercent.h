#pragma once

// Whole percentages of the engine's progress, to be printed only when they
// rise above the previous report's.
class ProgressPercent
{
public:
    void setTotal(int total);
    // The truncated percentage of step / total; true when it is above the
    // previous report's. Every report with a defined percentage becomes the
    // one to compare with, also when nothing is printed. While the total is
    // 0 the percentage is undefined: nothing is printed and nothing stored.
    bool report(int step, int* percent);

private:
    double m_total = 0.0;
    int m_lastPercent = 0;
};
