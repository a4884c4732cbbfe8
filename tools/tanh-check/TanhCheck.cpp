// Proves the vector saturation exact on this machine: every one of the 2^32 float bit patterns
// through each vector kernel's tanh against std::tanh, then the kernels' saturate() against the
// scalar expression over random limiter settings and samples. Exits 1 if any result differs.
#include "vectormath/VectorTanh.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
    // Copies the bytes rather than casting the pointer, so the float's bit pattern is read without
    // breaking aliasing rules; comparing these bits tells +0 from -0 and NaN payloads apart, which
    // an == on floats would not.
    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    float fromBits (std::uint32_t bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** Inputs whose results differed: how many, and the smallest few bit patterns. */
    class Differences
    {
    public:
        // Workers call this at once, hence the lock; the count keeps every differing input, while
        // the examples are merged, sorted and cut back to the five smallest, so with {3, 9} held
        // and {1, 7} added they become {1, 3, 7, 9}.
        void add (const std::vector<std::uint32_t>& inputs)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            count += inputs.size();
            examples.insert (examples.end(), inputs.begin(), inputs.end());
            std::sort (examples.begin(), examples.end());
            examples.resize (std::min (examples.size(), maxExamples));
        }

        // Read without the lock; main reads it only after every worker thread has been joined.
        std::uint64_t getCount() const { return count; }
        const std::vector<std::uint32_t>& getExamples() const { return examples; }

    private:
        static constexpr size_t maxExamples = 5;

        std::mutex mutex;
        std::uint64_t count = 0;
        std::vector<std::uint32_t> examples;
    };

    double secondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    /** Every float bit pattern through kernel.tanh, in chunks shared out to all cores. */
    void checkEveryFloat (const VectorTanh::Kernel& kernel, Differences& differences)
    {
        // 2^32 patterns in chunks of 2^20 gives 4096 chunks, each run as 256 blocks of 4096
        // inputs.
        constexpr std::uint64_t numPatterns = std::uint64_t { 1 } << 32;
        constexpr std::uint32_t chunkSize = 1u << 20;
        constexpr int blockSize = 4096;

        // Each fetch_add hands a chunk to exactly one worker; being 64-bit, the counter passes
        // 2^32 without wrapping, so every worker's last fetch lands past the end and stops it.
        std::atomic<std::uint64_t> nextChunk { 0 };

        const auto worker = [&]
        {
            std::vector<float> inputs (blockSize), outputs (blockSize);
            std::vector<std::uint32_t> differing;

            for (auto chunkStart = nextChunk.fetch_add (chunkSize); chunkStart < numPatterns; chunkStart = nextChunk.fetch_add (chunkSize))
            {
                for (auto blockStart = chunkStart; blockStart < chunkStart + chunkSize; blockStart += blockSize)
                {
                    // The chunk size divides 2^32, so blockStart + i stays below 2^32 and the cast
                    // loses nothing.
                    for (int i = 0; i < blockSize; ++i)
                        inputs[(size_t) i] = fromBits ((std::uint32_t) (blockStart + (std::uint64_t) i));

                    kernel.tanh (inputs.data(), outputs.data(), blockSize);

                    // inputs[i] is a float, so this calls the float overload of std::tanh, the
                    // reference every kernel must match bit for bit.
                    for (size_t i = 0; i < (size_t) blockSize; ++i)
                        if (bitsOf (outputs[i]) != bitsOf (std::tanh (inputs[i])))
                            differing.push_back (bitsOf (inputs[i]));
                }

                // Differences are handed over once per chunk, so the shared lock is taken at most
                // 4096 times in all.
                if (! differing.empty())
                {
                    differences.add (differing);
                    differing.clear();
                }
            }
        };

        std::vector<std::thread> threads;

        // hardware_concurrency may return 0 when unknown; at least one worker always runs.
        for (unsigned i = 0; i < std::max (1u, std::thread::hardware_concurrency()); ++i)
            threads.emplace_back (worker);

        for (auto& thread : threads)
            thread.join();
    }

    /** kernel.saturate against the scalar expression, over random limiter settings and blocks:
        audio-like samples and arbitrary bit patterns (infinities and NaNs included). Returns how
        many samples differed. */
    std::uint64_t checkSaturate (const VectorTanh::Kernel& kernel, int numBlocks, std::uint64_t& numSamplesChecked)
    {
        // A fixed seed makes each run check the same settings and samples.
        std::mt19937 random (20240611);
        std::uniform_real_distribution<float> softDistribution (0.0f, 1.0f), trimDistribution (-24.0f, 24.0f);
        std::uniform_real_distribution<float> audioDistribution (-4.0f, 4.0f);
        // Lengths from 0 to 67 include empty blocks and a spread of block lengths.
        std::uniform_int_distribution<int> lengthDistribution (0, 67);

        std::vector<float> samples, expected;
        std::uint64_t numDiffering = 0;

        for (int block = 0; block < numBlocks; ++block)
        {
            // The processor's own parameter arithmetic.
            const auto k = softDistribution (random) * 10.0f + 1.0f;
            const auto tanhK = std::tanh (k);
            // The trim in dB becomes a gain of 10^(dB / 20): +6 dB gives about 1.995, -24 dB about
            // 0.063.
            const auto trimGain = std::pow (10.0f, trimDistribution (random) * 0.05f);

            samples.resize ((size_t) lengthDistribution (random));

            for (auto& sample : samples)
                sample = (random() % 4 == 0) ? fromBits ((std::uint32_t) random()) : audioDistribution (random);

            expected = samples;

            for (auto& sample : expected)
                sample = trimGain * (std::tanh (k * sample) / tanhK);

            // The kernel works in place, overwriting samples, which is why the expected values
            // were computed on a copy.
            kernel.saturate (samples.data(), (int) samples.size(), k, tanhK, trimGain);

            for (size_t i = 0; i < samples.size(); ++i)
                if (bitsOf (samples[i]) != bitsOf (expected[i]))
                    ++numDiffering;

            numSamplesChecked += samples.size();
        }

        return numDiffering;
    }
}

