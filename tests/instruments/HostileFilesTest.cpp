// Hostile banks, bank states and kits, built in a sandbox: every refusal or relink is reported
// with its file, item, path and reason, and a file refused whole leaves the playing bank or pads
// as they were.

#include "app/OptionsData.h"
#include "instruments/DrumKitNames.h"
#include "instruments/DrumLimits.h"
#include "instruments/DrumSample.h"
#include "instruments/DrumSound.h"
#include "instruments/DrumSampler.h"
#include "instruments/ElectroSamplerAP.h"
#include "tests/common/TestSupport.h"
#include "tests/instruments/InstrumentTestSupport.h"

#include <gtest/gtest.h>

using namespace InstrumentTests;

namespace
{
constexpr double rate = 44100.0;

// A sine at 0.05 radians a frame, about 351 Hz at 44.1 kHz, peaking at 0.3. Callers vary the
// length so that a frame count can tell which file was loaded.
juce::AudioBuffer<float> Tone (int frames)
{
    return MakeBuffer (1, frames, [] (int, int i) { return 0.3f * std::sin (0.05f * i); });
}

// Counts matching lines, not matches: a line that holds the text twice adds one, and an empty
// report gives 0. The match is case-sensitive.
int Lines (const juce::String& report, const juce::String& text)
{
    int n = 0;
    for (const auto& line : juce::StringArray::fromLines (report))
        n += line.contains (text) ? 1 : 0;
    return n;
}
} // namespace

TEST (HostileFiles, SfzItemsAreRefusedOrLimitedAndReported)
{
    TempFolder sandbox;
    const auto bankFolder = sandbox / "bank";
    bankFolder.createDirectory();
    GetSourceDirectory().getChildFile ("tests/fixtures/instruments/hostile.sfz").copyFileTo (bankFolder.getChildFile ("hostile.sfz"));
    WriteAudioFile (bankFolder.getChildFile ("tone.wav"), Tone (4000), rate);
    // This sits one level above the bank folder, so a path climbing out of the bank can reach a
    // real audio file. Refusing it then has to rest on where it lies, not on its absence.
    WriteAudioFile (sandbox / "outside.wav", Tone (3000), rate);

    auto p = Create (13, rate, 256);
    auto& sampler = dynamic_cast<ElectroSamplerAP&> (*p);
    // The load as a whole must succeed: bad items are dropped or limited one by one, and the rest
    // of the bank still plays.
    ASSERT_TRUE (sampler.LoadSampleBank (bankFolder.getChildFile ("hostile.sfz"))) << sampler.GetLoadReport();
    const auto report = sampler.GetLoadReport();

    // Every report line names the file, the item, the path and the reason.
    for (const auto& line : juce::StringArray::fromLines (report))
    {
        if (line.isNotEmpty())
        {
            // Three bars split a line into four fields. A bar inside a path or a reason would make
            // a fifth and fail here.
            EXPECT_EQ (juce::StringArray::fromTokens (line, "|", {}).size(), 4) << line;
        }
    }

    // These are minimums, so the fixture can gain more bad items of a kind without breaking the
    // test.
    EXPECT_GE (Lines (report, "absolute path"), 1) << report;
    EXPECT_GE (Lines (report, "outside the SFZ's folder"), 2) << report;
    EXPECT_GE (Lines (report, "Windows path"), 1) << report;
    EXPECT_GE (Lines (report, "missing sample"), 1) << report;
    EXPECT_GE (Lines (report, "not an audio file"), 2) << report;
    EXPECT_GE (Lines (report, "offset past the end"), 1) << report;
    EXPECT_GE (Lines (report, "loop outside"), 1) << report;
    EXPECT_GE (Lines (report, "limited"), 3) << report;
    EXPECT_GE (Lines (report, "number too large"), 1) << report;
}

