/*
 * Changes the velocity of note-ons and passes other events on as they came. Rewrite works on whole
 * velocities, so a stage that alters the value rounds it before the next one sees it, and the
 * window comes last to limit what the others produce. The setters take knob values, but the window
 * is kept as velocities from 0 to 127. One lock covers the settings and the generator for a whole
 * block; Rewrite itself takes none.
 */
#include "plugins/midi/VelocityPlugin.h"

#include "app/XmlFileHelpers.h"
#include "engine/AudioThreadLog.h"

#include <cmath>

namespace
{
constexpr const char* velocityTag = "velocity";
constexpr const char* lowAttribute = "low_range";
constexpr const char* highAttribute = "high_range";
constexpr const char* compressionAttribute = "compresion_ratio"; // the files' own spelling
constexpr const char* spreadAttribute = "random_spread";
constexpr const char* distributionAttribute = "random_distribution";

} // namespace

VelocityPlugin::VelocityPlugin()
{
    RegisterGuiCallback (this);
}

VelocityPlugin::~VelocityPlugin()
{
    UnregisterGuiCallback (this);
}

// Rounds to the nearest velocity, so 0.5 gives 63.5 and then 64; values beyond the knob range end
// at 0 or 127.
int VelocityPlugin::ToVelocity (double x) noexcept
{
    return juce::jlimit (0, 127, (int) std::lround (FiniteOr (x, 0.0) * 127.0));
}

void VelocityPlugin::SetLowRange (double x)
{
    const juce::ScopedLock sl (lock);
    // Keeps lowRange at or below highRange, which the jlimit in Rewrite requires. To move the
    // window from 0..64 up to 100..127, set the high end first, or the low end stops at 64.
    lowRange = (juce::uint8) juce::jmin ((int) highRange, ToVelocity (x));
}

void VelocityPlugin::SetHighRange (double x)
{
    const juce::ScopedLock sl (lock);
    highRange = (juce::uint8) juce::jmax ((int) lowRange, ToVelocity (x));
}

void VelocityPlugin::SetCompression (double x)
{
    const juce::ScopedLock sl (lock);
    compression = juce::jlimit (0.0, 1.0, FiniteOr (x, compression));
}

void VelocityPlugin::SetRandomSpread (double x)
{
    const juce::ScopedLock sl (lock);
    // Not limited to the knob range; zero or a negative value turns the random stage off.
    randomSpread = FiniteOr (x, randomSpread);
}

void VelocityPlugin::SetRandomDistribution (double x)
{
    const juce::ScopedLock sl (lock);
    randomDistribution = FiniteOr (x, randomDistribution);
}

// Returns the stored step, not the exact knob value: 0.5 is kept as 64 and reads back as about
// 0.504.
double VelocityPlugin::GetLowRange() const
{
    const juce::ScopedLock sl (lock);
    return juce::jlimit (0.0, 1.0, lowRange / 127.0);
}

double VelocityPlugin::GetHighRange() const
{
    const juce::ScopedLock sl (lock);
    return juce::jlimit (0.0, 1.0, highRange / 127.0);
}

double VelocityPlugin::GetCompression() const
{
    const juce::ScopedLock sl (lock);
    return compression;
}

double VelocityPlugin::GetRandomSpread() const
{
    const juce::ScopedLock sl (lock);
    return randomSpread;
}

double VelocityPlugin::GetRandomDistribution() const
{
    const juce::ScopedLock sl (lock);
    return randomDistribution;
}

