// instrument-probe: builds a built-in instrument through the factory by type at a rate and block
// size, loads a state, an SFZ or a drum kit into it, plays a MIDI file offline and writes what it
// played as a 32-bit float WAV; prints the load report. The instrument suites and the file-access
// check run it.
//
//   instrument-probe --type N [--rate R] [--block B] [--song FILE] [--state XML] [--sfz FILE]
//                    [--kit FILE] [--midi FILE] [--out WAV] [--tail SECONDS] [--save-state XML]

#include "app/EngineGlobals.h"
#include "engine/Particles.h"
#include "instruments/DrumSampler.h"
#include "instruments/DrumSamplerRenderThread.h"
#include "instruments/ElectroSamplerAP.h"
#include "instruments/InstrumentRegistration.h"
#include "plugins/midi/MidiEffectPlugin.h"
#include "model/ModelRegistration.h"
#include "plugins/InternalPluginFactory.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <map>

namespace
{
// Prints to the error stream and hands the code back, so callers can write "return Fail (...)".
// Codes are 2 for wrong usage, 3 for an unknown instrument type, 4 for an unreadable state or MIDI
// file and 5 for an output that cannot be written.
int Fail (const juce::String& text, int code)
{
    std::cerr << "instrument-probe: " << text << std::endl;
    return code;
}

// Only these two classes have a load report. Other instruments give an empty text, for which
// PrintReport prints nothing.
juce::String ReportOf (InternalPlugin& p)
{
    if (auto* sampler = dynamic_cast<ElectroSamplerAP*> (&p))
        return sampler->GetLoadReport();
    if (auto* drums = dynamic_cast<DrumSampler*> (&p))
        return drums->GetLoadReport();
    return {};
}

// The label in brackets names the step that led to the report, so a caller can tell the lines of a
// state load from those of an SFZ, a kit or a save.
void PrintReport (const juce::String& when, InternalPlugin& p)
{
    for (const auto& line : juce::StringArray::fromLines (ReportOf (p)))
        if (line.isNotEmpty())
            std::cout << "report (" << when << "): " << line << std::endl;
}

/** Every event of every track, at its sample. */
std::vector<std::pair<juce::int64, juce::MidiMessage>> ReadMidi (const juce::File& file, double rate, bool& ok)
{
    std::vector<std::pair<juce::int64, juce::MidiMessage>> events;
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    // Success goes out through ok because an empty list is also the right result for a valid file
    // without playable events.
    ok = in.openedOk() && midi.readFrom (in);
    if (! ok)
        return events;

    // Must come before the loop: it applies the tempo events of the file, and only then is a time
    // stamp in seconds. At 44100 Hz an event at 0.5 s lands on sample 22050.
    midi.convertTimestampTicksToSeconds();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (auto* e : *midi.getTrack (t))
            if (! e->message.isMetaEvent())
                events.push_back ({ (juce::int64) std::llround (e->message.getTimeStamp() * rate), e->message });
    // The tracks were appended one after another, so their times are interleaved only here. A
    // stable sort keeps the file's order for events on the same sample, such as a note-off
    // followed by a note-on.
    std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.first < b.first; });
    return events;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::map<juce::String, juce::String> options;
    // Reads key and value in pairs. A last key without a value is not read here but caught by the
    // argument count below, and a repeated option keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String key (argv[i]);
        if (! key.startsWith ("--"))
            return Fail ("unexpected argument " + key, 2);
        options[key.substring (2)] = juce::String::fromUTF8 (argv[i + 1]);
    }
    // The program name plus whole pairs gives an odd count, so an even one means a value is
    // missing. A call without arguments has count 1 and fails on the missing type.
    if (argc % 2 == 0 || options.count ("type") == 0)
        return Fail ("usage: --type N [--rate R] [--block B] [--song FILE] [--state XML] [--sfz FILE] [--kit FILE] "
                     "[--midi FILE] [--out WAV] [--tail SECONDS] [--save-state XML]", 2);

    // The fallback applies only when the option is absent. An empty value given on the command
    // line stays empty.
    auto option = [&] (const char* key, const juce::String& fallback = {}) {
        auto it = options.find (key);
        return it != options.end() ? it->second : fallback;
    };

    const int type = option ("type").getIntValue();
    const double rate = option ("rate", "44100").getDoubleValue();
    const int block = option ("block", "512").getIntValue();
    // Text that is not a number reads as 0, so it is refused here too.
    if (rate < 8000.0 || rate > 384000.0 || block < 1 || block > 8192)
        return Fail ("rate or block size out of range", 2);

    // Rate and block size are set before the pool, the render thread and the instrument are
    // created, so those are set up with the requested values in place.
    SetEngineSampleRate (rate);
    SetEngineBlockSize (block);
    GetAudioParticlePool().Rebuild();
    CreateDrumSamplerRenderThread();
    RegisterModelClasses();
    RegisterInstrumentPlugins();
    RegisterMidiEffectPlugins (nullptr);

    // The instrument lives in the inner block below, so it is destroyed before the drum render
    // thread is deleted at the end.
    int result = 0;
    {
        auto plugin = CreateInternalPlugin (type, nullptr, false);
        if (plugin == nullptr)
        {
            DeleteDrumSamplerRenderThread();
            return Fail ("no built-in instrument of type " + juce::String (type), 3);
        }

        if (auto song = option ("song"); song.isNotEmpty())
            plugin->SetStateFileName (juce::File::getCurrentWorkingDirectory().getChildFile (song).getFullPathName());

        // Relative paths start at the working directory, while an absolute path is returned as it
        // is.
        auto file = [] (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

        // State, SFZ and kit are applied in this order, so a bank given together with a state is
        // loaded on top of it.
        if (auto state = option ("state"); state.isNotEmpty())
        {
            auto xml = juce::XmlDocument::parse (file (state));
            if (xml == nullptr)
                return Fail ("not an XML state: " + state, 4);
            plugin->LoadStateXml (*xml);
            PrintReport ("state", *plugin);
        }

        if (auto sfz = option ("sfz"); sfz.isNotEmpty())
        {
            auto* sampler = dynamic_cast<ElectroSamplerAP*> (plugin.get());
            if (sampler == nullptr)
                return Fail ("--sfz needs a sample-bank instrument (11 to 14, 25)", 2);
            // A refused bank does not end the run or change the exit code. The caller has to read
            // "refused" from the output; the kit below works the same way.
            const bool loaded = sampler->LoadSampleBank (file (sfz));
            PrintReport ("sfz", *plugin);
            std::cout << "sfz: " << (loaded ? "loaded " + juce::String (sampler->GetNumSounds()) + " regions" : juce::String ("refused"))
                      << std::endl;
        }

        if (auto kit = option ("kit"); kit.isNotEmpty())
        {
            auto* drums = dynamic_cast<DrumSampler*> (plugin.get());
            if (drums == nullptr)
                return Fail ("--kit needs the drum sampler (0)", 2);
            const bool loaded = drums->LoadKitFile (file (kit).getFullPathName());
            PrintReport ("kit", *plugin);
            std::cout << "kit: " << (loaded ? "loaded " + juce::String (drums->GetNumSounds()) + " pads" : juce::String ("refused"))
                      << std::endl;
        }

        std::vector<std::pair<juce::int64, juce::MidiMessage>> events;
        if (auto midi = option ("midi"); midi.isNotEmpty())
        {
            bool ok = false;
            events = ReadMidi (file (midi), rate, ok);
            if (! ok)
                return Fail ("not a MIDI file: " + midi, 4);
        }

        // Let pending drum renders land before playing.
        if (auto* drums = dynamic_cast<DrumSampler*> (plugin.get()))
            for (int tries = 0; tries < 5000; ++tries)
            {
                // Looks at the first sample of each sound, and a sound without one counts as
                // settled. The wait ends after 5000 tries of at least 1 ms, and playing then
                // starts regardless.
                bool settled = true;
                for (int i = 0; i < drums->GetNumSounds(); ++i)
                    if (auto layer = drums->GetSound (i)->GetFirstSample(); layer != nullptr && layer->NeedsRender())
                        settled = false;
                if (settled)
                    break;
                juce::Thread::sleep (1);
            }

        const double tail = option ("tail", "1.0").getDoubleValue();
        // Length is the time of the last event plus the tail, which is held to 0 to 60 seconds. A
        // last event at sample 88200 with a 1 s tail at 44100 Hz gives 132300 frames; without MIDI
        // the tail alone is rendered.
        const juce::int64 frames = (events.empty() ? 0 : events.back().first) + (juce::int64) (juce::jlimit (0.0, 60.0, tail) * rate);

        juce::AudioBuffer<float> out (2, (int) frames);
        out.clear();
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midiBuffer;
        size_t next = 0;
        for (juce::int64 start = 0; start < frames; start += block)
        {
            // The last block may be shorter: 132300 frames at block size 512 make 258 full blocks
            // and one of 204.
            const int n = (int) juce::jmin ((juce::int64) block, frames - start);
            // The final true keeps the memory already allocated when the block shrinks.
            buffer.setSize (2, n, false, false, true);
            // processBlock gets this buffer as input too, so audio left from the block before must
            // not remain in it.
            buffer.clear();
            midiBuffer.clear();
            // Sorted events let one index walk through the whole list. With blocks of 512, an
            // event at sample 512 is left for the second block and gets offset 0. Only a time
            // below zero needs the clamp.
            while (next < events.size() && events[next].first < start + n)
            {
                midiBuffer.addEvent (events[next].second, (int) juce::jmax ((juce::int64) 0, events[next].first - start));
                ++next;
            }
            plugin->processBlock (buffer, midiBuffer);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, (int) start, buffer, c, 0, n);
        }

        if (auto path = option ("out"); path.isNotEmpty())
        {
            auto target = file (path);
            // A JUCE file output stream adds to the end of an existing file, so an old one has to
            // go first.
            target.deleteFile();
            auto stream = std::make_unique<juce::FileOutputStream> (target);
            std::unique_ptr<juce::AudioFormatWriter> writer;
            if (stream->openedOk())
                writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 32, {}, 0));
            if (writer == nullptr)
                return Fail ("cannot write " + path, 5);
            // The writer owns the stream only once it has been created. Releasing it earlier would
            // leak it on failure, and not releasing it would delete it twice.
            stream.release();
            writer->writeFromAudioSampleBuffer (out, 0, out.getNumSamples());
            std::cout << "wrote " << out.getNumSamples() << " frames" << std::endl;
        }

        if (auto path = option ("save-state"); path.isNotEmpty())
        {
            // Taken after playback, so the saved state is that of the instrument once it has
            // played.
            auto xml = plugin->CreateStateXml();
            PrintReport ("save", *plugin);
            // Stored instead of returned, so control still reaches the shutdown below.
            if (xml == nullptr || ! xml->writeTo (file (path)))
                result = Fail ("cannot write " + path, 5);
        }
    }

    DeleteDrumSamplerRenderThread();
    return result;
}
