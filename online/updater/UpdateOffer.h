#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <optional>

/** A newer build offered by the service's version query: the change log, whether the update is
    forced, and the installer's address and size. */
struct UpdateOffer
{
    int buildNumber = 0;
    bool forced = false;
    juce::String message, changeLog;
    int lineCount = 0, extraLineSpace = 0;
    juce::int64 installerSize = -1;     // -1: not given
    juce::String installerUrl;

    /** The offer of a version reply, or none when the build is not newer than this one. */
    static std::optional<UpdateOffer> FromReply (const juce::XmlElement& reply, int currentBuild);

    /** Asks the service (POST "GetCurrentVersionInfo"); none without a reply or a newer build. */
    static std::optional<UpdateOffer> Query (const juce::String& base, const juce::String& languageCode,
                                             const std::function<bool()>& shouldAbort = {});

    /** The window's size at scale 1 for the offer: 600 by (lines + extra) × 16 + 130. */
    juce::Rectangle<int> GetWindowSize (double scale) const;
};

/** Downloads an offered installer and its detached signature into a folder, as
    "TinderBolt_Updater" and "TinderBolt_Updater.sig", from trusted https addresses only, and
    starts it detached only once the signature verifies against the configured key. Reports as
    the content updater does: 27 percent (0 while the size is unknown), 28 complete, 29 failed. */
class InstallerDownload
{
public:
    enum Report { progress = 27, complete = 28, failed = 29 };
    using Reporter = std::function<void (int id, int value)>;

    static juce::File Download (const UpdateOffer& offer, const juce::File& folder, const Reporter& report,
                                const std::function<bool()>& shouldAbort);

    /** Verifies the file against "<file>.sig" and the key; starts it in a session of its own
        (no arguments) only then. False when it was not started. */
    static bool StartIfSigned (const juce::File& installer, const juce::String& publicKeyPem);
};
