#include "kolt/syn/LogCosh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using kolt::syn::logCosh;
using kolt::syn::LogCoshRun;

namespace
{
/** The shaper's arguments: x g + 0.3 for full-scale x and drive gains up to
    24, densely, plus the places where the function changes its formula. */
std::vector<double> testArguments()
{
    std::vector<double> u;
    for (int i = -300000; i <= 300000; ++i)
        u.push_back (0.3 + 25.0 * i / 300000.0);

    for (double special : { 0.0, 0.3, 20.0, -20.0 })
    {
        double below = special, above = special;
        for (int i = 0; i < 100; ++i)
        {
            below = std::nextafter (below, -100.0);
            above = std::nextafter (above, 100.0);
            u.push_back (below);
            u.push_back (above);
        }
    }
    return u;
}

using Run = void (*) (const double* u, double* out, int numValues);

#if KOLT_SYN_VECTOR_LOG_COSH
/** The path a processor without AVX2 takes. */
void twoLanesOnly (const double* u, double* out, int numValues)
{
    for (int i = LogCoshRun::processTwo (u, out, numValues); i < numValues; ++i)
        out[i] = logCosh (u[i]);
}
#endif

void expectWithinToleranceAndExactPastTwenty (Run process)
{
    const auto u = testArguments();
    std::vector<double> run (u.size());
    process (u.data(), run.data(), (int) u.size());

    // The shaper's exactness rests on the run being within tolerance() of
    // logCosh(); it is within a twentieth of that here (about 1.4 units of
    // 2^-52 (1 + |I|) at worst).
    double worst = 0.0;
    for (size_t i = 0; i < u.size(); ++i)
    {
        const double expected = logCosh (u[i]);
        worst = std::max (worst, std::abs (run[i] - expected) / LogCoshRun::tolerance (expected));

        if (! (std::abs (u[i]) < 20.0))
        {
            ASSERT_EQ (std::memcmp (&run[i], &expected, sizeof expected), 0) << u[i];
        }
    }
    EXPECT_LT (worst, 1.0 / 20.0);

    // Lengths that leave single values over, and values that are not numbers
    // or not finite, which logCosh() itself answers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> odd { 0.7, nan, -inf, 1.0e300, inf, 19.99, -0.0 };
    for (size_t length = 1; length <= odd.size(); ++length)
    {
        std::vector<double> out (length);
        process (odd.data(), out.data(), (int) length);
        for (size_t i = 0; i < length; ++i)
        {
            const double expected = logCosh (odd[i]);
            if (std::abs (odd[i]) < 20.0)
            {
                EXPECT_LE (std::abs (out[i] - expected), LogCoshRun::tolerance (expected)) << "length " << length << ", value " << i;
            }
            else
                EXPECT_EQ (std::memcmp (&out[i], &expected, sizeof expected), 0) << "length " << length << ", value " << i;
        }
    }
}
} // namespace

TEST (LogCoshRun, StaysFarInsideItsToleranceAndIsExactWhereTheFormulaChanges)
{
    expectWithinToleranceAndExactPastTwenty (LogCoshRun::process);
#if KOLT_SYN_VECTOR_LOG_COSH
    expectWithinToleranceAndExactPastTwenty (twoLanesOnly);
#endif
}
