#include "dsp/SZBase.h"

#include <algorithm>
#include <cmath>

double SZBase::factorial (int n) noexcept
{
    return n <= 0 ? 1.0 : factorial (n - 1) * static_cast<double> (n);
}

// Expanding each term p[i] s^i of the order-N polynomial over the common
// denominator (1 + z^-1)^N gives p[i] (2 fs)^i (1 - z^-1)^i (1 + z^-1)^(N - i);
// the binomial products are summed from factorials so that every order shares
// one rounding behaviour.
double SZBase::bilinearCoefficient (const double* p, int N, int k, double fs) noexcept
{
    if (N < 0)
        return 0.0;

    const double t2 = 2.0 * fs;
    double sum = 0.0;
    for (int i = 0; i <= N; ++i)
    {
        double s = 0.0;
        for (int j = std::max (0, i + k - N); j <= std::min (i, k); ++j)
        {
            const double term = factorial (i) * factorial (N - i) /
                                (factorial (j) * factorial (i - j) * factorial (k - j) * factorial (N - i - k + j));
            s += (j % 2 == 0) ? term : -term;
        }
        sum += p[i] * std::pow (t2, i) * s;
    }
    return sum;
}