TEST (HostileFiles, ABankPastTheLimitsLeavesTheOldOne)
{
    TempFolder sandbox;
    WriteAudioFile (sandbox / "tone.wav", Tone (2000), rate);
    (sandbox / "good.sfz").replaceWithText ("<region> sample=tone.wav\n");

    auto p = Create (11, rate, 256);
    auto& sampler = dynamic_cast<ElectroSamplerAP&> (*p);
    ASSERT_TRUE (sampler.LoadSampleBank (sandbox / "good.sfz"));

    {
        // The braces close the stream, which flushes it to disk before the sampler opens the file.
        juce::FileOutputStream many (sandbox / "many.sfz");
        many << "<global> sample=tone.wav\n";
        // Keys wrap at 128, so region 130 gets key 2. Each region is valid by itself and inherits
        // an existing sample from the global header, which leaves their number as the reason to
        // refuse.
        for (int i = 0; i < 9000; ++i)
            many << "<region> lokey=" << (i % 128) << "\n";
    }
    EXPECT_FALSE (sampler.LoadSampleBank (sandbox / "many.sfz"));
    // The good bank has exactly one region, so a count of 1 together with its name shows that
    // nothing of the refused bank was taken over.
    EXPECT_EQ (sampler.GetNumSounds(), 1);
    EXPECT_EQ (sampler.GetBankName(), "good");
    EXPECT_GE (Lines (sampler.GetLoadReport(), "refused"), 1) << sampler.GetLoadReport();

    // An SFZ larger than an SFZ may be is refused before it is read.
    {
        juce::FileOutputStream out (sandbox / "huge.sfz");
        juce::String line ("// padding padding padding padding padding padding padding padding\n");
        // 80000 lines of 67 bytes come to about 5.4 million bytes.
        for (int i = 0; i < 80000; ++i)
            out << line;
    }
    EXPECT_FALSE (sampler.LoadSampleBank (sandbox / "huge.sfz"));
    EXPECT_EQ (sampler.GetNumSounds(), 1);
}

TEST (HostileFiles, BankStatesNameOnlyTheirOwnBanks)
{
    TempFolder sandbox;
    // This must come before any state is made, because CreateStateXml writes the playing bank into
    // the library's Keyboards folder, and that has to lie inside the sandbox.
    GetOptions().CreateLibraryFolders ((sandbox / "Library").getFullPathName());
    WriteAudioFile (sandbox / "tone.wav", Tone (2000), rate);
    (sandbox / "good.sfz").replaceWithText ("<region> sample=tone.wav\n");

    auto p = Create (14, rate, 256);
    auto& sampler = dynamic_cast<ElectroSamplerAP&> (*p);
    ASSERT_TRUE (sampler.LoadSampleBank (sandbox / "good.sfz"));

    for (const juce::String name : { "../../x", "/tmp/elsewhere", "..", "a\\b" })
    {
        SCOPED_TRACE (name);
        // Starting from the sampler's own state keeps everything valid but the name, so the
        // refusal can only come from the name.
        auto state = p->CreateStateXml();
        state->setAttribute ("SampleBankName", name);
        p->LoadStateXml (*state);
        EXPECT_EQ (sampler.GetBankName(), "good");
        EXPECT_EQ (sampler.GetNumSounds(), 1) << "the playing bank stays";
        EXPECT_GE (Lines (sampler.GetLoadReport(), "not a plain bank name"), 1);
    }
    // Two steps up from a folder directly inside Library is the sandbox itself, which is where
    // "../../x" would have landed.
    EXPECT_FALSE ((sandbox / "x").exists());
    EXPECT_FALSE (juce::File ("/tmp/elsewhere").exists());

    // A bank whose tree names another audio file plays its own "<bank>_sample.flac".
    const auto keyboards = juce::File (GetOptions().GetLibraryFolderPath (LibraryFolder::Keyboards));
    ASSERT_TRUE (keyboards.getChildFile ("good").existsAsFile()) << "written when the state was";
    WriteAudioFile (sandbox / "other.flac", Tone (500), rate, 16, true);
    {
        // Reads the stored bank back as a ValueTree, changes only the sample property and stores
        // it under a second name. The output stream must close before LoadStateXml reads that
        // file.
        juce::FileInputStream in (keyboards.getChildFile ("good"));
        auto tree = juce::ValueTree::readFromStream (in);
        tree.getChild (0).setProperty ("sample", "../../../other.flac", nullptr);
        juce::FileOutputStream out (keyboards.getChildFile ("renamed"));
        tree.writeToStream (out);
    }
    // A bank's audio is found through the bank's own name, so the renamed tree needs a matching
    // copy or it would have nothing to play.
    keyboards.getChildFile ("good_sample.flac").copyFileTo (keyboards.getChildFile ("renamed_sample.flac"));
    auto state = p->CreateStateXml();
    state->setAttribute ("SampleBankName", "renamed");
    p->LoadStateXml (*state);
    EXPECT_EQ (sampler.GetNumSounds(), 1);
    // The engine runs at the file's rate, so lengths are unconverted: 2000 frames is the bank's
    // own tone, while other.flac has 500.
    EXPECT_EQ (dynamic_cast<FMSamplerSound*> (sampler.GetSynthesiser().getSound (0).get())->GetNumFrames(), 2000);
    EXPECT_GE (Lines (sampler.GetLoadReport(), "its own renamed_sample.flac"), 1) << sampler.GetLoadReport();
}

