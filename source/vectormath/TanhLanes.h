#pragma once

/*
    The C library's single-precision tanh on x86-64 Linux (glibc's tanhf and the expm1f it calls),
    written once for any lane width. Each lane performs the float operations the scalar routine
    performs for that lane's value, in the same order, so each lane returns the same bits; the
    routine's branches become masks that pick each lane's result.

    Lanes supplies the lane types and their operations: Floats and Ints with arithmetic operators,
    comparisons of Ints that give masks (an Ints with all bits set where the condition holds),
    and the static functions used below. Only the files that define a Lanes type include this,
    each inside an unnamed namespace, so every instantiation stays in the file compiled for its
    instruction set. For the same reason nothing here calls an inline library function.
*/
namespace TanhLanes
{
    /** expm1 (v) in each lane, for the arguments tanh passes it: v = 2|x| in [2, 44) or
        v = -2|x| in (-2, 0). The library routine's branches for arguments tanh never passes
        (overflow, infinities, NaNs, v below -27 ln 2, and k = 1 for positive v below 2) are
        left out. */
    template <typename Lanes>
    typename Lanes::Floats expm1ForTanh (typename Lanes::Floats v) noexcept
    {
        const auto one = Lanes::floats (1.0f);
        const auto half = Lanes::floats (0.5f);
        const auto three = Lanes::floats (3.0f);
        const auto six = Lanes::floats (6.0f);
        const auto huge = Lanes::floats (0x1.93e594p+99f);  // about 1e30

        // ln 2 in two parts: ln2High has trailing zero bits, so t * ln2High is exact for the
        // integers t that occur here.
        const auto ln2High = Lanes::floats (0x1.62e3p-1f);
        const auto ln2Low = Lanes::floats (0x1.2fefa2p-17f);
        const auto inverseLn2 = Lanes::floats (0x1.715476p+0f);

        // The rational approximation's coefficients.
        const auto q1 = Lanes::floats (-0x1.111112p-5f);
        const auto q2 = Lanes::floats (0x1.a01a02p-10f);
        const auto q3 = Lanes::floats (-0x1.4ce19ap-14f);
        const auto q4 = Lanes::floats (0x1.0cfca8p-18f);
        const auto q5 = Lanes::floats (-0x1.afdb76p-23f);

        const auto bits = Lanes::bitsOf (v);
        const auto magnitudeBits = bits & Lanes::ints (0x7fffffff);
        const auto negative = bits < Lanes::ints (0);

        // Argument reduction, v = k ln 2 + (high - low), above |v| = ln 2 / 2: between there and
        // 3 ln 2 / 2 k is -1 (only negative v get there from tanh); beyond, k is v / ln 2
        // rounded half away from zero.
        const auto reduces = magnitudeBits > Lanes::ints (0x3eb17218);
        const auto nearLn2 = magnitudeBits < Lanes::ints (0x3f851592);
        const auto roundedK = Lanes::truncate (inverseLn2 * v + Lanes::select (negative, -half, half));
        const auto roundedKAsFloat = Lanes::toFloats (roundedK);

        const auto high = Lanes::select (nearLn2, v + ln2High, v - roundedKAsFloat * ln2High);
        const auto low = Lanes::select (nearLn2, -ln2Low, roundedKAsFloat * ln2Low);
        const auto reduced = high - low;
        const auto reductionError = (high - reduced) - low;

        const auto k = Lanes::select (reduces, Lanes::select (nearLn2, Lanes::ints (-1), roundedK), Lanes::ints (0));
        const auto x = Lanes::select (reduces, reduced, v);

        // The approximation on the reduced argument.
        const auto halfX = half * x;
        const auto halfXSquared = x * halfX;
        const auto r1 = one + halfXSquared * (q1 + halfXSquared * (q2 + halfXSquared * (q3 + halfXSquared * (q4 + halfXSquared * q5))));
        const auto t = three - r1 * halfX;
        const auto e = halfXSquared * ((r1 - t) / (six - x * t));

        // k = 0: nothing to scale back.
        const auto unreduced = x - (x * e - halfXSquared);

        // Otherwise the reduction error goes into e, and the result is scaled by 2^k, by adding k
        // to the exponent field.
        const auto correctedE = x * (e - reductionError) - reductionError - halfXSquared;
        const auto exponentShift = k << 23;
        const auto twoToMinusK = Lanes::fromBits ((Lanes::ints (127) - k) << 23);

        // k = -1.
        const auto kMinusOne = half * (x - correctedE) - half;

        // k <= -2 or k > 56: 2^k (1 + x - e) - 1.
        const auto farK = Lanes::fromBits (Lanes::bitsOf (one - (correctedE - x)) + exponentShift) - one;

        // 2 <= k < 23: 2^k ((1 - 2^-k) + x - e). 1 - 2^-k is exact, the same bits the library
        // builds directly.
        const auto moderateK = Lanes::fromBits (Lanes::bitsOf ((one - twoToMinusK) - (correctedE - x)) + exponentShift);

        // 23 <= k <= 56: 2^k ((x - (e + 2^-k)) + 1).
        const auto largeK = Lanes::fromBits (Lanes::bitsOf ((x - (correctedE + twoToMinusK)) + one) + exponentShift);

        // |v| < 2^-25: v itself, through the library's inexact-raising sum.
        const auto hugePlusV = huge + v;
        const auto tinyV = v - (hugePlusV - (huge + v));

        auto result = Lanes::select (k < Lanes::ints (23), moderateK, largeK);
        result = Lanes::select ((k < Lanes::ints (-1)) | (k > Lanes::ints (56)), farK, result);
        result = Lanes::select (k == Lanes::ints (-1), kMinusOne, result);
        result = Lanes::select (k == Lanes::ints (0), unreduced, result);
        return Lanes::select (magnitudeBits < Lanes::ints (0x33000000), tinyV, result);
    }

