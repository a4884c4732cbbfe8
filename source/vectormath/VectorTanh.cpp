#include "VectorTanh.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(_M_X64)
#define CEILORA_VECTOR_TANH_X86_64 1
#include "TanhLanes.h"
#include <emmintrin.h>
#endif

namespace VectorTanh
{
    namespace
    {
        void scalarTanh (const float* input, float* output, int numValues) noexcept
        {
            for (int i = 0; i < numValues; ++i)
                output[i] = std::tanh (input[i]);
        }

        void scalarSaturate (float* samples, int numSamples, float k, float tanhK, float trimGain) noexcept
        {
            for (int i = 0; i < numSamples; ++i)
                samples[i] = trimGain * (std::tanh (k * samples[i]) / tanhK);
        }

        constexpr Kernel scalarKernel { Path::scalar, scalarTanh, scalarSaturate };

#if CEILORA_VECTOR_TANH_X86_64
        /** Four float lanes in SSE2, the x86-64 baseline. */
        struct Sse2Lanes
        {
            static constexpr int width = 4;

            struct Floats
            {
                __m128 v;

                friend Floats operator+ (Floats a, Floats b) { return { _mm_add_ps (a.v, b.v) }; }
                friend Floats operator- (Floats a, Floats b) { return { _mm_sub_ps (a.v, b.v) }; }
                friend Floats operator* (Floats a, Floats b) { return { _mm_mul_ps (a.v, b.v) }; }
                friend Floats operator/ (Floats a, Floats b) { return { _mm_div_ps (a.v, b.v) }; }
                friend Floats operator- (Floats a) { return { _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)) }; }
            };

            struct Ints
            {
                __m128i v;

                friend Ints operator+ (Ints a, Ints b) { return { _mm_add_epi32 (a.v, b.v) }; }
                friend Ints operator- (Ints a, Ints b) { return { _mm_sub_epi32 (a.v, b.v) }; }
                friend Ints operator& (Ints a, Ints b) { return { _mm_and_si128 (a.v, b.v) }; }
                friend Ints operator| (Ints a, Ints b) { return { _mm_or_si128 (a.v, b.v) }; }
                friend Ints operator<< (Ints a, int bits) { return { _mm_sll_epi32 (a.v, _mm_cvtsi32_si128 (bits)) }; }
                friend Ints operator< (Ints a, Ints b) { return { _mm_cmplt_epi32 (a.v, b.v) }; }
                friend Ints operator> (Ints a, Ints b) { return { _mm_cmpgt_epi32 (a.v, b.v) }; }
                friend Ints operator== (Ints a, Ints b) { return { _mm_cmpeq_epi32 (a.v, b.v) }; }
            };

            static Floats floats (float value) { return { _mm_set1_ps (value) }; }
            static Ints ints (std::int32_t value) { return { _mm_set1_epi32 (value) }; }
            static Floats load (const float* source) { return { _mm_loadu_ps (source) }; }
            static void store (float* destination, Floats values) { _mm_storeu_ps (destination, values.v); }
            static Ints bitsOf (Floats values) { return { _mm_castps_si128 (values.v) }; }
            static Floats fromBits (Ints bits) { return { _mm_castsi128_ps (bits.v) }; }
            static Ints truncate (Floats values) { return { _mm_cvttps_epi32 (values.v) }; }
            static Floats toFloats (Ints values) { return { _mm_cvtepi32_ps (values.v) }; }

            static Floats select (Ints mask, Floats ifSet, Floats ifClear)
            {
                const auto maskAsFloats = _mm_castsi128_ps (mask.v);
                return { _mm_or_ps (_mm_and_ps (maskAsFloats, ifSet.v), _mm_andnot_ps (maskAsFloats, ifClear.v)) };
            }

            static Ints select (Ints mask, Ints ifSet, Ints ifClear)
            {
                return { _mm_or_si128 (_mm_and_si128 (mask.v, ifSet.v), _mm_andnot_si128 (mask.v, ifClear.v)) };
            }
        };

        void sse2Tanh (const float* input, float* output, int numValues) noexcept
        {
            TanhLanes::tanhBlock<Sse2Lanes> (input, output, numValues);
        }

        void sse2Saturate (float* samples, int numSamples, float k, float tanhK, float trimGain) noexcept
        {
            TanhLanes::saturateBlock<Sse2Lanes> (samples, numSamples, k, tanhK, trimGain);
        }

        constexpr Kernel sse2Kernel { Path::sse2, sse2Tanh, sse2Saturate };
