#include "cabinet/RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>

namespace
{
// FFTW's planner keeps global state: every plan creation and destruction in
// the process goes through this one lock. Executing a plan needs no lock.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

struct RealFft::Engine
{
    explicit Engine (int n)
    {
        const auto bytes = sizeof (float) * static_cast<size_t> (n);
        timeData = static_cast<float*> (fftwf_malloc (bytes));
        halfComplex = static_cast<float*> (fftwf_malloc (bytes));

        // Estimated plans: measured ones were no faster at these sizes (see
        // bench/cabinet), and estimating keeps construction quick and the
        // results identical from run to run.
        const std::lock_guard<std::mutex> hold (plannerLock());
        forwardPlan = fftwf_plan_r2r_1d (n, timeData, halfComplex, FFTW_R2HC, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_r2r_1d (n, halfComplex, timeData, FFTW_HC2R, FFTW_ESTIMATE);
    }

    ~Engine()
    {
        {
            const std::lock_guard<std::mutex> hold (plannerLock());
            fftwf_destroy_plan (forwardPlan);
            fftwf_destroy_plan (inversePlan);
        }
        fftwf_free (timeData);
        fftwf_free (halfComplex);
    }

    float* timeData = nullptr;
    float* halfComplex = nullptr;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

RealFft::RealFft (int fftSize) : size (fftSize), engine (std::make_unique<Engine> (fftSize)) {}

RealFft::~RealFft() = default;

// FFTW's half-complex order keeps the imaginary part of bin k at N - k; the
// packed layout keeps it at N/2 + k. Only that half is reversed.
void RealFft::forward (const float* in, float* out) noexcept
{
    const int n = size;
    const int half = n / 2;
    std::memcpy (engine->timeData, in, sizeof (float) * static_cast<size_t> (n));
    fftwf_execute (engine->forwardPlan);

    const float* hc = engine->halfComplex;
    std::memcpy (out, hc, sizeof (float) * static_cast<size_t> (half + 1));
    for (int k = 1; k < half; ++k)
        out[half + k] = hc[n - k];
}

void RealFft::inverse (const float* in, float* out) noexcept
{
    const int n = size;
    const int half = n / 2;
    float* hc = engine->halfComplex;
    std::memcpy (hc, in, sizeof (float) * static_cast<size_t> (half + 1));
    for (int k = 1; k < half; ++k)
        hc[n - k] = in[half + k];
    fftwf_execute (engine->inversePlan);

    std::memcpy (out, engine->timeData, sizeof (float) * static_cast<size_t> (n));
}
