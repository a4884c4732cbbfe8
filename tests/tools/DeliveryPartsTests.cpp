// The delivery's parts on their own: rate conversion, quantizing, the Ogg stream's serial.

#include "OggStreamSerial.h"
#include "Quantizer.h"
#include "SampleRateConverter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** Converts a whole signal, as the render hands it over: in blocks of an awkward size. */
    std::vector<float> convert (const std::vector<float>& input, double inputRate, double outputRate)
    {
        SampleRateConverter converter (inputRate, outputRate, 1);
        std::vector<float> output;
        const auto keep = [&output] (const float* const* channels, int numSamples)
        {
            output.insert (output.end(), channels[0], channels[0] + numSamples);
            return true;
        };

        constexpr int blockSize = 1000;

        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const float* channels[] { input.data() + start };
            EXPECT_TRUE (converter.process (channels, (int) std::min<size_t> (blockSize, input.size() - start), keep));
        }

        EXPECT_TRUE (converter.finish (keep));
        return output;
    }

    double toDecibels (double gain)
    {
        return 20.0 * std::log10 (gain);
    }
}

// The level of a tone is kept, and all that is added (distortion, images, noise) is the size of
// floating point's own rounding: the sine fitted out of the output leaves nothing above -120 dBFS.
TEST (SampleRateConverterTests, KeepsAToneAndAddsNothingAudible)
{
    constexpr double inputRate = 48000.0, outputRate = 44100.0, frequency = 1000.0, amplitude = 0.5;
    std::vector<float> input (48000 * 2);

    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) (amplitude * std::sin (twoPi * frequency * (double) i / inputRate));

    const auto output = convert (input, inputRate, outputRate);
    ASSERT_EQ (output.size(), (size_t) 44100 * 2) << "the output is as long as the input, at the new rate";

    // 44100 samples, a whole number of periods, away from the signal's abrupt start and end.
    constexpr size_t start = 22050, length = 44100;
    double cosine = 0.0, sine = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto phase = twoPi * frequency * (double) (start + i) / outputRate;
        cosine += output[start + i] * std::cos (phase);
        sine += output[start + i] * std::sin (phase);
    }

    const auto fittedCos = 2.0 * cosine / length, fittedSin = 2.0 * sine / length;
    EXPECT_NEAR (toDecibels (std::hypot (fittedCos, fittedSin) / amplitude), 0.0, 0.01);
    EXPECT_NEAR (std::atan2 (fittedCos, fittedSin), 0.0, 1.0e-3) << "the output starts where the input does";

    double residualEnergy = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const auto phase = twoPi * frequency * (double) (start + i) / outputRate;
        const auto residual = output[start + i] - (fittedSin * std::sin (phase) + fittedCos * std::cos (phase));
        residualEnergy += residual * residual;
    }

    EXPECT_LT (toDecibels (std::sqrt (2.0 * residualEnergy / length)), -120.0) << "as the peak of a sine of the same power";
}

// Whatever lies above the new Nyquist frequency is removed, not folded back into the band.
TEST (SampleRateConverterTests, FoldsNothingBackFromAboveTheNewNyquist)
{
    constexpr double inputRate = 96000.0, outputRate = 48000.0, amplitude = 0.9;
    constexpr double lowest = 24100.0, highest = 40000.0, seconds = 2.0;
    std::vector<float> input ((size_t) (inputRate * seconds));
    constexpr auto fadeSamples = 4800.0;
    double phase = 0.0;

    for (size_t i = 0; i < input.size(); ++i)
    {
        // A rising sweep, faded in and out so that its ends add no tone of their own.
        const auto progress = (double) i / (double) input.size();
        phase += twoPi * (lowest + (highest - lowest) * progress) / inputRate;
        const auto edge = std::min ((double) i, (double) (input.size() - 1 - i));
        const auto fade = edge < fadeSamples ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge / fadeSamples) : 1.0;
        input[i] = (float) (amplitude * fade * std::sin (phase));
    }

    const auto output = convert (input, inputRate, outputRate);
    ASSERT_EQ (output.size(), input.size() / 2);

    auto peak = 0.0f;

    for (const auto sample : output)
        peak = std::max (peak, std::abs (sample));

    EXPECT_LT (toDecibels (peak), -100.0) << "an alias came through";
}

// Without dither a sample becomes the nearest step, and full scale and beyond the largest one.
TEST (QuantizerTests, RoundsToTheNearestStepAndClipsWithoutDither)
{
    struct Case
    {
        float sample;
        int bits;
        int expected;
    };

    constexpr float step16 = 1.0f / 32768.0f;

    const Case cases[] {
        { 0.0f, 16, 0 },
        { 0.49f * step16, 16, 0 },
        { 0.51f * step16, 16, 1 },
        { -0.51f * step16, 16, -1 },
        { 1000.4f * step16, 16, 1000 },
        { 0.999f, 16, 32735 },
        { 1.0f, 16, 32767 },
        { 4.0f, 16, 32767 },
        { -1.0f, 16, -32768 },
        { -4.0f, 16, -32768 },
        { std::nanf (""), 16, 0 },
        { 0.5f, 24, 4194304 },
        { 1.0f, 24, 8388607 },
        { -1.0f / 8388608.0f, 24, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sample, 9) + " at " + juce::String (c.bits) + " bits");
        Quantizer quantizer (c.bits, false);
        EXPECT_EQ (quantizer.quantize (c.sample), c.expected);

        // Written left-justified, as libsndfile's integer writer takes a sample of that depth.
        const float* channels[] { &c.sample };
        int written = 0;
        quantizer.process (channels, 1, 1, &written);
        EXPECT_EQ (written, (int) ((juce::uint32) c.expected << (32 - c.bits)));
    }
}

// Dither of one step either way: the error stays within a step and a half, averages to none,
// has the power of a quarter step squared, and repeats from one render to the next.
TEST (QuantizerTests, DithersWithATriangularNoiseThatRepeats)
{
    constexpr int numSamples = 100000;
    Quantizer first (16, true), second (16, true);
    double sum = 0.0, sumOfSquares = 0.0, largest = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = (float) (0.3 * std::sin (0.01 * i));
        const auto step = first.quantize (sample);
        ASSERT_EQ (step, second.quantize (sample));
        const auto error = step - (double) sample * 32768.0;
        sum += error;
        sumOfSquares += error * error;
        largest = std::max (largest, std::abs (error));
    }

    EXPECT_LE (largest, 1.5);
    EXPECT_NEAR (sum / numSamples, 0.0, 0.01);
    EXPECT_NEAR (sumOfSquares / numSamples, 0.25, 0.01) << "rounding's twelfth of a step squared plus the dither's sixth";
}

TEST (OggStreamSerialTests, ChecksumsPagesAsOggDoes)
{
    const juce::String text ("123456789");
    EXPECT_EQ (OggStreamSerial::checksum (reinterpret_cast<const juce::uint8*> (text.toRawUTF8()), 9), 0x89a1897fu);

    const juce::TemporaryFile notOgg (".opus");
    ASSERT_TRUE (notOgg.getFile().replaceWithText ("RIFF and words"));
    EXPECT_TRUE (OggStreamSerial::makeFixed (notOgg.getFile()).failed());
}
