#pragma once

#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

/** The program's skin: the palette of the two colour modes, the scaled sizes (SchemeMetrics),
    five fonts, the pictures and icons of the library's "Skins" folder, generated circles and
    rotary-knob frames, the home screen's background images (loaded by the scheme's own thread
    "WindowScheme") and the song covers. One object, created at start-up; it registers itself
    as the global scheme.

    Threads: everything is used on the message thread (the first rebuild may run on the start-up
    thread before any window exists), except the background image list, which the scheme thread
    fills and which any thread may read or release, and the static readers of the current
    scheme's values, which any thread may call. */
class WindowScheme : public juce::Thread
{
public:
    /** A vector drawing loaded from an SVG file. Drawables belong to the GUI layer, which
        installs the loader; without one, SVG icons stay empty. */
    struct VectorIcon
    {
        virtual ~VectorIcon() = default;
        virtual juce::Rectangle<float> GetBounds() const = 0;
        /** Draws the drawing centred within the area, keeping its aspect ratio. */
        virtual void DrawWithin (juce::Graphics& g, juce::Rectangle<float> area) const = 0;
    };
    using VectorIconLoader = std::function<std::unique_ptr<VectorIcon> (const juce::File&)>;

    /** Called with the palette whenever the look-and-feel should take its colours. */
    using LookAndFeelColourListener = std::function<void (const SchemePalette&)>;

    WindowScheme();
    ~WindowScheme() override;

    /** The global scheme, or nullptr. Only for the message thread's users; other threads read
        through the static readers below. */
    static WindowScheme* GetInstance() noexcept;

    //==============================================================================
    // Any thread: the current scheme's values, or those of a dark scheme at scale 1 when none
    // exists.
    static constexpr int clipColourCount = SchemePalette::listSize;
    /** Transparent black outside the list. */
    static juce::Colour GetCurrentClipColour (int index) noexcept;
    static int FindCurrentClipColourIndex (juce::Colour colour) noexcept;
    static juce::Colour GetCurrentLiveControlColour() noexcept;
    static SchemeMetrics GetCurrentMetrics();

    //==============================================================================
    /** Full rebuild; nothing when scale and ratio equal the current ones. */
    void SetSchemeSize (double scale, double ratio, int width, int height);
    /** When the scale differs: the metrics only. */
    void SetSchemeScale (double scale);
    /** 0 dark, 1 light; then the icons again and the look-and-feel's colours. */
    void SetColourMode (int mode);
    void ApplyLookAndFeelColours();

    /** When the target size changed: store it and start the scheme thread, or have the running
        thread make one more pass. */
    void ReloadSchemeImages (int width, int height);
    /** When the target size is known: start the thread or request another pass. */
    void ReloadBackgroundImages();
    /** Every background image except the first becomes empty. */
    void ReleaseBackgroundImages();
    int GetBackgroundImageCount() const;
    /** An empty image beyond the list. */
    juce::Image GetBackgroundImage (int index) const;

    void LoadSongCovers();
    /** The cover of the entry for the song file, with its flag; otherwise the default cover
        (the flag untouched). */
    juce::Image GetSongCover (const juce::String& songFile, bool& fromSongsFolder) const;
    int GetSongCoverCount() const noexcept { return (int) songCovers.size(); }
    /** Reloads the language-dependent pictures, then the song covers. */
    void ReloadStoreImages();

    /** The home-screen logo size for a screen size; true when it changed. */
    bool UpdateLayoutSize (int width, int height);

    //==============================================================================
    const SchemePalette& GetPalette() const noexcept { return palette; }
    juce::Colour GetColour (int index) const noexcept { return palette.GetColour (index); }
    const SchemeMetrics& GetMetrics() const noexcept { return metrics; }
    /** Fonts 1 to 5. */
    const juce::Font& GetFont (int number) const noexcept;
    /** The image of a skin file; occurrence counts the slots of a file loaded more than once. */
    juce::Image GetImage (const juce::String& fileName, int occurrence = 0) const;
    /** The desaturated copy of an icon loaded with grey. */
    juce::Image GetDisabledImage (const juce::String& fileName, int occurrence = 0) const;
    juce::Image GetWindowIcon() const { return GetImage ("titlebar_logo.png"); }
    /** "home_screen_logo.svg" rendered at the home-screen logo size. */
    juce::Image GetHomeScreenLogo() const { return homeScreenLogo; }
    const juce::Array<juce::Image>& GetCircleImages() const noexcept { return circles; }
    const juce::Array<juce::Image>& GetKnobFrames (bool fullTrack) const noexcept { return fullTrack ? knobTrackFrames : knobArcFrames; }
    const juce::StringArray& GetTrackIconNames() const noexcept { return trackIconNames; }
    int GetSchemeBuildCount() const noexcept { return buildCount; }
    /** The names of the image slots that hold no image (a grey slot without its copy counts),
        the home-screen pictures and the default cover included. */
    juce::StringArray GetEmptyImageSlots() const;

