/*
 * Keeps the settings and measured length of one audio file and derives beat-based figures from
 * them. Both tempo setters end in updateRatio, so the stretch ratio follows the two tempos and has
 * no setter of its own. LoadFile measures the file and raises the ready flag; until it has
 * succeeded once, the length in beats is 0. Nothing here takes a lock, so callers must keep
 * concurrent changes apart.
 */
#include "model/seams/BaseAudioPlayer.h"

#include "app/FileNames.h"

#include <cmath>

namespace
{
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
} // namespace

BaseAudioPlayer::BaseAudioPlayer (int k) : kind (k) {}
BaseAudioPlayer::~BaseAudioPlayer() = default;

bool BaseAudioPlayer::IsLongerThanSixtySeconds (const juce::File& file)
{
    auto reader = openReader (file);
    return reader != nullptr && reader->sampleRate > 0.0 && (double) reader->lengthInSamples / reader->sampleRate > 60.0;
}

void BaseAudioPlayer::updateRatio() noexcept
{
    const double ratio = songTempo > 0.0 ? originalTempo / songTempo : 1.0;
    // Original 120 against song 100 gives 1.2; 120 against 20 gives 6 and is held at 4.
    stretchRatio = juce::jlimit (1.0 / maximumStretchRatio, maximumStretchRatio, std::isfinite (ratio) ? ratio : 1.0);
}

void BaseAudioPlayer::SetSongTempo (double bpm) noexcept
{
    if (std::isfinite (bpm))
        songTempo = bpm;
    updateRatio();
}

void BaseAudioPlayer::SetOriginalTempo (double bpm) noexcept
{
    if (std::isfinite (bpm))
        originalTempo = bpm;
    updateRatio();
}

bool BaseAudioPlayer::DivideOriginalTempo (double factor) noexcept
{
    // The negated test refuses a NaN factor as well as zero and negative ones.
    if (! (factor > 0.0) || songTempo <= 0.0)
        return false;

    // Tried before anything is stored, so a refusal leaves the tempo unchanged. The limits are
    // exclusive: with both tempos at 120, factor 2 gives 0.5 and passes, factor 4 gives exactly
    // 0.25 and fails.
    const double ratio = originalTempo / factor / songTempo;
    if (! (ratio > 1.0 / maximumStretchRatio && ratio < maximumStretchRatio))
        return false;

    SetOriginalTempo (originalTempo / factor);
    return true;
}

void BaseAudioPlayer::SetPitchRatio (double ratio) noexcept
{
    if (std::isfinite (ratio))
        pitchRatio = juce::jlimit (0.25, 4.0, ratio);
}

void BaseAudioPlayer::SetPitchSemitones (double semitones, bool absolute) noexcept
{
    // A relative step starts from the rounded transposition: 0.4 semitones plus 1 gives 1, not
    // 1.4.
    const double n = absolute ? semitones : GetTranspose() + semitones;
    SetPitchRatio (std::pow (2.0, n / 12.0));
}

int BaseAudioPlayer::GetTranspose() const noexcept
{
    // SetPitchRatio keeps the ratio within 0.25 to 4, so the logarithm is defined and the result
    // stays within -24 to 24.
    return (int) std::lround (12.0 * std::log2 (pitchRatio));
}

double BaseAudioPlayer::GetLengthInBeats (double tempo, bool stretched) const noexcept
{
    if (sampleRate <= 0.0)
        return 0.0;

    // Samples over rate gives seconds: 10 seconds at 120 is 20 beats, or 24 when stretched by 1.2.
    const double beats = (double) lengthInSamples / sampleRate * tempo / 60.0;
    return stretched ? beats * stretchRatio : beats;
}

bool BaseAudioPlayer::LoadFile (const juce::File& newFile, double tempo)
{
    file = newFile;
    SetSongTempo (tempo);

    auto reader = openReader (file);
    if (reader == nullptr)
    {
        ready = false;
        return false;
    }

    lengthInSamples = reader->lengthInSamples;
    sampleRate = reader->sampleRate;

    if (kind == memoryPlayer)
    {
        samples.setSize ((int) reader->numChannels, (int) lengthInSamples);
        reader->read (&samples, 0, (int) lengthInSamples, 0, true, true);
    }

    ready = true;
    return true;
}

void BaseAudioPlayer::CopySettingsFrom (const BaseAudioPlayer& other)
{
    songTempo = other.songTempo;
    originalTempo = other.originalTempo;
    pitchRatio = other.pitchRatio;
    gain = other.gain;
    timeStretch = other.timeStretch;
    preservePitch = other.preservePitch;
    updateRatio();
    // The file is read again rather than copied, because this player's own kind decides whether
    // samples are kept.
    LoadFile (other.file, songTempo);
}

juce::File BaseAudioPlayer::GetStoredFileName (const juce::File& songFile, juce::StringArray& copiedFiles) const
{
    const auto folder = songFile.getParentDirectory().getChildFile (FileNames::audioFilesFolder);
    const auto stored = folder.getChildFile (file.getFileName());

    if (stored == file)
        return stored;

    if (! stored.existsAsFile())
    {
        if (! folder.createDirectory() || ! file.copyFileTo (stored))
            return file;
        // Only a copy made by this call is recorded, not a file that was already there.
        copiedFiles.addIfNotAlreadyThere (stored.getFullPathName());
    }
    return stored;
}

const juce::AudioBuffer<float>* BaseAudioPlayer::GetAudioData() const noexcept
{
    return kind == memoryPlayer && ready ? &samples : nullptr;
}

// Mind the order: end comes before start. Kinds outside 0 to 3 are ignored.
void BaseAudioPlayer::SetRegion (int regionKind, double end, double start) noexcept
{
    if (juce::isPositiveAndBelow (regionKind, 4))
        regions[regionKind] = { true, start, end };
}

void BaseAudioPlayer::ClearRegion (int regionKind) noexcept
{
    if (juce::isPositiveAndBelow (regionKind, 4))
        regions[regionKind] = {};
}

BaseAudioPlayer::Region BaseAudioPlayer::GetRegion (int regionKind) const noexcept
{
    return juce::isPositiveAndBelow (regionKind, 4) ? regions[regionKind] : Region();
}
