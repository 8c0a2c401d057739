// Vendor lighting through a test table of entry points: inert without one, the keyboard's lights
// on the base colour, the hue step from green, the fade down to 0.4, the option read at every
// send; and the song's block step asking for a step on the right beats without allocating.

#include "app/AlienwareLightFX.h"
#include "app/OptionsData.h"
#include "model/SongData.h"
#include "server/Server.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/ServerHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
// The fake library: two lights, the second a keyboard's; every colour set is written down.
struct FakeLibrary
{
    // Keyed by light index, so a later colour for the same light overwrites the earlier one and a
    // test sees only the latest.
    std::map<unsigned, AlienwareLightFX::LightColour> lights;
    int resets = 0, updates = 0, releases = 0;
};
// The captureless lambdas in FakeTable can reach their record only through a global, so one test's
// counts would carry into the next unless SetUp cleared it.
FakeLibrary library;

AlienwareLightFX::EntryPoints FakeTable()
{
    AlienwareLightFX::EntryPoints t;
    t.initialize = [] { return 0; };
    t.release = [] { ++library.releases; return 0; };
    t.updateDefault = [] { return 0; };
    t.reset = [] { ++library.resets; return 0; };
    t.update = [] { ++library.updates; return 0; };
    t.getNumDevices = [] (unsigned* n) { *n = 1; return 0; };
    t.getDeviceDescription = [] (unsigned, char* text, unsigned size, unsigned char*) { std::strncpy (text, "case", size); return 0; };
    t.getNumLights = [] (unsigned, unsigned* n) { *n = 3; return 0; };
    t.setLightColor = [] (unsigned, unsigned light, const AlienwareLightFX::LightColour* c) { library.lights[light] = *c; return 0; };
    t.getLightDescription = [] (unsigned, unsigned light, char* text, unsigned size)
    {
        // This text is all that sets light 1 apart from lights 0 and 2; the expectation that it
        // keeps the base colour rests on it.
        std::strncpy (text, light == 1 ? "keyboard left" : "case front", size);
        return 0;
    };
    t.getVersion = [] (char* text, unsigned size) { std::strncpy (text, "2.0", size); return 0; };
    return t;
}

// Drops the brightness field, so comparisons through it cover red, green and blue only.
juce::Colour Of (const AlienwareLightFX::LightColour& c) { return juce::Colour (c.red, c.green, c.blue); }

struct LightFX : ::testing::Test
{
    void SetUp() override
    {
        // Both lines must run before a test builds its light object, because construction with a
        // table already sends a colour and a send with the option off makes no library call.
        library = {};
        GetOptions().use_alienware_fx = true;
    }
    // The options record is shared by the whole program, so the setting would otherwise leak into
    // other tests.
    void TearDown() override { GetOptions().use_alienware_fx = false; }
};
} // namespace

TEST_F (LightFX, WithoutTheLibraryTheObjectIsInert)
{
    AlienwareLightFX lights;
    EXPECT_FALSE (lights.IsAvailable());
    EXPECT_FALSE (IsLightFXAvailable());
    lights.SendLightColour (juce::Colours::red);
    lights.Step();
    EXPECT_EQ (lights.GetCurrentColour(), juce::Colours::blue) << "nothing is sent";
}

TEST_F (LightFX, KeyboardLightsKeepTheBaseColourAndTheHueStepsFromGreen)
{
    AlienwareLightFX lights (FakeTable());
    ASSERT_TRUE (IsLightFXAvailable());
    EXPECT_EQ (lights.GetBaseColour(), juce::Colour (0, 255, 0));
    EXPECT_EQ (Of (library.lights[0]), juce::Colour (0, 255, 0)) << "the first send at start";
    EXPECT_EQ (library.lights[0].brightness, 255);

    lights.SendLightColour (juce::Colours::red);
    EXPECT_EQ (Of (library.lights[0]), juce::Colours::red);
    EXPECT_EQ (Of (library.lights[1]), juce::Colour (0, 255, 0)) << "the keyboard keeps the base colour";
    EXPECT_EQ (Of (library.lights[2]), juce::Colours::red);

    // Each beat's step turns the hue by 0.02 from green's 1/3.
    float hue = juce::Colour (0, 255, 0).getHue();
    // The pulse has to come before Step: a Step with no request pending fades the colour instead
    // of turning the hue. The expected hues are about 0.353, 0.373 and 0.393, and the tolerance
    // absorbs rounding to 8-bit channels while staying well below one 0.02 step.
    for (int step = 1; step <= 3; ++step)
    {
        PulseLightFX();
        lights.Step();
        hue += 0.02f;
        EXPECT_NEAR (lights.GetBaseColour().getHue(), hue, 0.004f) << step;
        EXPECT_EQ (Of (library.lights[0]), lights.GetBaseColour()) << "every light on the base colour";
        EXPECT_EQ (Of (library.lights[1]), lights.GetBaseColour());
    }
}

