#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

/** The vendor's keyboard and case lighting, driven in time with the music: on the song's
    lighting beats the base colour steps round the hue circle and every light takes it; between
    steps the lights other than the keyboard's fade towards brightness 0.4. It talks to the
    vendor's run-time library through a table of eleven entry points; on Linux there is no such
    library, so the table stays empty and the object is inert (tests fill it). Whether colours
    are sent is the option use_alienware_fx, read at every send.

    Threads: the song's block step (audio thread) only raises an atomic request through
    PulseLightFX; the 50 ms timer (message thread) takes the request, steps the hue and sends.
    Every exchange with the library happens under the lock in SendLightColour. */
class AlienwareLightFX : private juce::Timer
{
public:
    /** A light colour as the library takes it. */
    struct LightColour
    {
        juce::uint8 red = 0, green = 0, blue = 0, brightness = 0;
    };

    /** The library's entry points, each null when it lacks one (0 is success). */
    struct EntryPoints
    {
        int (*initialize)() = nullptr;
        int (*release)() = nullptr;
        int (*updateDefault)() = nullptr;
        int (*reset)() = nullptr;
        int (*update)() = nullptr;
        int (*getNumDevices) (unsigned* count) = nullptr;
        int (*getDeviceDescription) (unsigned device, char* text, unsigned size, unsigned char* type) = nullptr;
        int (*getNumLights) (unsigned device, unsigned* count) = nullptr;
        int (*setLightColor) (unsigned device, unsigned light, const LightColour* colour) = nullptr;
        int (*getLightDescription) (unsigned device, unsigned light, char* text, unsigned size) = nullptr;
        int (*getVersion) (char* text, unsigned size) = nullptr;
    };

    /** With the platform's library (none on Linux: inert). */
    AlienwareLightFX();
    /** With a given table (tests). */
    explicit AlienwareLightFX (const EntryPoints& entryPoints);
    ~AlienwareLightFX() override;

    /** The global instance, or nullptr. */
    static AlienwareLightFX* GetInstance() noexcept;

    bool IsAvailable() const noexcept { return initialiseResult == 0; }

    /** Sends a colour to the lights (the keyboard's take the base colour) while the option is
        on; the current colour becomes it. */
    void SendLightColour (juce::Colour colour);

    /** The base colour rotated by the hue step, sent to every light. */
    void SetLightFXColour();

    /** Audio thread: asks for a hue step at the next timer step. No lock, no allocation. */
    void RequestColourStep() noexcept
    {
        requestCount.fetch_add (1, std::memory_order_relaxed);
        stepRequested.store (true, std::memory_order_release);
    }
    /** The requests so far (the song's lighting beats). */
    int GetRequestCount() const noexcept { return requestCount.load(); }

    /** One timer step: a requested hue step, else the fade. */
    void Step();

    juce::Colour GetBaseColour() const;
    juce::Colour GetCurrentColour() const;

    static constexpr float fadeAmount = 0.05f, fadeFloor = 0.4f, hueStep = 0.02f;
    static LightColour ToLightColour (juce::Colour colour) noexcept;

private:
    void timerCallback() override { Step(); }
    void Initialise();

    EntryPoints lfx;
    int initialiseResult = 1;
    unsigned deviceCount = 0, lightCount = 0;
    juce::Array<juce::uint8> nonKeyboardFlags;
    juce::Colour baseColour, currentColour { juce::Colours::blue };
    std::atomic<bool> stepRequested { false };
    std::atomic<int> requestCount { 0 };
    mutable juce::CriticalSection lock;   // guards the library, the colours and the flags

    JUCE_DECLARE_NON_COPYABLE (AlienwareLightFX)
};

/** True when the global instance's library initialised. */
bool IsLightFXAvailable() noexcept;

/** The song's lighting beat: a hue step of the global instance at its next timer step; nothing
    without an instance. Audio thread safe: no lock, no allocation. */
void PulseLightFX() noexcept;
