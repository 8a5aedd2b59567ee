#include "dsp/OversamplingBase2.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <iterator>

namespace
{
/** Elliptic lowpass sets at 2x, 4x and 8x, as the filter reads them: the
    first half of the symmetric numerator (b0..b7; b[14 - j] = b[j]) and the
    denominator a1..a14 (a0 = 1). Equiripple pass and stop bands, every zero
    on the unit circle, poles inside radius 0.987, 0.992 and 0.995; measured
    at the host rate fb:
        2x: flat to 0.447 fb within 0.001 dB, -3 dB at 0.4544 fb, at least
            90 dB down from 0.481 fb;
        4x: flat to 0.445 fb within 0.001 dB, -3 dB at 0.4544 fb, at least
            90 dB down from 0.490 fb;
        8x: +0.004 / -0.017 dB to 0.44 fb, -3 dB at 0.4539 fb, 80 dB down at
            0.5 fb and at least 98 dB from 0.505 fb.
    So at 44.1 kHz the passband ends near 19.7 kHz. With poles this close to
    the unit circle the values must be used exactly, in double precision. */
struct EllipticSet
{
    double numerator[8];
    double denominator[14];
};

constexpr EllipticSet ellipticSets[OversamplingBase2::maxExponent] = {
    { { 0.0028462845327064832, 0.010886888726810586, 0.03284602624029028, 0.07005326193424206, 0.12429612759295457,
        0.18209711240133666, 0.22858661889107285, 0.24586174381077103 },
      { -3.1840752213550263, 8.637634353359518, -15.368514642542806, 23.268983350791885, -27.742059171359163,
        28.32373566233029, -23.85694698324243, 17.09021028805063, -10.109781367028354, 4.942072900907159,
        -1.915983578719957, 0.5657188700588368, -0.11415132552863701, 0.01224324872765361 } },
    { { 0.00021791096865603215, -0.0011303776982491286, 0.003312494566371748, -0.006495390037302025,
        0.009661145993927195, -0.011523528582026734, 0.012106236912391972, -0.012072258839873609 },
      { -9.963639453133228, 47.82777499025539, -145.98118315416983, 315.60553821166127, -510.2008881204604,
        634.9992887824305, -617.4018375018146, 470.82046995089826, -280.0511622546579, 127.84371802259118,
        -43.421073740106515, 10.371309926711554, -1.5594949753264877, 0.11140404052839488 } },
    { { 2.7041144637563127e-05, -0.00026356116955055626, 0.0012305886506587113, -0.003662500729112032,
        0.007826542436558536, -0.012859889323169725, 0.01699960034655677, -0.01859562647954075 },
      { -12.433714309750538, 72.27151281998046, -260.2351045712937, 648.3978577914551, -1182.3550704286988,
        1626.9986157920805, -1716.110051959284, 1394.0895280822358, -867.8970934340031, 407.5717985779166,
        -139.99272241543122, 33.24480021917602, -4.885552597652736, 0.3351964495031028 } },
};
} // namespace

void OversamplingBase2::resetOversampler() noexcept
{
    for (auto& memory : memories)
    {
        std::fill (std::begin (memory.x), std::end (memory.x), 0.0);
        std::fill (std::begin (memory.y), std::end (memory.y), 0.0);
        memory.position = 0;
    }
    stuffedHistory = true;
}

void OversamplingBase2::updateOversampledRate() noexcept
{
    const float fs = baseRate;
    const int k = exponentForRate (fs, requestedExponent);
    requestedExponent = k;
    oversampledRate = static_cast<float> (1 << k) * fs;
}

void OversamplingBase2::updateOversampling() noexcept
{
    const int k = requestedExponent;
    std::fill (std::begin (b), std::end (b), 0.0);
    std::fill (std::begin (a), std::end (a), 0.0);

    if (k >= 1 && k <= maxExponent)
    {
        const EllipticSet& set = ellipticSets[k - 1];
        for (int j = 0; j < 8; ++j)
        {
            b[j] = set.numerator[j];
            b[order - j] = set.numerator[j];
        }
        a[0] = 1.0;
        for (int j = 1; j <= order; ++j)
            a[j] = set.denominator[j - 1];
    }

    activeExponent = k;
    filtering = (k != 0);
    resetOversampler();
}