TEST (HostileFiles, KitsChooseNeitherWhereToWriteNorWhatToRead)
{
    TempFolder sandbox;
    GetOptions().CreateLibraryFolders ((sandbox / "Library").getFullPathName());
    const auto song = sandbox / "Songs/Beat/Beat.song";
    song.create();
    WriteAudioFile (sandbox / "secret/kick.wav", Tone (3000), rate);
    // Same file name as the secret one but 2000 frames instead of 3000, placed where the song's
    // samples are looked up.
    WriteAudioFile (song.getSiblingFile (DrumKitNames::samplerFolder).getChildFile ("kick.wav"), Tone (2000), rate);

    auto p = Create (0, rate, 256);
    auto& drums = dynamic_cast<DrumSampler&> (*p);
    // Set before the state is loaded, since the song's location decides the folder in which the
    // kit's sample names are resolved.
    p->SetStateFileName (song.getFullPathName());

    const juce::String escaping = (sandbox / "secret/kick.wav").getFullPathName();
    // The three sounds give an absolute, a climbing and a Windows path, all ending in kick.wav, so
    // each can be reduced to the same file beside the song.
    auto kit = juce::parseXML ("<drumkit name=\"../../y\" version=\"1\" drumkit_file=\"" + (sandbox / "evil.drumkit").getFullPathName() + "\">"
                               "<sound name=\"a\"><sample filename=\"" + escaping + "\"/></sound>"
                               "<sound name=\"b\"><sample filename=\"../../secret/kick.wav\"/></sound>"
                               "<sound name=\"c\"><sample filename=\"C:\\Kits\\kick.wav\"/></sound>"
                               "</drumkit>");
    p->LoadStateXml (*kit);
    ASSERT_EQ (drums.GetNumSounds(), 3);
    const auto copy = song.getSiblingFile (DrumKitNames::samplerFolder).getChildFile ("kick.wav");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (drums.GetSound (i)->GetSampleFile(), copy) << "a song's names are looked up by file name, beside the song";
    EXPECT_EQ (drums.GetKitFile(), juce::File()) << "neither the named kit file nor one made of the kit's name";
    const auto report = drums.GetLoadReport();
    EXPECT_GE (Lines (report, "drumkit_file"), 1) << report;
    EXPECT_GE (Lines (report, "not a plain kit name"), 1) << report;
    EXPECT_GE (Lines (report, "folder is dropped"), 1) << report;
    EXPECT_GE (Lines (report, "Windows path"), 1) << report;

    // More than 92 sounds, or a kit file larger than a kit may be: refused whole.
    juce::String many = "<drumkit name=\"many\" version=\"1\">";
    // 93 is one past the limit. The sounds are otherwise harmless, and the three pads loaded above
    // must survive.
    for (int i = 0; i < 93; ++i)
        many << "<sound name=\"" << i << "\"/>";
    many << "</drumkit>";
    p->LoadStateXml (*juce::parseXML (many));
    EXPECT_EQ (drums.GetNumSounds(), 3);
    EXPECT_GE (Lines (drums.GetLoadReport(), "more than 92"), 1);

    const auto big = sandbox / "big.drumkit";
    {
        juce::FileOutputStream out (big);
        out << "<drumkit name=\"big\" version=\"1\">";
        // The padding is XML comments, so the file stays well formed and only its size, over four
        // million bytes, stands against it.
        for (int i = 0; i < 70000; ++i)
            out << "<!-- padding padding padding padding padding padding padding -->\n";
        out << "</drumkit>";
    }
    EXPECT_FALSE (drums.LoadKitFile (big.getFullPathName()));
    EXPECT_EQ (drums.GetNumSounds(), 3);
    EXPECT_GE (Lines (drums.GetLoadReport(), "larger than"), 1);

    // JUCE's parser closes what a cut file leaves open; the cut kit must not replace the pads.
    for (const char* cut : { "<drumkit name=", "<drumkit name=\"cut\" version=\"1\"><sound name=\"a\"/></dr" })
    {
        const auto truncated = sandbox / "cut.drumkit";
        // The first cut ends inside an attribute. The second holds a complete sound and breaks off
        // in the closing tag, so a lenient parse would yield a one-pad kit and the count would
        // drop from 3 to 1.
        truncated.replaceWithText (cut);
        EXPECT_FALSE (drums.LoadKitFile (truncated.getFullPathName())) << cut;
        EXPECT_EQ (drums.GetNumSounds(), 3) << cut;
    }

    // A failed sample copy keeps the kit modified and the save false.
    auto pad = drums.AddSound();
    // The sample lies outside the song's sample folder, so saving has to copy it there.
    pad->LoadSampleFile ((sandbox / "secret/kick.wav").getFullPathName());
    // Where the copies go is taken by a file: the copy cannot be made.
    const auto copies = song.getSiblingFile (DrumKitNames::samplerFolder);
    // The folder has to go first, because a plain file cannot be written over a directory of the
    // same name.
    copies.deleteRecursively();
    copies.replaceWithText ("in the way");
    // Set explicitly so that the check after the save proves the failure did not clear the flag.
    drums.SetModified();
    EXPECT_FALSE (drums.SaveKit ((sandbox / "Library/Drum Kits/Beat.drumkit").getFullPathName()));
    EXPECT_TRUE (drums.IsModified());
    EXPECT_EQ (pad->GetSampleFile(), sandbox / "secret/kick.wav") << "the layer keeps its original";
}

