#pragma once

#include "instruments/SampleBank.h"
#include "instruments/SampleBankLimits.h"
#include "instruments/SampleBankReport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

/** Builds sample banks from SFZ files and from the instrument's own bank files: parses the
    text (or reads the binary tree), finds and converts the samples to the engine rate, and
    cuts one sound per usable region.

    Every problem goes into the report (file, item, path, reason). A file past a whole-file
    limit, or a build cancelled through the worker pool, is refused whole: the result stays
    empty and the caller keeps its old bank. All counts and sizes are checked from the files'
    headers before any sample is decoded.

    Sample paths of an SFZ are opened as the file names them (relative paths with "..", and
    absolute paths, are normal in SFZ libraries; such paths are noted in the report), only as
    audio files the format manager reads and only for reading. Windows drive and network paths
    are relinked by their bare name inside the SFZ's folder; a name that does not match exactly
    is looked up without regard to case. A bank file's audio is always its own
    "<bank>_sample.flac" beside it.

    One loader per load, used on one thread (a worker-pool job); the format manager is only
    read. */
class SampleBankLoader
{
public:
    SampleBankLoader (juce::AudioFormatManager& formats, double engineSampleRate, SampleBankLimits limits = {});
    ~SampleBankLoader();

    /** Parses an ".sfz" and builds its bank, named after the file without its extension. */
    bool LoadSampleBank (const juce::File& sfzFile, SampleBank& result);

    /** Reads a bank file (binary tree "SFZPreset") and builds its bank. */
    bool LoadBankFile (const juce::File& bankFile, SampleBank& result);

    /** Walks a parse tree ("SFZTree") or bank tree ("SFZPreset"); file anchors relative paths. */
    bool BuildSoundsFromTree (const juce::ValueTree& tree, const juce::File& file, SampleBank& result);

    /** The whole file as two channels at the engine rate, or null. Sets the sample-rate ratio
        (1 at the start of each load of an existing file, then file rate / engine rate). */
    std::unique_ptr<juce::AudioBuffer<float>> LoadAndResampleSample (const juce::File& file);

    /** The file a sample opcode names (see the class comment); a non-existent file when there is
        none. anchorFolder holds the SFZ; item labels the report's entries. */
    juce::File FindSampleFile (const juce::File& anchorFolder, const juce::String& defaultPath,
                               const juce::String& samplePath, const juce::String& item);

    double GetSampleRateRatio() const noexcept       { return sampleRateRatio; }
    const SampleBankReport& GetReport() const noexcept { return report; }
    SampleBankReport& GetReport() noexcept           { return report; }
    const SampleBankLimits& GetLimits() const noexcept { return limits; }

    /** The bank's audio file beside a bank file. */
    static juce::File GetBankSampleFile (const juce::File& bankFile);

private:
    struct SampleInfo;
    struct RegionPlan;
    class Plan;

    bool MakePlan (const juce::ValueTree& tree, const juce::File& file, Plan& plan);
    bool PlanRegion (const juce::ValueTree& merged, int sampleIndex, int regionNumber, Plan& plan);
    bool Cut (const Plan& plan, SampleBank& result);

    juce::AudioFormatManager& formats;
    const double engineRate;
    const SampleBankLimits limits;
    SampleBankReport report;
    double sampleRateRatio = 1.0;
    juce::String reportFile;

    JUCE_DECLARE_NON_COPYABLE (SampleBankLoader)
};
