/*
 * Checks that each tanh kernel available here gives exactly the bits of std::tanh, and that each
 * saturate function gives exactly the bits of the scalar limiter formula. availableKernels
 * supplies the kernels. Edge cases and random inputs are compared by bit pattern, not by value.
 * The guard is tested from both sides: it must accept every real kernel, and it must reject any
 * candidate whose tanh is off by one bit in a single branch range, falling back to the scalar
 * kernel. Only on x86_64 with glibc 2.36 does a last test require the active kernel to be the
 * widest one.
 */
#include "vectormath/VectorTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
    using VectorTanh::Kernel;
    using VectorTanh::Path;

    // Comparing bit patterns separates +0 from -0 and tells NaN payloads and signs apart. Float
    // equality would hide these, since +0 == -0 and NaN never equals itself. memcpy reads the bits
    // without breaking aliasing rules.
    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    // The inverse of bitsOf. It builds inputs straight from the hex patterns below.
    float fromBits (std::uint32_t bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** Every kernel this build and CPU can run, the scalar fallback included. */
    std::vector<const Kernel*> availableKernels()
    {
        // findKernel gives null for a path this build or CPU cannot run, and that path is skipped.
        // The vector keeps the order scalar, SSE2, AVX2.
        std::vector<const Kernel*> kernels;

        for (const auto path : { Path::scalar, Path::sse2, Path::avx2 })
            if (const auto* kernel = VectorTanh::findKernel (path))
                kernels.push_back (kernel);

        return kernels;
    }

    // input is only the label shown by SCOPED_TRACE. bits is the float pattern that is fed to the
    // kernel.
    struct EdgeCase
    {
        const char* input;
        std::uint32_t bits;
    };

    // Both sides of each branch edge of the C library's tanh and of the expm1 it calls (with
    // v = 2|x| from |x| = 1 up, v = -2|x| below; k is v / ln 2 rounded), and the special values.
    constexpr EdgeCase edgeCases[] = {
        { "+0", 0x00000000 },
        { "-0", 0x80000000 },
        { "the smallest subnormal", 0x00000001 },
        { "a negative subnormal", 0x80400000 },
        { "the largest subnormal", 0x007fffff },
        { "the smallest normal", 0x00800000 },
        { "just below 2^-55, the last tiny argument", 0x23ffffff },
        { "-2^-55, the first through expm1", 0xa4000000 },
        { "just below 2^-26, where expm1 (-2|x|) is -2|x|", 0x327fffff },
        { "2^-26", 0x32800000 },
        { "just below ln 2 / 4, the last unreduced expm1 argument", 0x3e317218 },
        { "just above ln 2 / 4, k = -1", 0xbe317219 },
        { "just below 3 ln 2 / 4, the last k = -1", 0x3f051591 },
        { "3 ln 2 / 4, where k is rounded from v / ln 2", 0x3f051592 },
        { "the last k = -2", 0x3f5dce9d },
        { "the first k = -3", 0xbf5dce9e },
        { "just below 1", 0x3f7fffff },
        { "1, where tanh switches to expm1 (2|x|)", 0x3f800000 },
        { "-1", 0xbf800000 },
        { "the last k = 22", 0x40f98871 },
        { "the first k = 23", 0xc0f98872 },
        { "just below 27 ln 2 / 2, expm1's large-argument filter", 0x4115b843 },
        { "27 ln 2 / 2", 0x4115b844 },
        { "the last k = 56", 0x419ca6b8 },
        { "the first k = 57", 0xc19ca6b9 },
        { "just below 22, the last through expm1", 0x41afffff },
        { "22, where tanh saturates", 0x41b00000 },
        { "-22", 0xc1b00000 },
        { "1e30", 0x7149f2ca },
        { "the largest finite", 0x7f7fffff },
        { "the most negative finite", 0xff7fffff },
        { "+infinity", 0x7f800000 },
        { "-infinity", 0xff800000 },
        { "the default quiet NaN", 0x7fc00000 },
        { "a negative quiet NaN", 0xffc00000 },
        { "a quiet NaN with a payload", 0x7fc12345 },
        { "a negative quiet NaN with a payload", 0xffd55555 },
        { "a signalling NaN with a payload", 0x7f812345 },
        { "a negative signalling NaN", 0xff800001 },
    };

    /** The tanh of each edge case through the kernel, one at a time (the padded tail) and all
        in one block (full lane groups). */
    void expectEdgeCasesMatch (const Kernel& kernel)
    {
        std::vector<float> inputs, blockOutputs (std::size (edgeCases));

        for (const auto& edgeCase : edgeCases)
            inputs.push_back (fromBits (edgeCase.bits));

        // All 39 inputs go through one call. Each result must then match the same std::tanh bits
        // that the one-sample calls below are checked against.
        kernel.tanh (inputs.data(), blockOutputs.data(), (int) inputs.size());

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            SCOPED_TRACE (edgeCases[i].input);
            float singleOutput;
            kernel.tanh (&inputs[i], &singleOutput, 1);
            // For NaN inputs, the kernel must give back the exact sign and payload that std::tanh
            // returns.
            const auto expected = bitsOf (std::tanh (inputs[i]));

            EXPECT_EQ (bitsOf (singleOutput), expected) << "a lone sample would leave the saturation with other bits than the plain formula";
            EXPECT_EQ (bitsOf (blockOutputs[i]), expected) << "a sample in a block would leave the saturation with other bits than the plain formula";
        }
    }

    /** A candidate that is the platform's tanh except for the last bit of its results for |x|
        in [lowest, highest]. */
    template <std::uint32_t lowest, std::uint32_t highest>
    void tanhWrongBetween (const float* input, float* output, int numValues) noexcept
    {
        // Flips the lowest result bit only when |x| lies in the range. x and -x are treated alike:
        // for <0x3e317219, 0x3e317219>, only ±0x3e317219 comes out wrong, and the edge list holds
        // the negative one.
        for (int i = 0; i < numValues; ++i)
        {
            // Masking the sign bit leaves a non-negative pattern. These patterns order the same
            // way as the magnitudes they encode, so an integer range test is a magnitude range
            // test.
            const auto magnitudeBits = bitsOf (input[i]) & 0x7fffffffu;
            const auto bits = bitsOf (std::tanh (input[i]));
            output[i] = fromBits (magnitudeBits >= lowest && magnitudeBits <= highest ? bits ^ 1u : bits);
        }
    }
}