#endif

        std::uint32_t bitsOf (float value) noexcept
        {
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            return bits;
        }

        float fromBits (std::uint32_t bits) noexcept
        {
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        /** Runs a candidate tanh over probes in small blocks and remembers whether any result
            differs from std::tanh. */
        class ProbeRun
        {
        public:
            explicit ProbeRun (const Kernel& candidateToCheck) noexcept
                : candidate (candidateToCheck)
            {
            }

            /** Probes |x| with both signs. */
            void addMagnitude (std::uint32_t magnitudeBits) noexcept
            {
                add (magnitudeBits);
                add (magnitudeBits | 0x80000000u);
            }

            bool allMatched() noexcept
            {
                flush();
                return matched;
            }

        private:
            static constexpr int blockSize = 64;

            void add (std::uint32_t bits) noexcept
            {
                inputs[numInputs++] = fromBits (bits);

                if (numInputs == blockSize)
                    flush();
            }

            void flush() noexcept
            {
                candidate.tanh (inputs, outputs, numInputs);

                for (int i = 0; i < numInputs; ++i)
                    if (bitsOf (outputs[i]) != bitsOf (std::tanh (inputs[i])))
                        matched = false;

                numInputs = 0;
            }

            const Kernel& candidate;
            float inputs[blockSize] {};
            float outputs[blockSize] {};
            int numInputs = 0;
            bool matched = true;
        };

        // |x| at the edges of the library's branches, for tanh and for expm1 as tanh calls it
        // (with v = 2|x| from 1 up, -2|x| below), each beside its neighbour across the edge.
        // Where the edge depends on k = round (v / ln 2), the values were found by stepping
        // through every float in that range.
        constexpr std::uint32_t edgeMagnitudes[] = {
            0x00000000, 0x00000001, 0x007fffff, 0x00800000,  // zero, subnormals, smallest normal
            0x23ffffff, 0x24000000,  // tanh's tiny branch ends at 2^-55
            0x327fffff, 0x32800000,  // expm1's tiny branch ends at |v| = 2^-25
            0x3e317218, 0x3e317219,  // expm1 reduces its argument from |v| = ln 2 / 2 ...
            0x3f051591, 0x3f051592,  // ... with k = -1 up to 3 ln 2 / 2, then k = round (v / ln 2)
            0x3f5dce9d, 0x3f5dce9e,  // k goes from -2 to -3
            0x3f7fffff, 0x3f800000,  // tanh calls expm1 (2|x|) from 1
            0x40f98871, 0x40f98872,  // k goes from 22 to 23
            0x4115b843, 0x4115b844,  // expm1's large-argument filter from v = 27 ln 2
            0x419ca6b8, 0x419ca6b9,  // k goes from 56 to 57
            0x41afffff, 0x41b00000,  // tanh saturates from 22
            0x7f7fffff, 0x7f800000,  // largest finite, infinity
            0x7f800001, 0x7fa5a5a5, 0x7fc00000, 0x7fc12345, 0x7fffffff  // signalling and quiet NaNs with payloads
        };

        bool matchesPlatformTanh (const Kernel& candidate) noexcept
        {
            ProbeRun run (candidate);

            for (const auto magnitudeBits : edgeMagnitudes)
                run.addMagnitude (magnitudeBits);

            // A spread over every exponent, with mantissas from smallest to largest.
            constexpr std::uint32_t mantissas[] = { 0x000000, 0x000001, 0x2aaaaa, 0x555555, 0x7fffff };

            for (std::uint32_t exponent = 0; exponent < 256; ++exponent)
                for (const auto mantissa : mantissas)
                    run.addMagnitude ((exponent << 23) | mantissa);

            // From 1 to 22, where expm1 scales by 2^k: steps of 1/256 of an octave, several for
            // every k from 3 to 63.
            for (std::uint32_t magnitudeBits = 0x3f800000; magnitudeBits < 0x41b00000; magnitudeBits += 0x8000)
                run.addMagnitude (magnitudeBits);

            return run.allMatched();
        }

        const Kernel& widestKernel() noexcept
        {
            for (const auto path : { Path::avx2, Path::sse2 })
                if (const auto* kernel = findKernel (path))
                    return *kernel;

            return scalarKernel;
        }
    }

#if CEILORA_VECTOR_TANH_X86_64
    namespace detail
    {
        // Defined in VectorTanhAvx2.cpp, the one file compiled for AVX2.
        extern const Kernel avx2Kernel;
    }
#endif

    const Kernel* findKernel (Path path) noexcept
    {
        switch (path)
        {
        case Path::scalar:
            return &scalarKernel;

#if CEILORA_VECTOR_TANH_X86_64
        case Path::sse2:
            return &sse2Kernel;

        case Path::avx2:
            // The choice is made while the library loads, possibly before the CPU features
            // have been read for the whole process.
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") ? &detail::avx2Kernel : nullptr;
#else
        case Path::sse2:
        case Path::avx2:
            return nullptr;
#endif
        }

        return nullptr;
    }

    const Kernel& guard (const Kernel& candidate) noexcept
    {
        return matchesPlatformTanh (candidate) ? candidate : scalarKernel;
    }

    const Kernel& getActiveKernel() noexcept
    {
        static const Kernel& active = guard (widestKernel());
        return active;
    }

    const char* getPathName (Path path) noexcept
    {
        switch (path)
        {
        case Path::scalar:
            return "scalar";
        case Path::sse2:
            return "sse2";
        case Path::avx2:
            return "avx2";
        }

        return "unknown";
    }

    void saturate (float* samples, int numSamples, float k, float tanhK, float trimGain) noexcept
    {
        getActiveKernel().saturate (samples, numSamples, k, tanhK, trimGain);
    }

    namespace
    {
        // Choose while the library loads, so the audio thread never runs the guard.
        [[maybe_unused]] const Kernel& chosenAtLoad = getActiveKernel();
    }
}
