#pragma once

/**
    The limiter's saturation over a block of samples, trimGain * (tanh (k * y) / tanhK), bit for
    bit equal to the per-sample expression with std::tanh (float).

    On x86-64 Linux the C library's single-precision tanh (and the expm1 it calls) is one fixed
    scalar sequence of float operations and branches. The SSE2 and AVX2 kernels perform the same
    operations in each lane, so they return the same bits. When the library loads, a guard
    compares the widest kernel this CPU runs with std::tanh on probes covering every branch and
    falls back to the scalar kernel if any result differs (another C library, or another version
    of it).

    Nothing here allocates, locks or throws once loaded: saturate() runs on the audio thread.
*/
namespace VectorTanh
{
    /** The ways of computing the saturation, from the plain one to the widest lanes. */
    enum class Path
    {
        scalar,
        sse2,
        avx2
    };

    /** One path's routines. */
    struct Kernel
    {
        Path path;

        /** output[i] = std::tanh (input[i]); output may be input. */
        void (*tanh) (const float* input, float* output, int numValues) noexcept;

        /** samples[i] = trimGain * (std::tanh (k * samples[i]) / tanhK). */
        void (*saturate) (float* samples, int numSamples, float k, float tanhK, float trimGain) noexcept;
    };

    /** The kernel for a path, or nullptr where this build or CPU cannot run it. */
    const Kernel* findKernel (Path path) noexcept;

    /** The candidate if its tanh equals std::tanh bit for bit on every probe, otherwise the
        scalar kernel. */
    const Kernel& guard (const Kernel& candidate) noexcept;

    /** The kernel saturate() uses: the widest one this CPU runs, through the guard. */
    const Kernel& getActiveKernel() noexcept;

    /** "scalar", "sse2" or "avx2". */
    const char* getPathName (Path path) noexcept;

    /** samples[i] = trimGain * (std::tanh (k * samples[i]) / tanhK) for every i below numSamples,
        through the active kernel. */
    void saturate (float* samples, int numSamples, float k, float tanhK, float trimGain) noexcept;
}