TEST (VectorTanh, EveryKernelMatchesTheLibraryTanhAtBranchEdgesAndSpecialValues)
{
    for (const auto* kernel : availableKernels())
    {
        SCOPED_TRACE (VectorTanh::getPathName (kernel->path));
        expectEdgeCasesMatch (*kernel);
    }
}

TEST (VectorTanh, EveryKernelMatchesTheLibraryTanhOnRandomInputs)
{
    // Random bit patterns reach every branch; most of them lie far outside audio levels, so the
    // range where tanh curves gets as many again.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> curvedRange (-25.0f, 25.0f);
    // Even indices take raw random bits, which include NaNs, infinities and subnormals. Odd
    // indices take uniform values up to ±25, past the saturation at 22.
    std::vector<float> inputs (3'000'000);

    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = (i % 2 == 0) ? fromBits ((std::uint32_t) random()) : curvedRange (random);

    std::vector<float> expected (inputs.size());

    // The expected values are worked out once and reused for every kernel.
    for (size_t i = 0; i < inputs.size(); ++i)
        expected[i] = std::tanh (inputs[i]);

    for (const auto* kernel : availableKernels())
    {
        SCOPED_TRACE (VectorTanh::getPathName (kernel->path));
        std::vector<float> outputs (inputs.size());
        kernel->tanh (inputs.data(), outputs.data(), (int) inputs.size());

        size_t numDiffering = 0;

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            // numDiffering++ == 0 is true only for the first mismatch, so one failure line in hex
            // is printed. The count still covers every differing sample.
            if (bitsOf (outputs[i]) != bitsOf (expected[i]) && numDiffering++ == 0)
                ADD_FAILURE() << "tanh of the float with bits " << std::hex << bitsOf (inputs[i]) << " gave " << bitsOf (outputs[i])
                              << " where std::tanh gives " << bitsOf (expected[i]);
        }

        EXPECT_EQ (numDiffering, 0u) << "samples would leave the saturation with other bits than the plain formula";
    }
}

