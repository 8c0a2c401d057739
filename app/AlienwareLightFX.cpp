/*
 * Drives a light library through a table of function pointers, each tested for null before it is
 * called. Construction initialises the library, lists its devices and lights, publishes the object
 * in a global atomic pointer and starts a timer. Each timer step either rotates the base colour's
 * hue or darkens the current colour, and both paths end in SendLightColour, which writes the
 * lights and records the colour the next fade starts from. The lock covers the library calls and
 * colours after construction, while requests from other threads arrive through atomics alone.
 */
#include "app/AlienwareLightFX.h"

#include "app/OptionsData.h"
#include "platform/Log.h"

namespace
{
std::atomic<AlienwareLightFX*> instance { nullptr };
constexpr const char* prefix = "Alienware LightFX : ";
constexpr int timerMs = 50;

void LightLog (const juce::String& text) { LogLineWithPrefix (prefix, text); }
} // namespace

AlienwareLightFX::AlienwareLightFX() : AlienwareLightFX (EntryPoints {}) {}

AlienwareLightFX::AlienwareLightFX (const EntryPoints& entryPoints) : lfx (entryPoints)
{
    // The result starts at 1, so a table without an initialise entry leaves the object unavailable
    // and skips the set-up.
    if (lfx.initialize != nullptr)
        initialiseResult = lfx.initialize();
    if (initialiseResult == 0)
        Initialise();

    AlienwareLightFX* expected = nullptr;
    // Only the first living object registers; a later one finds the pointer taken and leaves it.
    instance.compare_exchange_strong (expected, this);
    startTimer (timerMs);
}

AlienwareLightFX::~AlienwareLightFX()
{
    stopTimer();
    AlienwareLightFX* expected = this;
    // Clears the pointer only when it holds this object, so destroying an unregistered one leaves
    // the registered one reachable.
    instance.compare_exchange_strong (expected, nullptr);

    const juce::ScopedLock sl (lock);
    if (initialiseResult == 0)
    {
        if (lfx.updateDefault != nullptr)
            lfx.updateDefault();
        if (lfx.release != nullptr)
            lfx.release();
    }
}

AlienwareLightFX* AlienwareLightFX::GetInstance() noexcept { return instance.load(); }

void AlienwareLightFX::Initialise()
{
    {
        const juce::ScopedLock sl (lock);
        // The buffer is zeroed and the library is told one byte less, so the text keeps its
        // terminator.
        char text[255] = {};
        if (lfx.getVersion != nullptr && lfx.getVersion (text, sizeof (text) - 1) == 0)
            LightLog (juce::String::fromUTF8 (text));
        deviceCount = 0;
        if (lfx.getNumDevices != nullptr)
            lfx.getNumDevices (&deviceCount);
        for (unsigned device = 0; device < deviceCount; ++device)
        {
            unsigned char type = 0;
            char description[255] = {};
            if (lfx.getDeviceDescription != nullptr)
            {
                lfx.getDeviceDescription (device, description, sizeof (description) - 1, &type);
                LightLog ("Device " + juce::String (device) + " = " + juce::String::fromUTF8 (description));
            }
            if (lfx.getNumLights == nullptr)
                continue;
            lfx.getNumLights (device, &lightCount);
            for (unsigned light = 0; light < lightCount; ++light)
            {
                char lightText[255] = {};
                if (lfx.getLightDescription == nullptr)
                    continue;
                lfx.getLightDescription (device, light, lightText, sizeof (lightText) - 1);
                const auto name = juce::String::fromUTF8 (lightText);
                LightLog ("light " + juce::String (light) + " = " + name);
                nonKeyboardFlags.add (name.startsWith ("keyboard") ? 0 : 1);
            }
        }
        baseColour = juce::Colour (0, 255, 0);
    }
    SendLightColour (baseColour);
}

AlienwareLightFX::LightColour AlienwareLightFX::ToLightColour (juce::Colour c) noexcept
{
    return { c.getRed(), c.getGreen(), c.getBlue(), (juce::uint8) (int) (c.getBrightness() * 255.0f) };
}

void AlienwareLightFX::SendLightColour (juce::Colour colour)
{
    // With the option off, currentColour stays as it was, so the fade resumes from there once it
    // is on again.
    if (! GetOptions().use_alienware_fx.load())
        return;
    const juce::ScopedLock sl (lock);
    if (initialiseResult != 0 || lfx.reset == nullptr)
        return;
    lfx.reset();
    // After a hue step both colours are equal; during a fade only the flashed one is darker.
    const auto flashed = ToLightColour (colour), base = ToLightColour (baseColour);
    for (unsigned i = 0; i < lightCount; ++i)
    {
        // A light without a recorded flag counts as a keyboard light.
        const bool keyboard = (int) i >= nonKeyboardFlags.size() || nonKeyboardFlags[(int) i] == 0;
        if (lfx.setLightColor != nullptr)
            lfx.setLightColor (0, i, keyboard ? &base : &flashed);
    }
    if (lfx.update != nullptr)
        lfx.update();
    currentColour = colour;
}

void AlienwareLightFX::SetLightFXColour()
{
    juce::Colour next;
    {
        const juce::ScopedLock sl (lock);
        // Hue runs from 0 to 1, so steps of 0.02 go round the circle in about 50 requests.
        baseColour = baseColour.withRotatedHue (hueStep);
        next = baseColour;
    }
    SendLightColour (next);
}

void AlienwareLightFX::Step()
{
    // The exchange takes and clears the request at once; several requests between two timer steps
    // give one hue step.
    if (stepRequested.exchange (false, std::memory_order_acq_rel))
    {
        SetLightFXColour();
        return;
    }
    const auto current = GetCurrentColour();
    // Each step divides the components by 1.05: 255 becomes 242, and the floor (102 of 255) is
    // passed after about 18 steps, some 0.9 seconds.
    if (current.getBrightness() > fadeFloor)
        SendLightColour (current.darker (fadeAmount));
}

juce::Colour AlienwareLightFX::GetBaseColour() const
{
    const juce::ScopedLock sl (lock);
    return baseColour;
}

juce::Colour AlienwareLightFX::GetCurrentColour() const
{
    const juce::ScopedLock sl (lock);
    return currentColour;
}

bool IsLightFXAvailable() noexcept
{
    auto* lights = instance.load();
    return lights != nullptr && lights->IsAvailable();
}

void PulseLightFX() noexcept
{
    if (auto* lights = instance.load())
        lights->RequestColourStep();
}
