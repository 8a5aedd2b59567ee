#include "cabinet/RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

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
        timeData = fftwf_alloc_real (static_cast<size_t> (n));
        bins = fftwf_alloc_complex (static_cast<size_t> (n / 2 + 1));
        // Written here, on the constructing thread: the transforms write them
        // first otherwise, and the audio thread would take a page fault in
        // the first block each convolver runs (a response loaded, stereo
        // turned on). The contents never reach an output: every transform
        // overwrites what it reads next.
        if (timeData != nullptr)
            std::memset (timeData, 0, sizeof (float) * static_cast<size_t> (n));
        if (bins != nullptr)
            std::memset (bins, 0, sizeof (fftwf_complex) * static_cast<size_t> (n / 2 + 1));

        // Real-to-complex plans use FFTW's SIMD kernels, which its
        // real-to-half-complex (r2r) plans lack: three to five times faster
        // at 1024 and 2048 points here. Estimated plans keep construction
        // quick and results identical from run to run; measuring gained
        // nothing reliable at these sizes.
        const std::lock_guard<std::mutex> hold (plannerLock());
        forwardPlan = fftwf_plan_dft_r2c_1d (n, timeData, bins, FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (n, bins, timeData, FFTW_ESTIMATE);
    }

    ~Engine()
    {
        {
            const std::lock_guard<std::mutex> hold (plannerLock());
            fftwf_destroy_plan (forwardPlan);
            fftwf_destroy_plan (inversePlan);
        }
        fftwf_free (timeData);
        fftwf_free (bins);
    }

    float* timeData = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};

RealFft::RealFft (int fftSize) : size (fftSize), engine (std::make_unique<Engine> (fftSize)) {}

RealFft::~RealFft() = default;

// FFTW keeps bins 0 .. N/2 as interleaved complex numbers; the packed layout
// splits them into real parts and the imaginary parts of bins 1 .. N/2 - 1
// (those of DC and Nyquist are zero for real input).
void RealFft::forward (const float* in, float* out) noexcept
{
    const int half = size / 2;
    std::memcpy (engine->timeData, in, sizeof (float) * static_cast<size_t> (size));
    fftwf_execute (engine->forwardPlan);

    const fftwf_complex* bins = engine->bins;
    for (int k = 0; k <= half; ++k)
        out[k] = bins[k][0];
    for (int k = 1; k < half; ++k)
        out[half + k] = bins[k][1];
}

void RealFft::inverse (const float* in, float* out) noexcept
{
    const int half = size / 2;
    fftwf_complex* bins = engine->bins;
    for (int k = 0; k <= half; ++k)
        bins[k][0] = in[k];
    bins[0][1] = 0.0f;
    bins[half][1] = 0.0f;
    for (int k = 1; k < half; ++k)
        bins[k][1] = in[half + k];
    fftwf_execute (engine->inversePlan);

    std::memcpy (out, engine->timeData, sizeof (float) * static_cast<size_t> (size));
}

float* RealFft::getBins() noexcept
{
    return reinterpret_cast<float*> (engine->bins);
}

// The new-array forms run the plans made on the engine's own arrays: the
// same codelets, so the same arithmetic, on arrays of the same alignment.
void RealFft::forwardToBins (const float* in) noexcept
{
    fftwf_execute_dft_r2c (engine->forwardPlan, const_cast<float*> (in), engine->bins);
}

void RealFft::inverseFromBins (float* out) noexcept
{
    fftwf_execute_dft_c2r (engine->inversePlan, engine->bins, out);
}

void RealFft::SampleDeleter::operator() (float* p) const noexcept
{
    fftwf_free (p);
}

RealFft::Samples RealFft::allocateSamples (int n)
{
    const auto count = static_cast<size_t> (n > 0 ? n : 1);
    auto* p = fftwf_alloc_real (count);
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, sizeof (float) * count);
    return Samples (p);
}