int VelocityPlugin::randomise (int v) noexcept
{
    if (! (randomSpread > 0.0))
        return v;

    const double x = v / 127.0;
    // The deviation is evenly spread from 0 up to twice the spread. The generator has a fixed
    // seed, so adding or removing a draw changes the later results.
    double m = random.nextDouble() * randomSpread * 2.0;
    const double d = randomDistribution;
    if (d < 0.5)
    {
        // Exponents above 1 favour small deviations: at distribution 0 the exponent is 2 and 0.5
        // becomes 0.25.
        m = std::pow (m, 1.0 + (0.5 - d) * 2.0);
    }
    else if (d > 0.5)
    {
        const double k = (0.5 - d) * 6.0 + 1.0;
        // Raising to k twice equals the exponent k * k: at distribution 0.6 k is 0.4, so 0.5
        // becomes about 0.9.
        m = std::pow (std::pow (m, k), k);
    }

    // With velocity 100 and m = 0.1 the result is 113 or 87, with equal chance.
    const double moved = random.nextBool() ? x + m : x - m;
    return ToVelocity (juce::jlimit (0.0, 1.0, FiniteOr (moved, x)));
}

int VelocityPlugin::compress (int v) const noexcept
{
    if (compression == 0.5)
        return v;

    // The exponent runs from 4 at compression 0 through 1 at the middle to 0 at 1, where every
    // input becomes 127. Velocity 64 gives 23 at 0.25 (k = 2.5) and 90 at 0.75 (k = 0.5).
    const double k = compression < 0.5 ? (0.5 - compression) * 6.0 + 1.0 : 1.0 - (compression - 0.5) * 2.0;
    return ToVelocity (std::pow (v / 127.0, k));
}

int VelocityPlugin::Rewrite (int velocity) noexcept
{
    const int out = juce::jlimit ((int) lowRange, (int) highRange, compress (randomise (velocity)));
    // Applied after the window, so even a window of 0..0 gives 1.
    return juce::jmax (1, out);
}

void VelocityPlugin::ProcessBlockInternal (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (lock);

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        // JUCE reads a note-on with velocity 0 as a note-off, so such an event takes the other
        // branch unchanged.
        if (message.isNoteOn())
        {
            const int in = message.getVelocity();
            const int out = Rewrite (in);
            AudioThreadLog::Post ("VelocityPlugin processBlock() input velocity %d output velocity %d", in, out);
            AddOutput (juce::MidiMessage::noteOn (message.getChannel(), message.getNoteNumber(), (juce::uint8) out),
                       metadata.samplePosition);
        }
        else
        {
            AddOutput (metadata.data, metadata.numBytes, metadata.samplePosition);
        }
    }

    SwapOutput (midi);
}

std::unique_ptr<juce::XmlElement> VelocityPlugin::CreateStateXml()
{
    const juce::ScopedLock sl (lock);
    auto root = std::make_unique<juce::XmlElement> (velocityTag);
    // The window is saved as velocities from 0 to 127, while the other settings keep their knob
    // scale.
    root->setAttribute (lowAttribute, (int) lowRange);
    root->setAttribute (highAttribute, (int) highRange);
    root->setAttribute (compressionAttribute, compression);
    root->setAttribute (spreadAttribute, randomSpread);
    root->setAttribute (distributionAttribute, randomDistribution);
    return root;
}

void VelocityPlugin::LoadStateXml (const juce::XmlElement& element)
{
    if (! element.hasTagName (velocityTag))
        return;
    {
        const juce::ScopedLock sl (lock);
        const int low = juce::jlimit (0, 127, GetIntAttributeSafely (element, lowAttribute, lowRange));
        const int high = juce::jlimit (0, 127, GetIntAttributeSafely (element, highAttribute, highRange));
        // Both ends are set together, not through the setters, which would limit each against the
        // old other end. If the two cross, the high end wins: 100 and 50 give 50..50.
        lowRange = (juce::uint8) juce::jmin (low, high);
        highRange = (juce::uint8) high;
        compression = juce::jlimit (0.0, 1.0, FiniteOr (element.getDoubleAttribute (compressionAttribute, compression), compression));
        randomSpread = FiniteOr (element.getDoubleAttribute (spreadAttribute, randomSpread), randomSpread);
        randomDistribution = FiniteOr (element.getDoubleAttribute (distributionAttribute, randomDistribution), randomDistribution);
    }
    sendChangeMessage();
}