int main()
{
    using VectorTanh::Path;

    auto allMatch = true;
    std::printf ("Checking the vector tanh against std::tanh on %u threads; the guard chose %s.\n",
                 std::max (1u, std::thread::hardware_concurrency()), VectorTanh::getPathName (VectorTanh::getActiveKernel().path));

    // A path whose kernel findKernel cannot supply is reported and skipped, and does not count
    // against allMatch.
    for (const auto path : { Path::sse2, Path::avx2 })
    {
        const auto* kernel = VectorTanh::findKernel (path);

        if (kernel == nullptr)
        {
            std::printf ("%s: not available on this machine\n", VectorTanh::getPathName (path));
            continue;
        }

        const auto start = std::chrono::steady_clock::now();
        Differences differences;
        checkEveryFloat (*kernel, differences);

        std::printf ("%s: %llu of 4294967296 inputs differ from std::tanh (%.1f s)\n", VectorTanh::getPathName (path),
                     (unsigned long long) differences.getCount(), secondsSince (start));

        // Each example is pushed through the kernel alone, as a one-element call, to print its
        // output bits beside std::tanh's.
        for (const auto input : differences.getExamples())
        {
            const auto x = fromBits (input);
            float output;
            kernel->tanh (&x, &output, 1);
            std::printf ("    tanh (%a, bits %08x): std::tanh gives %08x, %s gives %08x\n", (double) x, input,
                         bitsOf (std::tanh (x)), VectorTanh::getPathName (path), bitsOf (output));
        }

        std::uint64_t numSamples = 0;
        const auto saturateDifferences = checkSaturate (*kernel, 120000, numSamples);
        std::printf ("%s: %llu of %llu saturated samples differ from the scalar expression\n", VectorTanh::getPathName (path),
                     (unsigned long long) saturateDifferences, (unsigned long long) numSamples);

        allMatch = allMatch && differences.getCount() == 0 && saturateDifferences == 0;
    }

    std::printf (allMatch ? "tanh check: every vector kernel matches std::tanh bit for bit\n"
                          : "tanh check: FAILED, a vector kernel differs from std::tanh\n");
    // The exit status is 0 only when both checks found no differing result on every available
    // kernel.
    return allMatch ? 0 : 1;
}
