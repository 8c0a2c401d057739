/*
 * Checks an effect that rewrites note velocities, mostly by running notes through it and comparing
 * the exact events that come out. Expected values are worked out by hand for the range and
 * compression settings. For the random deviation they are recomputed with a generator of the same
 * seed, drawn in the same order. The remaining cases cover events that must pass untouched, the
 * limits the setters put on one another, and saving and loading the settings.
 */
#include "plugins/midi/VelocityPlugin.h"
#include "tests/plugins/midi/MidiEffectTestSupport.h"

#include <cmath>

using namespace MidiEffectTest;

namespace
{
struct VelocityRow
{
    const char* what;
    // low and high are fractions of the full velocity 127, so 0.5 stands for 63.5, which rounds to
    // 64.
    double low, high, compression;
    std::vector<std::pair<int, int>> inOut;
};

// Turns a level from 0 to 1 into a velocity, with halves rounded away from zero. It can return 0,
// so the caller has to lift that to 1 where a note must stay a note-on.
int velocityOf (double x) { return juce::jlimit (0, 127, (int) std::lround (x * 127.0)); }
} // namespace

TEST (VelocityTest, FilterAndRatio)
{
    // Compression 0.5 leaves the curve straight. At 0 the exponent is 4, so velocity 20 gives
    // (20/127)^4 * 127 = 0.08, which rounds to 0 and is sent as 1. At 1 the exponent falls to 0,
    // and any level to the power 0 is full.
    const VelocityRow rows[] = {
        { "defaults pass every velocity", 0.0, 1.0, 0.5, { { 1, 1 }, { 64, 64 }, { 127, 127 } } },
        { "low 0.5 lifts quiet notes", 0.5, 1.0, 0.5, { { 20, 64 }, { 100, 100 } } },
        { "high 0.5 caps loud notes", 0.0, 0.5, 0.5, { { 20, 20 }, { 100, 64 } } },
        // (64/127)^4 * 127 = 8.19; and a velocity that would round to 0 stays a note-on.
        { "compression 0", 0.0, 1.0, 0.0, { { 64, 8 }, { 127, 127 }, { 20, 1 } } },
        { "compression 1 makes every note full", 0.0, 1.0, 1.0, { { 1, 127 }, { 64, 127 } } },
        // k = 1 - 0.25 * 2 = 0.5: sqrt(64/127) * 127 = 90.15.
        { "compression 0.75", 0.0, 1.0, 0.75, { { 64, 90 } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        VelocityPlugin velocity;
        // Each row has low at or below high, so neither setter limits the other here.
        velocity.SetHighRange (row.high);
        velocity.SetLowRange (row.low);
        velocity.SetCompression (row.compression);
        Runner runner;
        runner.Add (velocity);

        std::vector<Event> input, expected;
        int offset = 0;
        for (auto [in, out] : row.inOut)
        {
            input.push_back (On (0, offset, 60, in));
            expected.push_back (On (0, offset, 60, out));
            offset += 10;
        }
        EXPECT_EQ (runner.Run (1, input), expected);
    }
}

TEST (VelocityTest, OtherEventsAndVelocityZeroPass)
{
    VelocityPlugin velocity;
    velocity.SetLowRange (0.5);
    Runner runner;
    runner.Add (velocity);
    // A note-on with velocity 0 means note-off in MIDI. The low bound of 0.5 must not lift it to
    // 64, or the note would start again instead of ending. The key pressure event keeps its value
    // 3 as well.
    const std::vector<Event> input { { 0, 0, 0x90, 60, 0 }, Off (0, 1, 61), Cc (0, 2, 1, 5), { 0, 3, 0xa0, 60, 3 } };
    const std::vector<Event> expected { Off (0, 0, 60), Off (0, 1, 61), Cc (0, 2, 1, 5), { 0, 3, 0xa0, 60, 3 } };
    EXPECT_EQ (runner.Run (1, input), expected);
}

TEST (VelocityTest, LowAndHighStayOrdered)
{
    VelocityPlugin velocity;
    velocity.SetHighRange (0.3);
    velocity.SetLowRange (0.5);
    // The upper bound 0.3 is held as a whole velocity, 0.3 * 127 = 38.1, so 38. Low asked for 0.5
    // and stops there; high then asks for 0.1 and is stopped by low.
    EXPECT_DOUBLE_EQ (velocity.GetLowRange(), 38 / 127.0);
    velocity.SetHighRange (0.1);
    EXPECT_DOUBLE_EQ (velocity.GetHighRange(), 38 / 127.0);
    velocity.SetCompression (3.0);
    EXPECT_EQ (velocity.GetCompression(), 1.0);
}

TEST (VelocityTest, HumaniseFollowsItsOwnSeededGenerator)
{
    for (double distribution : { 0.2, 0.5, 0.8 })
    {
        SCOPED_TRACE (distribution);
        const double spread = 0.3;
        VelocityPlugin velocity;
        velocity.SetRandomSpread (spread);
        velocity.SetRandomDistribution (distribution);
        Runner runner;
        runner.Add (velocity);

        // The seed and the order of draws must match the plug-in's: for each note first the size
        // of the deviation, then its direction. One draw more or less shifts the values for the
        // notes after it.
        juce::Random random (666);
        std::vector<Event> input, expected;
        for (int i = 0; i < 40; ++i)
        {
            // Steps of 37 modulo 127 give 40 different velocities spread over the range, starting
            // 1, 38, 75.
            const int in = 1 + (i * 37) % 127;
            const double x = in / 127.0;
            // The draw is below 1, so the size stays below 0.6 here. With a base under 1, a larger
            // exponent means smaller deviations.
            double m = random.nextDouble() * spread * 2.0;
            // For 0.2 the exponent is 1 + 0.3 * 2 = 1.6, which favours small deviations.
            if (distribution < 0.5)
                m = std::pow (m, 1.0 + (0.5 - distribution) * 2.0);
            else if (distribution > 0.5)
            {
                // For 0.8, k = -0.3 * 6 + 1 = -0.8. Applying it twice gives the exponent 0.64,
                // which favours large deviations.
                const double k = (0.5 - distribution) * 6.0 + 1.0;
                m = std::pow (std::pow (m, k), k);
            }
            const double moved = random.nextBool() ? x + m : x - m;
            const int out = juce::jmax (1, velocityOf (juce::jlimit (0.0, 1.0, moved)));
            // Eight notes go into each of the five blocks, at offsets 0 to 7 and on different
            // keys.
            input.push_back (On (i / 8, i % 8, 60 + i % 8, in));
            expected.push_back (On (i / 8, i % 8, 60 + i % 8, out));
        }
        EXPECT_EQ (runner.Run (5, input), expected);
    }
}

TEST (VelocityTest, TwoInstancesDeviateAlike)
{
    VelocityPlugin a, b;
    a.SetRandomSpread (0.5);
    b.SetRandomSpread (0.5);
    // Both generators start from the same seed, so equal settings and equal input give the same
    // series.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (a.Rewrite (64), b.Rewrite (64));
}

TEST (VelocityTest, StateRoundTripsAndLoadsClamped)
{
    VelocityPlugin velocity;
    velocity.SetHighRange (0.8);
    velocity.SetLowRange (0.2);
    velocity.SetCompression (0.25);
    velocity.SetRandomSpread (0.1);
    velocity.SetRandomDistribution (0.7);
    auto xml = velocity.CreateStateXml();
    // The bounds are saved as whole velocities: 0.2 * 127 = 25.4 becomes 25, and 0.8 * 127 = 101.6
    // becomes 102. The attribute compresion_ratio is read back under this same spelling, so
    // renaming it would lose the value from saved states.
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<velocity low_range="25" high_range="102" compresion_ratio="0.25" random_spread="0.1" random_distribution="0.7"/>)");

    VelocityPlugin copy;
    copy.LoadStateXml (*xml);
    EXPECT_EQ (copy.CreateStateXml()->toString(), xml->toString());

    // High is raised from -4 to 0, and low, far above it, comes down to the same 0.
    copy.LoadStateXml (*juce::parseXML (R"(<velocity low_range="900" high_range="-4" compresion_ratio="7"/>)"));
    EXPECT_EQ (copy.GetLowRange(), 0.0) << "low is kept at or below high";
    EXPECT_EQ (copy.GetHighRange(), 0.0);
    EXPECT_EQ (copy.GetCompression(), 1.0);
}
