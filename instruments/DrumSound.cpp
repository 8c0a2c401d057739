/*
 * Plays one drum pad as a small synthesiser: it narrows the incoming MIDI to the pad's own note,
 * renders the sample layers, applies the choke and swap fades, sends the block through the pad's
 * chain and adds the result to the output. Setters keep a value in the pad and hand it to the
 * layers, whose finished re-renders are taken up after a block is rendered. The synthesiser's lock
 * guards layers and voices, so loading and copying prepare new layers first and exchange them in
 * ReplaceLayers. ReadXml loads samples before it applies values, because loading resets them.
 */
#include "instruments/DrumSound.h"

#include "app/AudioFormats.h"
#include "app/EngineGlobals.h"
#include "engine/IOBox.h"
#include "engine/Particles.h"
#include "instruments/DrumKitNames.h"
#include "instruments/DrumLimits.h"
#include "instruments/DrumSampleVoice.h"
#include "instruments/SampleBankReport.h"
#include "platform/Threading.h"
#include "plugins/PluginPlayHead.h"

namespace
{
constexpr int chokeFadeFrames = 100;
constexpr int swapFadeFrames = 50;
constexpr int padMidiBytes = 8192;

// Judges by the first character after leading blanks: "1", "true" and "Yes" are true, while "0",
// "on" and an empty value are false. The fallback counts only when the attribute is absent.
bool ReadBool (const juce::XmlElement& e, const char* name, bool fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    const auto t = e.getStringAttribute (name).trimStart();
    return t.startsWithChar ('1') || t.startsWithIgnoreCase ("t") || t.startsWithIgnoreCase ("y");
}
} // namespace

DrumSound::DrumSound() : chain (CreateDrumPadChain())
{
    if (chain != nullptr)
        chainObject = &chain->GetPadChainObject();
    setCurrentPlaybackSampleRate (GetEngineSampleRate());
    // Storage is reserved here because Process fills padMidi on the audio thread, and clearing the
    // buffer there keeps the storage.
    padMidi.ensureSize (padMidiBytes);
    work.setSize (2, juce::jmax (1, GetEngineBlockSize()));
}

DrumSound::~DrumSound()
{
    jassert (! IsAudioThread());   // last references are let go elsewhere
    if (chain != nullptr)
        chain->ReleasePadChainParticles();
    clearVoices();
    clearSounds();
}

void DrumSound::Prepare (double sampleRate, int blockSize)
{
    setCurrentPlaybackSampleRate (sampleRate);
    // work only grows, so going back to a smaller block size keeps the larger storage.
    if (work.getNumSamples() < blockSize)
        work.setSize (2, blockSize, false, false, true);
}

juce::String DrumSound::GetName() const
{
    const juce::ScopedLock sl (nameLock);
    return padName;
}

void DrumSound::SetName (const juce::String& newName, bool byUser)
{
    {
        const juce::ScopedLock sl (nameLock);
        padName = newName;
    }
    ServerObject::SetName (newName, byUser);
}

// Runs fn on each layer with the synthesiser's lock held. Rendering takes the same lock, so fn
// should be short: the audio thread waits for it.
void DrumSound::ForEachLayer (const std::function<void (DrumSample&)>& fn)
{
    const juce::ScopedLock sl (lock);
    for (auto* s : sounds)
        if (auto* layer = dynamic_cast<DrumSample*> (s))
            fn (*layer);
}

void DrumSound::ReplaceLayers (juce::ReferenceCountedArray<juce::SynthesiserSound> layers,
                               juce::OwnedArray<juce::SynthesiserVoice> newVoices)
{
    juce::ReferenceCountedArray<juce::SynthesiserSound> oldSounds;
    {
        const juce::ScopedLock sl (lock);
        // The old voices go first: their references to the old layers are not the last ones,
        // which stay in oldSounds until after the lock.
        clearVoices();
        // The first swap leaves sounds empty and the second fills it, so no layer is copied or
        // released while the lock is held.
        oldSounds.swapWith (sounds);
        sounds.swapWith (layers);
        while (! newVoices.isEmpty())
            addVoice (newVoices.removeAndReturn (0));
    }
    // oldSounds goes here, off the audio thread.
}

