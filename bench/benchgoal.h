#pragma once

// How a benchmark judges what it prints: every figure measured against a goal goes through
// Goals, which prints it in one form that scripts/bench.sh collects into its closing table, and
// the benchmark returns exitCode(), non-zero when any goal was missed.
//
//   KvBench::Goals goals;
//   goals.below("day search, worst", worstMs, 100, "ms");
//   goals.atLeast("frames drawn", drawnPercent, 100, "%");
//   return goals.exitCode();
//
// A line reads: "goal | day search, worst | 87.3 | < 100 | ms | ok". Figures must not contain '|'.

#include <cstdio>

namespace KvBench {

class Goals
{
public:
    // value < goal
    bool below(const char* figure, double value, double goal, const char* unit)
    {
        return judge(figure, value, "<", goal, unit, value < goal);
    }
    // value <= goal
    bool atMost(const char* figure, double value, double goal, const char* unit)
    {
        return judge(figure, value, "<=", goal, unit, value <= goal);
    }
    // value >= goal
    bool atLeast(const char* figure, double value, double goal, const char* unit)
    {
        return judge(figure, value, ">=", goal, unit, value >= goal);
    }
    // A condition with no figure of its own (every alarm counted, every page loaded).
    bool holds(const char* figure, bool met)
    {
        return judge(figure, met ? 1 : 0, "==", 1, "yes", met);
    }

    bool allMet() const { return m_missed == 0; }
    int missed() const { return m_missed; }
    int exitCode() const { return m_missed == 0 ? 0 : 1; }

private:
    bool judge(const char* figure, double value, const char* op, double goal, const char* unit, bool met)
    {
        std::printf("goal | %s | %.6g | %s %.6g | %s | %s\n", figure, value, op, goal, unit, met ? "ok" : "MISSED");
        std::fflush(stdout);
        if (!met)
            ++m_missed;
        return met;
    }

    int m_missed = 0;
};

} // namespace KvBench
