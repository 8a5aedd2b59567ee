#pragma once

// Helpers shared by the circuit-stage tests: analog prototypes of knob
// stages, digital responses, an independent nodal-analysis solver for the
// passive networks, and the end-stop ringing measurement.

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace StageTesting
{
using Complex = std::complex<double>;
using Prototype = std::function<void (std::vector<double>&, std::vector<double>&)>;
constexpr double pi = std::numbers::pi;

template <typename Stage> void prototypeOf (const Stage& stage, std::vector<double>& den, std::vector<double>& num)
{
    den.assign (Stage::order + 1, 0.0);
    num.assign (Stage::order + 1, 0.0);
    stage.computePrototype (den.data(), num.data());
}

template <typename Stage> void setAllKnobs (Stage& stage, float value)
{
    if constexpr (requires { stage.setGain (value); })
        stage.setGain (value);
    if constexpr (requires { stage.setMaster (value); })
    {
        stage.setLow (value);
        stage.setMid (value);
        stage.setHigh (value);
        stage.setMaster (value);
    }
    if constexpr (requires { stage.setPresence (value); })
    {
        stage.setPresence (value);
        stage.setResonance (value);
    }
}

template <typename Stage> Prototype prototypeAt (float value)
{
    return [value] (std::vector<double>& den, std::vector<double>& num)
    {
        Stage stage;
        setAllKnobs (stage, value);
        prototypeOf (stage, den, num);
    };
}

inline Complex polynomialAt (const std::vector<double>& c, Complex s)
{
    Complex sum = 0.0;
    for (size_t k = c.size(); k-- > 0;)
        sum = sum * s + c[k];
    return sum;
}

/** |H| in dB of a digital filter given as a1..aN and b0..bN at `hz`. */
inline double digitalGainDb (const std::vector<double>& a, const std::vector<double>& b, double hz, double rate)
{
    const Complex zInv = std::polar (1.0, -2.0 * pi * hz / rate);
    Complex num = 0.0, den = 1.0, power = 1.0;
    for (size_t k = 0; k < b.size(); ++k, power *= zInv)
    {
        num += b[k] * power;
        if (k > 0)
            den += a[k - 1] * power;
    }
    return 20.0 * std::log10 (std::abs (num / den));
}

/** The digital frequency whose bilinear pre-image is the analog `hz`. */
inline double warpedFrequency (double hz, double rate)
{
    return rate / pi * std::atan (pi * hz / rate);
}

inline double db (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** A network of resistors and capacitors driven by 1 V at node 1 (node 0 is
    ground), solved by nodal analysis at one complex frequency: an
    independent way to the transfer function the collected tables encode. */
struct Netlist
{
    struct Element
    {
        int a, b;
        double ohms, farads; // one of the two is 0
    };
    int nodes = 0;
    std::vector<Element> elements;

    void resistor (int a, int b, double ohms) { elements.push_back ({ a, b, ohms, 0.0 }); }
    void capacitor (int a, int b, double farads) { elements.push_back ({ a, b, 0.0, farads }); }

    Complex voltageAt (int node, Complex s) const
    {
        // Unknowns are nodes 2..nodes-1.
        const int n = nodes - 2;
        std::vector<std::vector<Complex>> m (static_cast<size_t> (n),
                                             std::vector<Complex> (static_cast<size_t> (n + 1)));
        auto at = [&m] (int row, int col) -> Complex&
        { return m[static_cast<size_t> (row - 2)][static_cast<size_t> (col)]; };
        for (const auto& e : elements)
        {
            const Complex y = e.farads != 0.0 ? s * e.farads : Complex (1.0 / e.ohms);
            for (auto [p, q] : { std::pair{ e.a, e.b }, std::pair{ e.b, e.a } })
            {
                if (p < 2)
                    continue;
                at (p, p - 2) += y;
                if (q == 1)
                    at (p, n) += y;
                else if (q >= 2)
                    at (p, q - 2) -= y;
            }
        }
        for (int col = 0; col < n; ++col)
        {
            int pivot = col;
            for (int row = col + 1; row < n; ++row)
                if (std::abs (m[static_cast<size_t> (row)][static_cast<size_t> (col)]) >
                    std::abs (m[static_cast<size_t> (pivot)][static_cast<size_t> (col)]))
                    pivot = row;
            std::swap (m[static_cast<size_t> (col)], m[static_cast<size_t> (pivot)]);
            for (int row = 0; row < n; ++row)
            {
                if (row == col)
                    continue;
                const Complex f = m[static_cast<size_t> (row)][static_cast<size_t> (col)] /
                                  m[static_cast<size_t> (col)][static_cast<size_t> (col)];
                for (int k = col; k <= n; ++k)
                    m[static_cast<size_t> (row)][static_cast<size_t> (k)] -=
                        f * m[static_cast<size_t> (col)][static_cast<size_t> (k)];
            }
        }
        const auto r = static_cast<size_t> (node - 2);
        return m[r][static_cast<size_t> (n)] / m[r][r];
    }
};

/** Drives noise through a stage, ramps it onto `endStop` while the noise goes
    on, then returns the amplitude of the Nyquist-rate tone in the second
    second of silence: the output demodulated by (-1)^n and averaged under a
    Hann window. An undamped pole at z = -1 holds that tone at full level;
    the slow tails of real poles, even sub-hertz ones, fall out of the
    windowed average. */
template <typename Stage, typename Start, typename EndStop>
double nyquistToneAfterEndStop (Start start, EndStop endStop)
{
    Stage stage;
    stage.setSampleRate (44100.0f);
    start (stage);
    stage.updateCoefficients();
    stage.beginCoefficientRamp();

    std::minstd_rand random (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    auto tick = [&stage] (double x)
    {
        stage.tickMono (&x);
        return x;
    };
    for (int n = 0; n < 4000; ++n)
        tick (noise (random));

    endStop (stage);
    stage.updateCoefficients();
    stage.beginCoefficientRamp();
    for (int n = 0; n < stage.getRampLength(); ++n)
        tick (noise (random));

    for (int n = 0; n < 44100; ++n)
        tick (0.0);
    constexpr int length = 44100;
    double sum = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double window = std::pow (std::sin (pi * n / length), 2.0);
        sum += (n % 2 == 0 ? window : -window) * tick (0.0);
    }
    return std::abs (sum) / (0.5 * length);
}

template <typename Stage> double fixedGainDb (Stage& stage, double hz, double rate)
{
    constexpr int N = Stage::order;
    std::vector<double> a (N), b (N + 1);
    for (int k = 1; k <= N; ++k)
        a[static_cast<size_t> (k - 1)] = stage.getA (k);
    for (int k = 0; k <= N; ++k)
        b[static_cast<size_t> (k)] = stage.getB (k);
    return digitalGainDb (a, b, warpedFrequency (hz, rate), rate);
}

template <typename Stage> double rampedGainDb (const Stage& stage, double hz, double rate)
{
    constexpr int N = Stage::order;
    std::vector<double> a (N), b (N + 1);
    for (int k = 1; k <= N; ++k)
        a[static_cast<size_t> (k - 1)] = stage.getCurrentA (k);
    for (int k = 0; k <= N; ++k)
        b[static_cast<size_t> (k)] = stage.getCurrentB (k);
    return digitalGainDb (a, b, warpedFrequency (hz, rate), rate);
}

template <typename Stage> Stage preparedStage (float rate)
{
    Stage stage;
    stage.setSampleRate (rate);
    stage.updateCoefficients();
    return stage;
}

} // namespace StageTesting