// Returns null, with the pad untouched, for a relative path or a missing file. A file that cannot
// be read, or whose length reaches maxLoadableFrames, still replaces the pad's content with a
// layer made from the file name alone, so a non-null result does not prove there is sound; ReadXml
// asks IsFull() for that. The returned pointer carries no reference: the pad owns the layer, and
// the pointer is good only until the layers are next replaced.
DrumSample* DrumSound::LoadSampleFile (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return nullptr;

    const juce::File file (path);
    auto reader = CreateAudioFileReader (file);

    // The layer is built (and rendered once) before the pad changes.
    DrumSample::Ptr layer = reader != nullptr && reader->lengthInSamples < DrumLimits::maxLoadableFrames
                                ? new DrumSample (*reader, file, note.load())
                                : new DrumSample (file);
    reader.reset();

    // A new sample starts from neutral values, written straight to the pad because the old layers
    // are about to go. Note, choke, mute and solo belong to the pad and stay.
    gain = 1.0;
    pan = 0.0;
    pitch = 0.5;
    highCut = 1.0;
    lowCut = 0.0;
    timestretch = true;

    juce::ReferenceCountedArray<juce::SynthesiserSound> layers;
    layers.add (layer.get());
    juce::OwnedArray<juce::SynthesiserVoice> newVoices;
    // With a single voice, the pad sounds one hit at a time.
    newVoices.add (new DrumSampleVoice());
    ReplaceLayers (std::move (layers), std::move (newVoices));

    SetName (file.getFileNameWithoutExtension(), false);
    selectedLayer = 0;
    return layer.get();
}

// Like the pan, pitch, filter and stretch setters below, this keeps the value in the pad, where
// WriteXml and CopyFrom read it, and passes it to every layer. These setters do not limit their
// argument; ReadXml does that for kit values before calling them.
void DrumSound::SetGain (double x)
{
    gain = x;
    ForEachLayer ([x] (DrumSample& s) { s.SetGain (x); });
}

void DrumSound::SetPan (double x)
{
    pan = x;
    ForEachLayer ([x] (DrumSample& s) { s.SetPan (x); });
}

void DrumSound::SetPitch (double x)
{
    pitch = x;
    ForEachLayer ([x] (DrumSample& s) { s.SetPitch (x); });
}

void DrumSound::SetFilterLowCut (double x)
{
    lowCut = x;
    ForEachLayer ([x] (DrumSample& s) { s.SetLowCut (x); });
}

void DrumSound::SetFilterHighCut (double x)
{
    highCut = x;
    ForEachLayer ([x] (DrumSample& s) { s.SetHighCut (x); });
}

void DrumSound::SetTimeStretch (bool on)
{
    timestretch = on;
    ForEachLayer ([on] (DrumSample& s) { s.SetTimeStretch (on); });
}

// The reference is taken under the lock, so the caller's layer lives on even if ReplaceLayers
// drops it from the pad straight afterwards.
DrumSample::Ptr DrumSound::GetFirstSample() const
{
    const juce::ScopedLock sl (lock);
    return sounds.isEmpty() ? nullptr : dynamic_cast<DrumSample*> (sounds.getFirst().get());
}

// The region belongs to the selected layer alone, unlike gain or pitch, and the pad holds no copy
// of it. An index of -1 or past the end gives a null entry, so setting does nothing and the
// getters return 0.0.
void DrumSound::SetStartPosition (double x)
{
    const int i = selectedLayer.load();
    const juce::ScopedLock sl (lock);
    if (auto* layer = dynamic_cast<DrumSample*> (sounds[i].get()))
        layer->SetStartPosition (x);
}

double DrumSound::GetStartPosition() const
{
    const int i = selectedLayer.load();
    const juce::ScopedLock sl (lock);
    auto* layer = dynamic_cast<DrumSample*> (sounds[i].get());
    return layer != nullptr ? layer->GetStartPosition() : 0.0;
}

void DrumSound::SetEndPosition (double x)
{
    const int i = selectedLayer.load();
    const juce::ScopedLock sl (lock);
    if (auto* layer = dynamic_cast<DrumSample*> (sounds[i].get()))
        layer->SetEndPosition (x);
}

double DrumSound::GetEndPosition() const
{
    const int i = selectedLayer.load();
    const juce::ScopedLock sl (lock);
    auto* layer = dynamic_cast<DrumSample*> (sounds[i].get());
    return layer != nullptr ? layer->GetEndPosition() : 0.0;
}

