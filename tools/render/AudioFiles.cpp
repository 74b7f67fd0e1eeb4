/*
 * Reads whole mono or stereo audio files into memory and writes rendered audio back as WAV, PNG or
 * raw bytes. readAudio takes its samples from the framework's reader, but it also measures how
 * many frames the file really holds and shortens the length when the file is cut short. The
 * measuring uses the FLAC library for FLAC files and a memory-mapped reader for the others.
 * Integer output goes through one rounding rule, toInteger, which storeAs uses to show what a file
 * will hold and writeWav uses to write it, so the two agree sample for sample.
 */
#include "AudioFiles.h"

#include "Failure.h"
#include "PendingFile.h"

#include <FLAC/stream_decoder.h>

#include <cmath>

namespace
{
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

/** The sample frames a FLAC file's data decodes to, counted frame by frame with the FLAC library
    over the whole file: the framework's reader takes the length from the header. */
int64_t flacFramesPresent (const juce::File& file)
{
    // Client data for the decoder's callbacks: the open stream they read from and the running
    // frame total.
    struct Count
    {
        juce::FileInputStream stream;
        int64_t frames = 0;
    };

    Count count { juce::FileInputStream (file) };

    if (! count.stream.openedOk())
        return -1;

    // The callbacks capture nothing, so they convert to the plain function pointers the C library
    // takes. Each read is capped at 1 MiB, and a read of zero bytes, or a failed read clamped to
    // zero, ends the stream.
    const auto read = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
    {
        auto& stream = static_cast<Count*> (data)->stream;
        *bytes = (size_t) std::max (0, stream.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20)));
        return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
    {
        // Each decoded frame adds its own block size to the total.
        static_cast<Count*> (data)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // A damaged frame is skipped, as the framework's reader skips it.
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                          FLAC__stream_decoder_delete);

    // -1, as for a file that cannot be opened, makes readAudio keep the header's length.
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder.get(), read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error, &count)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return -1;

    // The whole file is decoded only to count frames; the samples themselves are read later by the
    // framework's reader.
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    FLAC__stream_decoder_finish (decoder.get());
    return count.frames;
}

/** The sample frames a WAV, AIFF or FLAC file really holds, which the framework's reader takes from
    the header and makes up to with silence when the file is cut short. -1 for other formats. */
int64_t framesPresent (const juce::File& file)
{
    if (file.hasFileExtension ("flac"))
        return flacFramesPresent (file);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    // A format with no memory-mapped reader gives -1, so the header's length is kept.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format != nullptr ? format->createMemoryMappedReader (file)
                                                                                    : nullptr);

    if (mapped == nullptr)
        return -1;

    // The framework maps only the part of the data the file holds; nothing mapped, nothing there.
    return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
}

/** The integer step of a `bits`-bit file as the framework reads it: full scale is 2^(bits-1). */
double fullScale (int bits)
{
    // e.g. 16 bits gives 32768 and 24 bits gives 8388608.
    return std::ldexp (1.0, bits - 1);
}

/** A sample as a `bits`-bit integer, rounded and cut to the range, and whether it had to be cut. */
int32_t toInteger (float sample, int bits, bool& clipped)
{
    // Example at 16 bits: 0.5 gives 16384, 1.0 gives 32768, which is cut to 32767 and reported as
    // clipped, and -1.0 gives -32768, which is in range. A NaN sample becomes 0, and since NaN
    // equals nothing, it is reported as clipped.
    const double scale = fullScale (bits);
    const double rounded = std::nearbyint ((double) sample * scale);
    const double limited = juce::jlimit (-scale, scale - 1.0, std::isnan (rounded) ? 0.0 : rounded);
    clipped = limited != rounded;
    return (int32_t) limited;
}
} // namespace

InputAudio readAudio (const juce::File& file)
{
    if (! file.existsAsFile())
        throw Failure { "input not found: " + file.getFullPathName() };

    const auto reader = openReader (file);

    if (reader == nullptr)
        throw Failure { "unsupported or unreadable audio file: " + file.getFullPathName() };

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw Failure { "only mono or stereo input is supported, " + file.getFileName() + " has "
                        + juce::String (reader->numChannels) + " channels" };

    // Written as a negated range test so that a NaN rate is refused as well.
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
        throw Failure { "unsupported sample rate " + juce::String (reader->sampleRate) + " Hz: " + file.getFullPathName() };

    InputAudio input;
    input.sampleRate = reader->sampleRate;
    input.format = { (int) reader->bitsPerSample, reader->usesFloatingPointData };
    int64_t length = reader->lengthInSamples;
    // -1 means the length could not be measured, and then the header's length stands.
    const int64_t present = framesPresent (file);

    // e.g. a 48 kHz header of 480000 frames with 384000 present warns "10.00 s, only 8.00 s" and
    // reads 384000 frames.
    if (present >= 0 && present < length)
    {
        input.warnings.add ("the file is cut short: its header gives " + juce::String (length / input.sampleRate, 2) + " s, only "
                            + juce::String (present / input.sampleRate, 2) + " s are present; rendered what is present");
        length = present;
    }

    if (length == 0)
        throw Failure { "no audio in " + file.getFullPathName() };

    // The lower bound is rounded up, e.g. 0.4 s at 44100 Hz needs 17640 frames.
    if (length < (int64_t) std::ceil (shortestInputSeconds * input.sampleRate))
        throw Failure { "only " + juce::String (length) + " sample(s), too short to measure (loudness needs "
                        + juce::String (shortestInputSeconds, 1) + " s): " + file.getFullPathName() };

    // The buffer and the reader take int lengths, so longer inputs are refused here.
    if (length > std::numeric_limits<int>::max())
        throw Failure { "input too long: " + file.getFullPathName() };

    // The buffer has the file's own channel count, so each reader channel lands in a channel of
    // its own.
    input.samples.setSize ((int) reader->numChannels, (int) length);

    if (! reader->read (&input.samples, 0, (int) length, 0, true, true))
        throw Failure { "reading failed: " + file.getFullPathName() };

    return input;
}