    /** tanh (x) in each lane, for every input. */
    template <typename Lanes>
    typename Lanes::Floats tanh (typename Lanes::Floats x) noexcept
    {
        const auto one = Lanes::floats (1.0f);
        const auto two = Lanes::floats (2.0f);
        const auto tiny = Lanes::floats (0x1.4484cp-100f);  // about 1e-30

        const auto bits = Lanes::bitsOf (x);
        const auto magnitudeBits = bits & Lanes::ints (0x7fffffff);
        const auto negative = bits < Lanes::ints (0);
        const auto magnitude = Lanes::fromBits (magnitudeBits);

        // 2^-55 <= |x| < 22: from 1 up, 1 - 2 / (expm1 (2|x|) + 2); below 1,
        // -expm1 (-2|x|) / (expm1 (-2|x|) + 2); each with the sign of x. The two share one
        // division.
        const auto fromOne = magnitudeBits > Lanes::ints (0x3f7fffff);
        const auto t = expm1ForTanh<Lanes> (Lanes::select (fromOne, two * magnitude, -two * magnitude));
        const auto quotient = Lanes::select (fromOne, two, -t) / (t + two);
        const auto z = Lanes::select (fromOne, one - quotient, quotient);
        auto result = Lanes::select (negative, -z, z);

        // |x| >= 22: 1 - tiny, which rounds to 1, with the sign of x.
        const auto saturated = one - tiny;
        result = Lanes::select (magnitudeBits > Lanes::ints (0x41afffff), Lanes::select (negative, -saturated, saturated), result);

        // |x| < 2^-55: x (1 + x). The library returns ±0 before this branch, and ±0 (1 + 0) is
        // the same ±0.
        result = Lanes::select (magnitudeBits < Lanes::ints (0x24000000), x * (one + x), result);

        // Infinities and NaNs: 1 / x + 1, or 1 / x - 1 when the sign bit is set. A NaN comes back
        // quieted with its sign and payload.
        const auto reciprocal = one / x;
        return Lanes::select (magnitudeBits > Lanes::ints (0x7f7fffff), Lanes::select (negative, reciprocal - one, reciprocal + one), result);
    }

    /** Applies laneFunction to input in groups of Lanes::width and writes the results to output
        (which may be input). The last few values go through one zero-padded group, so nothing
        past numValues is read or written. */
    template <typename Lanes, typename LaneFunction>
    void mapBlock (const float* input, float* output, int numValues, LaneFunction laneFunction) noexcept
    {
        auto i = 0;

        for (; i + Lanes::width <= numValues; i += Lanes::width)
            Lanes::store (output + i, laneFunction (Lanes::load (input + i)));

        const auto remaining = numValues - i;

        if (remaining > 0)
        {
            float padded[Lanes::width] = {};

            for (int j = 0; j < remaining; ++j)
                padded[j] = input[i + j];

            Lanes::store (padded, laneFunction (Lanes::load (padded)));

            for (int j = 0; j < remaining; ++j)
                output[i + j] = padded[j];
        }
    }

    template <typename Lanes>
    void tanhBlock (const float* input, float* output, int numValues) noexcept
    {
        mapBlock<Lanes> (input, output, numValues, [] (auto x) { return tanh<Lanes> (x); });
    }

    /** The limiter's saturation, in the order the scalar expression computes it. */
    template <typename Lanes>
    void saturateBlock (float* samples, int numSamples, float k, float tanhK, float trimGain) noexcept
    {
        const auto kLanes = Lanes::floats (k);
        const auto tanhKLanes = Lanes::floats (tanhK);
        const auto trimGainLanes = Lanes::floats (trimGain);

        const auto saturateLanes = [&] (auto y) { return trimGainLanes * (tanh<Lanes> (kLanes * y) / tanhKLanes); };
        mapBlock<Lanes> (samples, samples, numSamples, saturateLanes);
    }
}
