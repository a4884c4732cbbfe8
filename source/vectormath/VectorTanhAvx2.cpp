// The one file compiled with -mavx2 (and never -mfma: a fused multiply-add would round once where
// the C library rounds twice). Its code runs only after the CPU has been found to have AVX2, so
// it defines nothing that another file could pick up in place of its own baseline copy.
#include "TanhLanes.h"
#include "VectorTanh.h"

#include <cstdint>
#include <immintrin.h>

namespace
{
    /** Eight float lanes in AVX2. */
    struct Avx2Lanes
    {
        static constexpr int width = 8;

        struct Floats
        {
            __m256 v;

            friend Floats operator+ (Floats a, Floats b) { return { _mm256_add_ps (a.v, b.v) }; }
            friend Floats operator- (Floats a, Floats b) { return { _mm256_sub_ps (a.v, b.v) }; }
            friend Floats operator* (Floats a, Floats b) { return { _mm256_mul_ps (a.v, b.v) }; }
            friend Floats operator/ (Floats a, Floats b) { return { _mm256_div_ps (a.v, b.v) }; }
            friend Floats operator- (Floats a) { return { _mm256_xor_ps (a.v, _mm256_set1_ps (-0.0f)) }; }
        };

        struct Ints
        {
            __m256i v;

            friend Ints operator+ (Ints a, Ints b) { return { _mm256_add_epi32 (a.v, b.v) }; }
            friend Ints operator- (Ints a, Ints b) { return { _mm256_sub_epi32 (a.v, b.v) }; }
            friend Ints operator& (Ints a, Ints b) { return { _mm256_and_si256 (a.v, b.v) }; }
            friend Ints operator| (Ints a, Ints b) { return { _mm256_or_si256 (a.v, b.v) }; }
            friend Ints operator<< (Ints a, int bits) { return { _mm256_sll_epi32 (a.v, _mm_cvtsi32_si128 (bits)) }; }
            friend Ints operator< (Ints a, Ints b) { return { _mm256_cmpgt_epi32 (b.v, a.v) }; }
            friend Ints operator> (Ints a, Ints b) { return { _mm256_cmpgt_epi32 (a.v, b.v) }; }
            friend Ints operator== (Ints a, Ints b) { return { _mm256_cmpeq_epi32 (a.v, b.v) }; }
        };

        static Floats floats (float value) { return { _mm256_set1_ps (value) }; }
        static Ints ints (std::int32_t value) { return { _mm256_set1_epi32 (value) }; }
        static Floats load (const float* source) { return { _mm256_loadu_ps (source) }; }
        static void store (float* destination, Floats values) { _mm256_storeu_ps (destination, values.v); }
        static Ints bitsOf (Floats values) { return { _mm256_castps_si256 (values.v) }; }
        static Floats fromBits (Ints bits) { return { _mm256_castsi256_ps (bits.v) }; }
        static Ints truncate (Floats values) { return { _mm256_cvttps_epi32 (values.v) }; }
        static Floats toFloats (Ints values) { return { _mm256_cvtepi32_ps (values.v) }; }

        static Floats select (Ints mask, Floats ifSet, Floats ifClear)
        {
            return { _mm256_blendv_ps (ifClear.v, ifSet.v, _mm256_castsi256_ps (mask.v)) };
        }

        static Ints select (Ints mask, Ints ifSet, Ints ifClear)
        {
            return { _mm256_blendv_epi8 (ifClear.v, ifSet.v, mask.v) };
        }
    };

    void avx2Tanh (const float* input, float* output, int numValues) noexcept
    {
        TanhLanes::tanhBlock<Avx2Lanes> (input, output, numValues);
    }

    void avx2Saturate (float* samples, int numSamples, float k, float tanhK, float trimGain) noexcept
    {
        TanhLanes::saturateBlock<Avx2Lanes> (samples, numSamples, k, tanhK, trimGain);
    }
}

namespace VectorTanh::detail
{
    // Declared extern, as VectorTanh.cpp declares it, so that the definition is seen there.
    extern const Kernel avx2Kernel;
    const Kernel avx2Kernel { Path::avx2, avx2Tanh, avx2Saturate };
}