TEST (VectorTanh, SaturateMatchesTheScalarExpressionAndWritesOnlyItsSamples)
{
    using SaturateFunction = void (*) (float*, int, float, float, float) noexcept;
    struct Saturator
    {
        const char* name;
        SaturateFunction saturate;
    };

    // The free VectorTanh::saturate is checked alongside each kernel's own saturate.
    std::vector<Saturator> saturators { { "VectorTanh::saturate", VectorTanh::saturate } };

    for (const auto* kernel : availableKernels())
        saturators.push_back ({ VectorTanh::getPathName (kernel->path), kernel->saturate });

    // The lengths cover the empty case and sit on both sides of 4 and 8, the float counts of SSE2
    // and AVX2 registers. 515 adds a long run with a remainder.
    constexpr int lengths[] = { 0, 1, 3, 7, 8, 9, 17, 515 };
    constexpr int margin = 9;  // guard samples on each side; an odd count leaves the block unaligned
    // Guards are compared by bit pattern, so any write that changes a guard's bits is caught.
    const auto guardValue = fromBits (0x7fa5a5a5);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> soft (0.0f, 1.0f), trimDecibels (-24.0f, 24.0f), audio (-4.0f, 4.0f);

    for (const auto& saturator : saturators)
    {
        for (const auto length : lengths)
        {
            SCOPED_TRACE (std::string (saturator.name) + ", " + std::to_string (length) + " samples");

            for (int trial = 0; trial < 20; ++trial)
            {
                // k lies in [1, 11). tanhK is computed here because saturate takes it as an
                // argument and does not recompute it.
                const auto k = soft (random) * 10.0f + 1.0f;
                const auto tanhK = std::tanh (k);
                // Decibels become linear gain as 10^(dB/20). For example, 6 dB gives 10^0.3 ≈
                // 1.995.
                const auto trimGain = std::pow (10.0f, trimDecibels (random) * 0.05f);

                // The buffer holds length + 18 floats, all guards. The block starts 9 floats in.
                std::vector<float> buffer ((size_t) (length + 2 * margin), guardValue);
                float* const samples = buffer.data() + margin;

                for (int i = 0; i < length; ++i)
                    samples[i] = (trial % 4 == 0) ? fromBits ((std::uint32_t) random()) : audio (random);

                std::vector<float> expected (samples, samples + length);

                for (auto& sample : expected)
                    sample = trimGain * (std::tanh (k * sample) / tanhK);

                saturator.saturate (samples, length, k, tanhK, trimGain);

                // ASSERT stops the test at the first wrong sample, so a bad length is not flooded
                // with reports.
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (bitsOf (samples[i]), bitsOf (expected[(size_t) i]))
                        << "sample " << i << " left the limiter with other bits than the plain per-sample formula";

                // Both margins are checked, 9 floats before the block and 9 after it.
                for (int i = 0; i < margin; ++i)
                {
                    ASSERT_EQ (bitsOf (buffer[(size_t) i]), bitsOf (guardValue)) << "audio before the block was overwritten";
                    ASSERT_EQ (bitsOf (samples[length + i]), bitsOf (guardValue)) << "audio after the block was overwritten";
                }
            }
        }
    }
}

TEST (VectorTanh, GuardAcceptsEveryKernelThisMachineRuns)
{
    for (const auto* kernel : availableKernels())
    {
        SCOPED_TRACE (VectorTanh::getPathName (kernel->path));
        // guard must return the address of the very kernel it was given. A copy or any other
        // kernel fails.
        EXPECT_EQ (&VectorTanh::guard (*kernel), kernel) << "an exact kernel was rejected: the limiter would run the slower scalar path";
    }
}

TEST (VectorTanh, GuardFallsBackToScalarWhenAnyBranchDiffers)
{
    using TanhFunction = void (*) (const float*, float*, int) noexcept;
    struct WrongCandidate
    {
        const char* wrongFor;
        TanhFunction tanh;
    };

    // The wide ranges cover whole branches. The single-pattern ones require guard to probe exactly
    // at a branch edge: missing that one argument would let the candidate through.
    const WrongCandidate candidates[] = {
        { "zero", tanhWrongBetween<0x00000000, 0x00000000> },
        { "tiny arguments below 2^-55", tanhWrongBetween<0x00000001, 0x23ffffff> },
        { "|x| below 1, through expm1 (-2|x|)", tanhWrongBetween<0x24000000, 0x3f7fffff> },
        { "only the first k = -1 argument", tanhWrongBetween<0x3e317219, 0x3e317219> },
        { "|x| from 1 to 22, through expm1 (2|x|)", tanhWrongBetween<0x3f800000, 0x41afffff> },
        { "only the first k = 23 argument", tanhWrongBetween<0x40f98872, 0x40f98872> },
        { "only the first k = 57 argument", tanhWrongBetween<0x419ca6b9, 0x419ca6b9> },
        { "saturated |x| from 22", tanhWrongBetween<0x41b00000, 0x7f7fffff> },
        { "infinities", tanhWrongBetween<0x7f800000, 0x7f800000> },
        { "NaNs", tanhWrongBetween<0x7f800001, 0x7fffffff> },
    };

    // The pointer is dereferenced unchecked, so a scalar kernel must always exist.
    const auto& scalar = *VectorTanh::findKernel (Path::scalar);

    for (const auto& candidate : candidates)
    {
        SCOPED_TRACE (candidate.wrongFor);
        // The candidate is labelled SSE2 and uses the correct scalar saturate. Only its tanh
        // differs, so a rejection can come only from the tanh probes.
        const Kernel wrongKernel { Path::sse2, candidate.tanh, scalar.saturate };

        // On rejection, guard must return the scalar kernel itself, compared by address.
        EXPECT_EQ (&VectorTanh::guard (wrongKernel), &scalar) << "an inexact kernel was accepted: the limiter's output would differ from the plain formula";
    }
}

#if defined(__x86_64__) && defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ == 36
// Built only on x86_64 with glibc 2.36. The active kernel must be AVX2 when findKernel offers it,
// and SSE2 otherwise.
TEST (VectorTanh, LimiterRunsTheWidestVectorKernelOnTheLibraryItMirrors)
{
    const auto widest = VectorTanh::findKernel (Path::avx2) != nullptr ? Path::avx2 : Path::sse2;

    EXPECT_EQ (VectorTanh::getActiveKernel().path, widest) << "the limiter would run a slower path than this machine offers";
}
#endif
