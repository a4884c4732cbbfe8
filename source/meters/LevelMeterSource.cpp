/*
 * Keeps lock-free per-channel meter records that the audio thread fills from each block: a peak
 * held for a while, an overall peak, a sticky clip flag, a reduction gain and a ring of recent RMS
 * squares. Readers enter a ReadScope that counts them and notes whether a resize is under way;
 * during a resize the accessors return neutral values instead of touching the records. resize
 * raises its flag, waits for the reader count to reach zero, then rebuilds every record.
 * decayIfIdle feeds silence once no block has arrived for idleDecayAfterMs.
 */
#include "LevelMeterSource.h"

#include <cmath>
#include <limits>
#include <thread>

// A std::atomic that is not lock-free hides a lock, which the audio thread must never take.
static_assert (std::atomic<float>::is_always_lock_free && std::atomic<double>::is_always_lock_free
               && std::atomic<bool>::is_always_lock_free && std::atomic<juce::int64>::is_always_lock_free
               && std::atomic<size_t>::is_always_lock_free);

//==============================================================================
LevelMeterSource::ChannelData::ChannelData (int rmsWindow)
{
    // A window of zero or less leaves the ring empty, so only the latest square is kept.
    setRmsWindow (rmsWindow);
}

// std::atomic cannot be copied, so each held value is loaded by hand; the RMS ring starts empty
// and is rebuilt by the setRmsWindow call that resize makes on every record.
LevelMeterSource::ChannelData::ChannelData (const ChannelData& other)
    : peak (other.peak.load()),
      peakOverall (other.peakOverall.load()),
      clipped (other.clipped.load()),
      reductionGain (other.reductionGain.load()),
      holdUntilMs (other.holdUntilMs.load())
{
}

void LevelMeterSource::ChannelData::applyMeasurement (juce::int64 timeMs, float newPeak, float newRms, juce::int64 holdMs)
{
    // A NaN in the audio is an overload, not a level of its own: show it as one instead of
    // letting it poison the held values and the RMS history.
    constexpr auto overload = std::numeric_limits<float>::infinity();
    if (std::isnan (newPeak)) newPeak = overload;
    if (std::isnan (newRms))  newRms  = overload;

    // The flag stays set until resetClipFlags clears it.
    if (newPeak > 1.0f || newRms > 1.0f)
        clipped.store (true);

    // The overall peak is not clamped, so an overload stays infinite here.
    peakOverall.store (std::max (peakOverall.load(), newPeak));

    // A peak at or above the held one replaces it and restarts the hold; a lower peak waits for
    // the hold to end. Example: 0.8 is held until 1500 ms; a 0.5 arriving at 1200 is ignored, and
    // one arriving at 1600 is stored.
    if (newPeak >= peak.load())
    {
        peak.store (std::min (newPeak, 1.0f));
        holdUntilMs.store (timeMs + holdMs);
    }
    else if (holdUntilMs.load() < timeMs)
    {
        peak.store (std::min (newPeak, 1.0f));
    }

    const auto clampedRms = std::min (newRms, 1.0f);
    // An infinite RMS from a NaN is stored as a square of 1.
    const auto square = (double) std::min (clampedRms * clampedRms, 1.0f);

    if (rmsSquares.empty())
    {
        lastRmsSquare.store (square);
        return;
    }

    const auto writePos = rmsWritePos.load();
    rmsSquares[writePos].store (square);
    // The write position wraps around; with four slots it goes 3 to 0.
    rmsWritePos.store ((writePos + 1) % rmsSquares.size());
}

void LevelMeterSource::ChannelData::setRmsWindow (int rmsWindow)
{
    rmsSquares = std::vector<std::atomic<double>> ((size_t) std::max (0, rmsWindow));

    for (auto& square : rmsSquares)
        square.store (0.0);

    lastRmsSquare.store (0.0);
    // The write position is kept inside the new ring so the next write stays in range.
    rmsWritePos.store (rmsWindow > 1 ? rmsWritePos.load() % (size_t) rmsWindow : 0);
}

float LevelMeterSource::ChannelData::averageRms() const
{
    if (rmsSquares.empty())
        return (float) std::sqrt (lastRmsSquare.load());

    // Mean of the squares, then its square root. Example: squares 0.25, 0.25, 0, 0 give a mean of
    // 0.125 and an RMS of about 0.354.
    auto sum = 0.0f;

    for (const auto& square : rmsSquares)
        sum = (float) ((double) sum + square.load());

    return std::sqrt (sum / (float) rmsSquares.size());
}