void DrumSound::SetNote (int n)
{
    note = n;
    ForEachLayer ([n] (DrumSample& s) { s.SetNote (n); });
}

juce::File DrumSound::GetSampleFile() const
{
    auto layer = GetFirstSample();
    return layer != nullptr ? layer->GetFile() : juce::File();
}

juce::String DrumSound::GetSampleFilePath() const
{
    const auto f = GetSampleFile();
    return f == juce::File() ? juce::String() : f.getFullPathName();
}

// Makes this pad a copy of the other one, with its own layer objects and one voice for each. The
// uid is not copied. The other pad's lock is released before ReplaceLayers takes this pad's lock,
// so the two are not held together and two pads copying each other cannot deadlock here.
void DrumSound::CopyFrom (const DrumSound& other)
{
    note = other.note.load();
    gain = other.gain.load();
    pan = other.pan.load();
    pitch = other.pitch.load();
    highCut = other.highCut.load();
    lowCut = other.lowCut.load();
    mute = other.mute.load();
    mutedBySolo = other.mutedBySolo.load();
    solo = other.solo.load();
    choke = other.choke.load();
    timestretch = other.timestretch.load();
    SetName (other.GetName(), true);

    juce::ReferenceCountedArray<juce::SynthesiserSound> layers;
    juce::OwnedArray<juce::SynthesiserVoice> newVoices;
    {
        const juce::ScopedLock sl (other.lock);
        for (auto* s : other.sounds)
            if (auto* layer = dynamic_cast<DrumSample*> (s))
            {
                layers.add (new DrumSample (*layer));
                newVoices.add (new DrumSampleVoice());
            }
    }
    ReplaceLayers (std::move (layers), std::move (newVoices));
    selectedLayer = getNumSounds() > 0 ? 0 : -1;
    if (chain != nullptr && other.chain != nullptr)
        chain->CopyPadChainFrom (*other.chain);
}

//==============================================================================
void DrumSound::SetMetersActive (bool on) noexcept
{
    metersActive = on;
    if (chain != nullptr)
        chain->SetPadMetering (on);
}

void DrumSound::SetPlayHeadInfo (juce::AudioPlayHead* playHead)
{
    // Without a play head or a position, the last known position and the chain's transport stay as
    // they were.
    if (playHead == nullptr)
        return;
    const auto p = playHead->getPosition();
    if (! p.hasValue())
        return;
    position = *p;

    const bool playing = p->getIsPlaying();
    const double bpm = p->getBpm().orFallback (120.0);
    const double seconds = p->getTimeInSeconds().orFallback (0.0);
    const double ppq = p->getPpqPosition().orFallback (0.0);
    const double barStart = p->getPpqPositionOfLastBarStart().orFallback (0.0);
    if (chain != nullptr)
        chain->SetPadTransport (playing, bpm, seconds, ppq, barStart);
}

bool DrumSound::SwapRenderedBuffers (juce::AudioBuffer<float>& buffer, int n)
{
    bool swapped = false;
    {
        const juce::ScopedLock sl (lock);
        // The swap call stands left of the || so that it runs for every layer; the other way
        // round, the first success would skip the rest.
        for (auto* s : sounds)
            if (auto* layer = dynamic_cast<DrumSample*> (s))
                swapped = layer->SwapRenderedBuffer() || swapped;
    }

    if (swapped)
    {
        // The block was rendered from the old buffers, so its end is faded out before the new ones
        // are heard. With n = 512 the ramp covers frames 462 to 511; with n = 32 it covers the
        // whole block.
        const int fade = juce::jmin (swapFadeFrames, n);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGainRamp (c, n - fade, fade, 1.0f, 0.0f);
        // Channel 0 means all channels, and false stops the voices at once with no tail, so none
        // carries on in the new buffer from its old place.
        allNotesOff (0, false);
    }
    return swapped;
}