TEST (HostileFiles, APadSampleAtTheLengthLimitOrTooShortStaysSilentAndIsReported)
{
    // A declared length at the load limit is refused before the audio is read; below it a layer
    // keeps at most its first ten seconds; a converted layer of 512 frames or fewer is empty.
    struct Case
    {
        // Frames written to the file, then frames expected in the layer; 0 means the layer stays
        // empty and IsFull is false.
        int frames, kept;
        bool reported;
    };
    const int tenSeconds = (int) (DrumLimits::longestSeconds * rate);
    // Each limit is tested on both sides: 512 frames leave nothing and 513 are kept whole; one
    // below the load limit is trimmed to ten seconds, 441000 frames, without a report, and the
    // limit itself is refused.
    const Case cases[] = {
        { DrumLimits::shortestLayerFrames, 0, true },
        { DrumLimits::shortestLayerFrames + 1, DrumLimits::shortestLayerFrames + 1, false },
        { DrumLimits::maxLoadableFrames - 1, tenSeconds, false },
        { DrumLimits::maxLoadableFrames, 0, true },
    };
    TempFolder sandbox;
    auto p = Create (0, rate, 256);
    auto& drums = dynamic_cast<DrumSampler&> (*p);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frames);
        const auto file = sandbox / ("pad" + juce::String (c.frames) + ".wav");
        WriteAudioFile (file, Tone (c.frames), rate);
        // No song is set on this sampler, so the absolute path is used as written.
        auto kit = juce::parseXML ("<drumkit name=\"k\" version=\"1\"><sound name=\"a\"><sample filename=\""
                                   + file.getFullPathName() + "\"/></sound></drumkit>");
        p->LoadStateXml (*kit);
        // The pad exists even when its sample is refused, and each load replaces the previous kit
        // instead of adding to it.
        ASSERT_EQ (drums.GetNumSounds(), 1);
        const auto layer = drums.GetSound (0)->GetFirstSample();
        ASSERT_NE (layer, nullptr);
        EXPECT_EQ (layer->GetSourceBuffer().getNumSamples(), c.kept);
        EXPECT_EQ (layer->IsFull(), c.kept > 0);
        // An exact count, so each load must start a fresh report: the first case's line would
        // otherwise still be found in the second, which expects none.
        EXPECT_EQ (Lines (drums.GetLoadReport(), "not audio the pad can play"), c.reported ? 1 : 0) << drums.GetLoadReport();
    }
}