    /** Writes User/skin.xml for the companion programs (see SkinXml); the scheme does this on
        every full rebuild and colour-mode change. */
    void WriteSkinFile() const;

    //==============================================================================
    void SetVectorIconLoader (VectorIconLoader loader) { vectorIconLoader = std::move (loader); }
    void SetLookAndFeelColourListener (LookAndFeelColourListener listener) { lookAndFeelListener = std::move (listener); }

    /** The icon size for a drawing of the given size: as wide as the height asks, scaled down
        to the maximum width when wider, keeping the aspect ratio. */
    static juce::Rectangle<int> FitIconSize (juce::Rectangle<float> drawing, int maxWidth, int height);
    /** Every pixel that is not fully transparent and not of brightness 1 becomes darker by
        the factor. */
    static void DarkenIcon (juce::Image& image, float factor);

    /** Tests narrow the set's song grid (1 to 100 each way). */
    void SetSongGridSize (int columns, int rows);

private:
    void run() override;

    void RebuildMetrics (double scale, double ratio);
    void PublishSharedValues();
    void LoadImages (int width, int height);
    void LoadIcons();
    void RescalePictures();
    void MakeGeneratedImages();
    void MakeFonts();
    bool LoadImageLogged (const juce::String& name, juce::Image& image);
    juce::Image LoadIcon (const juce::String& name, int maxWidth, int height, bool darken);
    juce::Image RenderIcon (const VectorIcon& icon, int width, int height) const;
    void StoreImage (const juce::String& name, juce::Image image, bool withGrey = false);
    void StartOrRequestPass();
    juce::File GetSkinFile (const juce::String& name) const;

    struct ImageSlot
    {
        juce::String name;
        juce::Image image, disabled;
    };

    struct SongCover
    {
        juce::File songFile;
        juce::Image cover;
        bool fromSongsFolder = false;
    };

    SchemePalette palette;
    SchemeMetrics metrics;
    std::vector<ImageSlot> images;
    std::array<juce::Font, 5> fonts;
    juce::Array<juce::Image> knobArcFrames, knobTrackFrames, circles;
    juce::StringArray trackIconNames;
    std::vector<SongCover> songCovers;
    juce::Image defaultSongCover, homeScreenLogoPng, homeScreenLogo;
    std::unique_ptr<VectorIcon> homeScreenLogoDrawing;

    double currentScale = 0.0, currentRatio = 0.0;
    bool sizeSet = false;
    int buildCount = 0;
    int songGridColumnsOverride = 0, songGridRowsOverride = 0;

    VectorIconLoader vectorIconLoader;
    LookAndFeelColourListener lookAndFeelListener;

    // The background list: the scheme thread fills it while the message thread reads it and
    // the command server releases it. The lock guards everything in this group.
    mutable juce::CriticalSection backgroundLock;
    juce::Array<juce::File> backgroundFiles;
    juce::Array<juce::Image> backgroundImages;
    int backgroundTargetWidth = 0, backgroundTargetHeight = 0;
    int backgroundGeneration = 0;
    bool reloadRequested = false, passRunning = false;

    // Copies of the values that other threads read, published on each rebuild.
    std::array<std::atomic<juce::uint32>, SchemePalette::listSize> sharedClipColours;
    std::atomic<juce::uint32> sharedLiveControlColour { 0 };
    mutable juce::SpinLock sharedMetricsLock;
    SchemeMetrics sharedMetrics;

    JUCE_DECLARE_NON_COPYABLE (WindowScheme)
};