// Audio thread. Adds the pad's block to output rather than overwriting it, so pads can be mixed
// into one buffer. choked silences the pad's own sound, and chokeStarted marks the block in which
// that begins and asks for a short fade.
void DrumSound::Process (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int n, bool choked, bool chokeStarted)
{
    n = juce::jmin (n, output.getNumSamples());
    if (n <= 0)
        return;

    if (work.getNumSamples() < n)
        work.setSize (2, n, false, false, true);   // only for a block longer than any before
    float* channels[2] { work.getWritePointer (0), work.getWritePointer (1) };
    juce::AudioBuffer<float> block (channels, 2, n);
    block.clear();

    padMidi.clear();
    const int padNote = note.load();
    // Only note-ons for this pad's note inside the block get through. Note-offs are dropped,
    // including note-ons with velocity 0, which JUCE counts as note-offs, so letting go of a key
    // does not cut the hit.
    for (const auto meta : midi)
    {
        const auto m = meta.getMessage();
        if (m.isNoteOn() && m.getNoteNumber() == padNote && meta.samplePosition < n)
            padMidi.addEvent (m, meta.samplePosition);
    }
    // The exchange takes the request exactly once, and several requests before one block make one
    // hit. It is added after the filter, so an audition sounds even when midi is empty, as it is
    // for a muted pad.
    if (audition.exchange (false))
        padMidi.addEvent (juce::MidiMessage::noteOn (1, padNote, (juce::uint8) 127), 0);

    renderNextBlock (block, padMidi, 0, n);

    // The choke comes after rendering, so the voices keep moving through their samples, and before
    // the chain, which still runs on the silence and may add output of its own.
    if (choked)
    {
        if (chokeStarted)
        {
            // With n = 512, frames 0 to 99 fade out and 100 to 511 are cleared; with n = 64 the
            // fade takes the whole block and nothing is left to clear.
            const int fade = juce::jmin (chokeFadeFrames, n);
            for (int c = 0; c < 2; ++c)
            {
                block.applyGainRamp (c, 0, fade, 1.0f, 0.0f);
                block.clear (c, fade, n - fade);
            }
        }
        else
        {
            block.clear();
        }
    }

    SwapRenderedBuffers (block, n);

    // Through the pad's chain, by the chain's jacks.
    AudioParticle* in[2] {};
    bool carried = true;
    // Both channels are requested even if the first fails, so the fallback below deals with the
    // whole pair at once.
    for (int c = 0; c < 2; ++c)
    {
        in[c] = AcquireAudioParticleWithSamples (channels[c], n);
        carried = carried && in[c] != nullptr && in[c]->GetNumSamples() >= n;
    }

    const int outputs = juce::jmin (2, output.getNumChannels());
    if (! carried || chain == nullptr)
    {
        // No particles to carry this block (an empty pool, or a block longer than a particle),
        // or no chain: the block passes through unchanged.
        for (auto* p : in)
            ReleaseParticle (p);
        for (int c = 0; c < outputs; ++c)
            output.addFrom (c, 0, block, c, 0, n);
        return;
    }

    // From here the input particles belong to the jacks: this method releases only what it takes
    // back from the outputs.
    auto& jacks = chain->GetPadChainIOBox();
    for (int c = 0; c < 2; ++c)
        jacks.PutAudioInput (in[c], c);
    chain->ProcessPadBlock();

    // Each particle taken is released even when it is not mixed, such as the second channel with a
    // mono output; otherwise the pool would run down.
    for (int c = 0; c < 2; ++c)
    {
        auto* p = jacks.TakeAudioOutput (c);
        if (p != nullptr && c < outputs && p->GetNumSamples() > 0 && ! p->GetBuffer().hasBeenCleared())
            output.addFrom (c, 0, p->GetBuffer(), 0, 0, juce::jmin (n, p->GetNumSamples()));
        ReleaseParticle (p);
    }
}