//==============================================================================
LevelMeterSource::ReadScope::ReadScope (const LevelMeterSource& sourceToRead)
    : source (sourceToRead)
{
    // The count goes up before the flag is read, so either resize sees this reader and waits, or
    // the reader sees the flag and keeps away from the records.
    source.activeReaders.fetch_add (1);
    stable = ! source.resizing.load();
}

LevelMeterSource::ReadScope::~ReadScope()
{
    source.activeReaders.fetch_sub (1);
}

//==============================================================================
LevelMeterSource::~LevelMeterSource()
{
    masterReference.clear();
}

void LevelMeterSource::measureBlock (const juce::AudioBuffer<float>& buffer)
{
    // All channels of one block share this timestamp.
    lastMeasurementMs.store (juce::Time::currentTimeMillis());

    const auto numSamples = buffer.getNumSamples();

    // Buffer channels without a record are ignored.
    for (int channel = 0; channel < buffer.getNumChannels() && channel < (int) channels.size(); ++channel)
    {
        const auto timeMs = lastMeasurementMs.load();
        const auto blockPeak = buffer.getMagnitude (channel, 0, numSamples);
        const auto blockRms = buffer.getRMSLevel (channel, 0, numSamples);
        channels[(size_t) channel].applyMeasurement (timeMs, blockPeak, blockRms, holdTimeMs);
    }

    newData.store (true);
}

void LevelMeterSource::resize (int numChannels, int rmsWindow)
{
    // Readers on the message thread either finish before the records change or see none.
    resizing.store (true);

    // Readers that arrive after the flag is set see unstable records and leave them alone.
    while (activeReaders.load() != 0)
        std::this_thread::yield();

    channels.resize ((size_t) std::max (0, numChannels));

    for (auto& channel : channels)
        channel.setRmsWindow (rmsWindow);

    newData.store (true);
    // Cleared only after every record is rebuilt.
    resizing.store (false);
}

int LevelMeterSource::channelCount() const
{
    const ReadScope scope (*this);
    return scope.recordsAreStable() ? (int) channels.size() : 0;
}

float LevelMeterSource::rmsLevel (int channel) const
{
    const ReadScope scope (*this);
    // channels.at throws std::out_of_range for an invalid channel.
    return scope.recordsAreStable() ? channels.at ((size_t) channel).averageRms() : 0.0f;
}

float LevelMeterSource::peakLevel (int channel) const
{
    const ReadScope scope (*this);
    return scope.recordsAreStable() ? channels.at ((size_t) channel).peak.load() : 0.0f;
}

float LevelMeterSource::peakOverallLevel (int channel) const
{
    const ReadScope scope (*this);
    return scope.recordsAreStable() ? channels.at ((size_t) channel).peakOverall.load() : 0.0f;
}

bool LevelMeterSource::isClipped (int channel) const
{
    const ReadScope scope (*this);
    return scope.recordsAreStable() && channels.at ((size_t) channel).clipped.load();
}

float LevelMeterSource::reductionLevel (int channel) const
{
    const ReadScope scope (*this);

    // Mid-resize the channel's record is being replaced: like a new record, it shows no reduction.
    if (! scope.recordsAreStable())
        return 1.0f;

    // Unlike the other accessors, an invalid channel gives -1 here instead of an exception.
    if (! juce::isPositiveAndBelow (channel, (int) channels.size()))
        return -1.0f;

    return channels[(size_t) channel].reductionGain.load();
}

void LevelMeterSource::resetPeakOverall()
{
    const ReadScope scope (*this);

    if (scope.recordsAreStable())
        for (auto& channel : channels)
            channel.peakOverall.store (-100.0f);
}

void LevelMeterSource::resetClipFlags()
{
    const ReadScope scope (*this);

    if (scope.recordsAreStable())
        for (auto& channel : channels)
            channel.clipped.store (false);
}

void LevelMeterSource::decayIfIdle()
{
    const auto now = juce::Time::currentTimeMillis();

    // Decay only after idleDecayAfterMs without a measurement.
    if (now - lastMeasurementMs.load() < idleDecayAfterMs)
        return;

    const ReadScope scope (*this);

    if (! scope.recordsAreStable())
        return;

    // Stamping now makes the next decay wait another full interval.
    lastMeasurementMs.store (now);

    for (auto& channel : channels)
    {
        // Silence lets the held peak fall once the hold ends, fills the RMS ring with zeros, and
        // resetting the gain to 1 removes any reduction display.
        channel.applyMeasurement (now, 0.0f, 0.0f, holdTimeMs);
        channel.reductionGain.store (1.0f);
    }

    newData.store (true);
}
