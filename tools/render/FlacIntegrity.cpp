/*
 * Decodes a FLAC file end to end with libFLAC's file decoder and judges it from what its callbacks
 * gather. The callbacks collect the length STREAMINFO states, the samples each decoded frame adds,
 * and the first error reported along with how many samples had decoded by then. check then tells a
 * file cut short from one damaged inside. Finally it relies on libFLAC's MD5 comparison when the
 * decoder finishes.
 */
#include "FlacIntegrity.h"

#include <FLAC/stream_decoder.h>

#include <memory>

namespace
{
    struct DecodeState
    {
        FLAC__uint64 statedSamples = 0;  // 0: STREAMINFO leaves the length open
        FLAC__uint64 decodedSamples = 0;
        juce::String firstError;
        bool firstErrorIsChecksum = false;
        FLAC__uint64 decodedAtFirstError = 0;
    };

    // Write callback: it only counts each frame's samples per channel and drops the audio itself.
    FLAC__StreamDecoderWriteStatus countSamples (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const[], void* state)
    {
        static_cast<DecodeState*> (state)->decodedSamples += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void readStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* state)
    {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<DecodeState*> (state)->statedSamples = metadata->data.stream_info.total_samples;
    }

    // Keeps only the first error, with the count decoded before it, so later errors do not replace
    // its reason.
    void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* state)
    {
        auto& decode = *static_cast<DecodeState*> (state);

        if (decode.firstError.isNotEmpty())
            return;

        decode.decodedAtFirstError = decode.decodedSamples;
        decode.firstErrorIsChecksum = status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH;

        switch (status)
        {
            case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
                decode.firstError = "a frame fails its checksum";
                break;
            case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
                decode.firstError = "a frame cannot be parsed";
                break;
            default:
                decode.firstError = "its stream cannot be parsed";
                break;
        }
    }

    struct DecoderDeleter
    {
        void operator() (FLAC__StreamDecoder* decoder) const  { FLAC__stream_decoder_delete (decoder); }
    };
}

juce::Result FlacIntegrity::check (const juce::File& flacFile)
{
    // The deleter frees the decoder on every return, including the early failures below.
    const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());

    if (decoder == nullptr)
        return juce::Result::fail ("out of memory");

    // Must be set before init; finish then reports whether the decoded audio matches STREAMINFO's
    // MD5.
    FLAC__stream_decoder_set_md5_checking (decoder.get(), true);
    DecodeState state;

    if (FLAC__stream_decoder_init_file (decoder.get(), flacFile.getFullPathName().toRawUTF8(), countSamples,
                                        readStreamInfo, noteError, &state)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return juce::Result::fail ("it cannot be opened as FLAC");

    const auto decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    // Compares the MD5 of what was decoded with STREAMINFO's, where it carries one.
    const auto md5Matches = FLAC__stream_decoder_finish (decoder.get());

    // A file cut short ends in a partial frame that cannot be parsed: nothing decodes after it, and
    // samples are missing. A frame that parses but fails its checksum is damage wherever it is.
    const auto endsEarly = state.statedSamples != 0 && state.decodedSamples < state.statedSamples;
    // Example: STREAMINFO states 1000000 samples and 900000 decode, with the first error a frame
    // that cannot be parsed at 900000. Nothing decoded after it, so the file is reported as
    // truncated rather than damaged. The same error at 500000, or a checksum failure anywhere,
    // stays damage.
    const auto cutShort = endsEarly && (state.firstError.isEmpty()
                                        || (! state.firstErrorIsChecksum && state.decodedAtFirstError == state.decodedSamples));

    if (state.firstError.isNotEmpty() && ! cutShort)
        return juce::Result::fail ("it is damaged (" + state.firstError + ")");

    if (! decoded && ! cutShort)
        return juce::Result::fail ("it is damaged (its stream cannot be decoded)");

    // More samples than stated counts as damage and fewer as truncation; a stated length of 0
    // skips this check.
    if (state.statedSamples != 0 && state.decodedSamples != state.statedSamples)
        return juce::Result::fail ((state.decodedSamples < state.statedSamples ? "it is truncated" : "it is damaged")
                                   + juce::String (" (its header promises ") + juce::String ((juce::int64) state.statedSamples)
                                   + " samples, the file holds " + juce::String ((juce::int64) state.decodedSamples) + ")");

    // Reached only once the frames and the length agree.
    if (! md5Matches)
        return juce::Result::fail ("it is damaged (its audio does not match the MD5 signature in its header)");

    return juce::Result::ok();
}