//==============================================================================
void DrumSound::ReadXml (const juce::XmlElement& element, const DrumSampleLookup& lookup, int padNote, SampleBankReport& report)
{
    if (! element.hasTagName (DrumKitNames::sound))
        return;

    // The note comes first because LoadSampleFile builds the layer with it. The children follow,
    // and the attributes come last: loading resets gain, pan, pitch, filters and stretch and names
    // the pad after its file, so values applied earlier would be lost.
    SetNote (padNote);
    choke = ReadBool (element, DrumKitNames::choke, false);

    for (auto* child : element.getChildIterator())
    {
        if (child->hasTagName (DrumKitNames::sample))
        {
            const auto name = child->getStringAttribute (DrumKitNames::fileName);
            const auto file = ResolveDrumSamplePath (name, lookup, report);
            if (file != juce::File())
                if (auto* layer = LoadSampleFile (file.getFullPathName()))
                {
                    layer->ReadXml (*child);
                    if (! layer->IsFull())
                        report.Add (lookup.reportFile, DrumKitNames::sample, file.getFullPathName(),
                                    "not audio the pad can play (unreadable, too long or too short): the pad stays silent");
                }
        }
        else if (child->hasTagName (DrumKitNames::signalChain) && chain != nullptr)
        {
            chain->ReadPadChainXml (*child, lookup.samplerFolder.getFullPathName());
        }
    }

    // Infinities and NaN are replaced by the fallback before any limiting, since jlimit does not
    // turn a NaN into a number in range.
    auto number = [&element] (const char* name, double fallback) {
        const double v = element.getDoubleAttribute (name, fallback);
        return std::isfinite (v) ? v : fallback;
    };

    SetGain (number (DrumKitNames::gain, gain.load()));
    // pan runs from -1 to 1 and wins when both attributes exist. The older one runs from 0 to 1
    // with its centre at 0.5, so 0.25 becomes 2 * 0.25 - 1 = -0.5.
    if (element.hasAttribute (DrumKitNames::pan))
        SetPan (juce::jlimit (-1.0, 1.0, number (DrumKitNames::pan, pan.load())));
    else if (element.hasAttribute (DrumKitNames::legacyPan))
        SetPan (juce::jlimit (-1.0, 1.0, 2.0 * number (DrumKitNames::legacyPan, 0.5) - 1.0));
    SetPitch (juce::jlimit (0.0, 1.0, number (DrumKitNames::pitch, pitch.load())));
    SetFilterLowCut (juce::jlimit (0.0, 1.0, number (DrumKitNames::lowCut, lowCut.load())));
    SetFilterHighCut (juce::jlimit (0.0, 1.0, number (DrumKitNames::highCut, highCut.load())));
    mute = ReadBool (element, DrumKitNames::mute, mute.load());
    solo = ReadBool (element, DrumKitNames::solo, solo.load());
    SetTimeStretch (ReadBool (element, DrumKitNames::timestretch, timestretch.load()));
    if (element.hasAttribute (DrumKitNames::name))
        SetName (element.getStringAttribute (DrumKitNames::name), true);
    // An element without a uid gets a fresh random one.
    uid = element.hasAttribute (DrumKitNames::uid) ? juce::Uuid (element.getStringAttribute (DrumKitNames::uid)) : juce::Uuid();

    // Marked last, so that the render works from the complete set of values.
    ForEachLayer ([] (DrumSample& s) { s.MarkForRender(); });
}

// Writes flags as 1 or 0, which ReadBool understands, and returns false if any layer failed to
// write; the rest of the pad is written all the same.
bool DrumSound::WriteXml (juce::XmlElement& element, const juce::File& stateFile, SampleBankReport& report)
{
    element.setAttribute (DrumKitNames::name, GetName());
    element.setAttribute (DrumKitNames::uid, uid.toString());
    element.setAttribute (DrumKitNames::gain, gain.load());
    element.setAttribute (DrumKitNames::pan, pan.load());
    element.setAttribute (DrumKitNames::mute, mute.load() ? 1 : 0);
    element.setAttribute (DrumKitNames::solo, solo.load() ? 1 : 0);
    element.setAttribute (DrumKitNames::pitch, pitch.load());
    element.setAttribute (DrumKitNames::lowCut, lowCut.load());
    element.setAttribute (DrumKitNames::highCut, highCut.load());
    element.setAttribute (DrumKitNames::choke, choke.load() ? 1 : 0);
    element.setAttribute (DrumKitNames::timestretch, timestretch.load() ? 1 : 0);

    bool ok = true;
    juce::ReferenceCountedArray<juce::SynthesiserSound> layers;
    {
        // Only the references are copied under the lock. The layers are written after it, so the
        // audio thread does not wait for file work, and they stay alive even if the pad is
        // reloaded meanwhile.
        const juce::ScopedLock sl (lock);
        layers = sounds;
    }
    // WriteXml stands before && ok so that a failed layer does not keep the later ones from being
    // written.
    for (auto* s : layers)
        if (auto* layer = dynamic_cast<DrumSample*> (s))
            ok = layer->WriteXml (*element.createNewChildElement (DrumKitNames::sample), stateFile, report) && ok;

    if (chain != nullptr && chain->HasPadProcessors())
        chain->WritePadChainXml (*element.createNewChildElement (DrumKitNames::signalChain));

    return ok;
}