double audioSeconds (const juce::File& file)
{
    const auto reader = openReader (file);
    return reader != nullptr && reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
}

SampleFormat outputFormat (SampleFormat input, bool floatOutput)
{
    if (floatOutput)
        return { 32, true };

    // e.g. 16-bit or 24-bit integer input keeps its width, while 8-bit, 32-bit or float input
    // gives 24.
    return { ! input.isFloat && (input.bits == 16 || input.bits == 24) ? input.bits : 24, false };
}

int64_t storeAs (juce::AudioBuffer<float>& audio, SampleFormat format)
{
    if (format.isFloat)
        return 0;

    // Each sample is replaced by its integer step divided by scale, e.g. at 16 bits 0.50001
    // becomes 16384/32768 = 0.5, so later measurements see what the file will hold.
    const double scale = fullScale (format.bits);
    int64_t clipped = 0;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        float* samples = audio.getWritePointer (ch);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            bool cut = false;
            samples[i] = (float) (toInteger (samples[i], format.bits, cut) / scale);
            clipped += cut ? 1 : 0;
        }
    }

    return clipped;
}

void writeWav (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio, double sampleRate,
               SampleFormat format, const juce::File& target)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), format.bits, {}, 0));

    if (writer == nullptr)
        throw Failure { "cannot write WAV at " + juce::String (sampleRate) + " Hz" };

    // Ownership passes to the writer only once it exists; until then the unique_ptr holds the
    // stream.
    stream.release(); // the writer owns it now
    bool written = true;

    if (format.isFloat)
    {
        written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    else
    {
        // Integers handed over left-justified in 32 bits, so that the framework's own float
        // conversion, whose scale differs from its reader's by one step, never touches them.
        constexpr int chunk = 8192;
        // One chunk of ints per channel, with channel ch at offset ch * chunk, which matches the
        // fill loop below.
        juce::HeapBlock<int> data ((size_t) chunk * (size_t) audio.getNumChannels());
        // The writer takes a null-terminated list of channel pointers: left, then right, or the
        // terminator for mono, then a spare null.
        const int* channels[3] = { data.get(), audio.getNumChannels() > 1 ? data.get() + chunk : nullptr, nullptr };

        for (int start = 0; start < audio.getNumSamples() && written; start += chunk)
        {
            const int n = std::min (chunk, audio.getNumSamples() - start);

            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                {
                    bool cut = false;
                    // The value goes through uint32_t so a negative sample shifts as plain bits,
                    // e.g. 16-bit 16384 becomes 16384 << 16 = 0x40000000. Clipping is not counted
                    // here; storeAs reports it.
                    data[(size_t) (ch * chunk + i)] = (int) ((uint32_t) toInteger (audio.getSample (ch, start + i), format.bits, cut)
                                                             << (32 - format.bits));
                }

            written = writer->write (channels, n);
        }
    }

    // flush is tried only when every write succeeded; either failure throws.
    if (! written || ! writer->flush())
        throw Failure { "writing " + target.getFullPathName() + " failed" };
}

void writePng (const juce::File& target, const juce::Image& image)
{
    writeReplacing (target, [&] (std::unique_ptr<OutputFile> stream)
    {
        juce::PNGImageFormat png;

        const bool written = png.writeImageToStream (image, *stream);
        // Flushed before failed() is checked, so the check follows the last byte handed on.
        stream->flush();

        if (! written || stream->failed())
            throw Failure { "writing " + target.getFullPathName() + " failed" };
    });
}

void writeData (const juce::File& target, const void* data, size_t size)
{
    writeReplacing (target, [&] (std::unique_ptr<OutputFile> stream)
    {
        const bool written = stream->write (data, size);
        // Flushed before failed() is checked, as in writePng.
        stream->flush();

        if (! written || stream->failed())
            throw Failure { "cannot write " + target.getFullPathName() };
    });
}