TEST_F (LightFX, TheFadeStopsAtFourTenthsAndTheOptionIsReadAtEverySend)
{
    AlienwareLightFX lights (FakeTable());
    lights.SendLightColour (juce::Colours::white);
    int steps = 0;
    float last = 1.0f;
    // The cap makes a fade that never ends fail the upper bound below instead of hanging the run.
    while (steps < 100)
    {
        const int before = library.updates;
        lights.Step();
        // A Step that sends nothing leaves the update count alone, which is how the end of the
        // fade is recognised.
        if (library.updates == before)
            break;
        ++steps;
        const float now = lights.GetCurrentColour().getBrightness();
        EXPECT_NEAR (now, last / 1.05f, 0.01f) << "each step darker by 1 / (1 + 0.05)";
        last = now;
    }
    EXPECT_LE (lights.GetCurrentColour().getBrightness(), 0.4f);
    EXPECT_GT (lights.GetCurrentColour().getBrightness() * 1.05f, 0.4f) << "the first at or below 0.4 holds";
    // Unrounded, 18 steps give about 0.416 and 19 give about 0.396, the first value at or below
    // 0.4. The lower bound leaves room for channel rounding to end the fade sooner.
    EXPECT_GE (steps, 15) << "about 19 steps of 1 / 1.05 from 1 down to 0.4";
    EXPECT_LE (steps, 19);

    GetOptions().use_alienware_fx = false;
    const int resets = library.resets;
    lights.SendLightColour (juce::Colours::red);
    EXPECT_EQ (library.resets, resets) << "no library call with the option off";
    EXPECT_NE (lights.GetCurrentColour(), juce::Colours::red);
    GetOptions().use_alienware_fx = true;
    lights.SendLightColour (juce::Colours::red);
    EXPECT_EQ (lights.GetCurrentColour(), juce::Colours::red) << "read again at the next send";
}

TEST_F (LightFX, TheSongsBlockStepAsksOnTheEvenBeatsBelowTheLastWithoutAllocating)
{
    AlienwareLightFX lights (FakeTable());
    {
        // Starts after the light object is built, so that only the pulses are counted.
        const ScopedAllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            PulseLightFX();
        EXPECT_EQ (counter.GetTotal(), 0) << "the audio thread's request allocates nothing";
    }

    struct Case
    {
        int numerator, denominator, requests;
    };
    // 8 beats from 0 (every quarter note): 4/4 asks on 0, 2, 4, 6; 3/4 on 0, 3, 6.
    const Case cases[] = { { 4, 4, 4 }, { 3, 4, 3 } };
    // Counting beats within the bar from 0, 4/4 asks on 0 and 2, while 3/4 asks on 0 alone because
    // 2 is its last beat.
    for (auto& c : cases)
    {
        ServerHarness harness;
        ASSERT_TRUE (harness.OpenOfflineDevice (ServerHarness::SteppedDevice()));
        auto* song = harness.AddSong ("Lights");
        {
            // Device blocks run under this same lock, so the scope closes before RunBlocks.
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            song->SetBpm (120.0f);
            song->SetTimeSignature (c.numerator, c.denominator);
            song->Play (false);
        }
        // The light object outlives both cases and its count keeps growing, so each case compares
        // against its own start.
        const int before = lights.GetRequestCount();
        // 8 beats at 120 bpm are 4 s; stop just short of beat 8.
        const auto settings = ServerHarness::SteppedDevice();
        // 3.97 s is 7.94 beats and the cast rounds down, so beat 8, which would add a fifth
        // request in 4/4, is not reached.
        const int blocks = (int) (3.97 * settings.sampleRate / settings.bufferSize);
        ASSERT_EQ (harness.RunBlocks (blocks), blocks);
        {
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            song->Stop();
        }
        EXPECT_EQ (lights.GetRequestCount() - before, c.requests) << c.numerator << "/" << c.denominator;
    }
}
