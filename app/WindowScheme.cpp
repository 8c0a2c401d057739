/*
 * Holds the metrics, colours, fonts and pictures of the interface and rebuilds them when scale,
 * ratio or colour mode changes. SetSchemeSize is the full build: it works out the metrics first
 * and then loads or draws what is sized from them. The static GetCurrent functions read published
 * copies under locks and fall back to defaults while no scheme is registered. Icons and pictures
 * go into slots that are found by file name and occurrence. Home-screen backgrounds are loaded by
 * the thread in run(), which shares its file list, images and flags with the other methods under
 * backgroundLock.
 */
#include "app/WindowScheme.h"

#include "platform/FolderListing.h"

#include "app/AppState.h"
#include "app/FileHelpers.h"
#include "app/ImageFileHelpers.h"
#include "app/OptionsData.h"
#include "app/Profiler.h"
#include "app/SkinXml.h"
#include "platform/Log.h"
#include "platform/Threading.h"

namespace
{
// Guards the instance pointer. The static readers hold it while they use the object, and the
// destructor takes it to clear the pointer, so the object cannot go away in the middle of a read.
juce::SpinLock instanceLock;
WindowScheme* instance = nullptr;


// The tolerance is relative for large values and absolute below 1: two values near 200 may differ
// by 2.0e-7, two values near 0.5 by 1.0e-9.
bool SameValue (double a, double b) { return std::abs (a - b) <= 1.0e-9 * juce::jmax (1.0, std::abs (a), std::abs (b)); }

const SchemePalette& DefaultPalette()
{
    static const SchemePalette dark (SchemePalette::darkMode);
    return dark;
}

// The pictures of LoadIcons that a rebuild rescales by the interface scale; the home-screen
// logo and the default song cover are rescaled with them.
const char* const scaledPictures[] = { "play_start_icon.png", "copy_cursor.png", "minimize_icon.png", "maximize_icon.png",
                                       "restore_icon.png", "close_application_icon.png", "close_window_icon.png",
                                       "titlebar_logo.png", "fade_in_cursor.png", "fade_out_cursor.png",
                                       "small_arrow_left_icon.png", "small_arrow_right_icon.png", "store_deal_ribbon.png",
                                       "store_new_ribbon.png", "store_free_ribbon.png" };

// These are kept at file size by LoadIcons. The names starting with "share" are not in
// scaledPictures, so their size does not follow the scale.
const char* const pictures[] = { "play_start_icon.png", "copy_cursor.png", "minimize_icon.png", "maximize_icon.png",
                                 "restore_icon.png", "close_application_icon.png", "close_window_icon.png",
                                 "titlebar_logo.png", "fade_in_cursor.png", "fade_out_cursor.png", "share fb.png",
                                 "share twit.png", "share tumblr.png", "share pinterest.png", "share gplus.png",
                                 "share email.png", "small_arrow_left_icon.png", "small_arrow_right_icon.png",
                                 "store_deal_ribbon.png", "store_new_ribbon.png", "store_free_ribbon.png" };

const char* const homeScreenLogoPicture = "HomeScreen_logo.png";
const char* const defaultCoverPicture = "song_button_cover.jpg";

juce::Image Rescaled (const juce::Image& image, double scale)
{
    if (! image.isValid() || SameValue (scale, 1.0))
        return image;
    // At least one pixel is kept in each direction, so a small scale cannot ask for an empty
    // image. A picture of 32 by 20 at scale 1.5 becomes 48 by 30.
    return image.rescaled (juce::jmax (1, juce::roundToInt (image.getWidth() * scale)), juce::jmax (1, juce::roundToInt (image.getHeight() * scale)),
                           juce::Graphics::highResamplingQuality);
}
} // namespace

WindowScheme::WindowScheme() : juce::Thread ("WindowScheme")
{
    // Metrics and shared copies are filled before the instance is registered below, so a static
    // reader never meets a scheme without values.
    RebuildMetrics (1.0, GetOptions().control_width_to_height_ratio.load());
    PublishSharedValues();

    // The log only ever grows: each run starts it afresh so that it tells about this run.
    const juce::String root = GetOptions().library_root.Get();
    if (root.isNotEmpty())
        juce::File (root).getChildFile ("ImageLog.txt").deleteFile();

    const juce::SpinLock::ScopedLockType sl (instanceLock);
    // The first scheme stays the registered one; a further scheme works but is not seen by the
    // static functions.
    if (instance == nullptr)
        instance = this;
}

WindowScheme::~WindowScheme()
{
    {
        // The pointer is cleared in its own scope, before the thread is stopped, so the spin lock
        // is not held during a wait of up to ten seconds.
        const juce::SpinLock::ScopedLockType sl (instanceLock);
        if (instance == this)
            instance = nullptr;
    }
    stopThread (10000);
}

// The lock covers only the reading of the pointer. The caller must make sure that the scheme lives
// as long as the pointer is used.
WindowScheme* WindowScheme::GetInstance() noexcept
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    return instance;
}

//==============================================================================
juce::Colour WindowScheme::GetCurrentClipColour (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, clipColourCount))
        return juce::Colours::transparentBlack;
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    if (instance != nullptr)
        return juce::Colour (instance->sharedClipColours[(size_t) index].load());
    // Without a scheme the colour comes from a fixed dark palette, so callers get a usable colour
    // before start-up and after shutdown.
    return DefaultPalette().GetClipColours()[(size_t) index];
}

// Returns the lowest index when several clip colours are equal, and -1 when none matches.
int WindowScheme::FindCurrentClipColourIndex (juce::Colour colour) noexcept
{
    for (int i = 0; i < clipColourCount; ++i)
        if (GetCurrentClipColour (i) == colour)
            return i;
    return -1;
}

juce::Colour WindowScheme::GetCurrentLiveControlColour() noexcept
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    if (instance != nullptr)
        return juce::Colour (instance->sharedLiveControlColour.load());
    return DefaultPalette().GetLiveControlColour();
}

SchemeMetrics WindowScheme::GetCurrentMetrics()
{
    {
        const juce::SpinLock::ScopedLockType sl (instanceLock);
        if (instance != nullptr)
        {
            // The order is instanceLock first, then sharedMetricsLock. Code that needs both must
            // keep it, or two threads could block each other.
            const juce::SpinLock::ScopedLockType ml (instance->sharedMetricsLock);
            return instance->sharedMetrics;
        }
    }
    // This build runs after the lock is released, so a spinning thread does not have to wait for
    // it.
    SchemeMetrics m;
    m.Build (1.0, GetOptions().control_width_to_height_ratio.load(), SchemeMetrics::Inputs::FromOptions());
    return m;
}

// Call this after each change of palette or metrics, otherwise the static readers keep the former
// values. Colours are stored one by one, while the metrics are copied as a whole under their lock,
// so a reader gets metrics of one build.
void WindowScheme::PublishSharedValues()
{
    for (int i = 0; i < clipColourCount; ++i)
        sharedClipColours[(size_t) i].store (palette.GetClipColours()[(size_t) i].getARGB());
    sharedLiveControlColour.store (palette.GetLiveControlColour().getARGB());

    const juce::SpinLock::ScopedLockType ml (sharedMetricsLock);
    sharedMetrics = metrics;
}

//==============================================================================
void WindowScheme::RebuildMetrics (double scale, double ratio)
{
    // Build may overwrite the whole structure, so the values that do not depend on the scale are
    // saved here and put back afterwards.
    const int logoWidth = metrics.homeLogoWidth, logoHeight = metrics.homeLogoHeight;
    metrics.Build (scale, ratio, SchemeMetrics::Inputs::FromOptions());
    // The logo size belongs to the last layout, not to the scale.
    metrics.homeLogoWidth = logoWidth;
    metrics.homeLogoHeight = logoHeight;
    // A grid size chosen through SetSongGridSize is at least 1 by 1, so a positive column count
    // shows that one was set and must survive the rebuild.
    if (songGridColumnsOverride > 0)
    {
        metrics.songGridColumns = songGridColumnsOverride;
        metrics.songGridRows = songGridRowsOverride;
    }
}

void WindowScheme::SetSongGridSize (int columns, int rows)
{
    // Both numbers are held within 1..100 and kept twice: in the overrides for later rebuilds and
    // in the metrics for use now.
    songGridColumnsOverride = juce::jlimit (1, 100, columns);
    songGridRowsOverride = juce::jlimit (1, 100, rows);
    metrics.songGridColumns = songGridColumnsOverride;
    metrics.songGridRows = songGridRowsOverride;
    PublishSharedValues();
}

void WindowScheme::SetSchemeSize (double scale, double ratio, int width, int height)
{
    // sizeSet makes the first call build everything even if scale and ratio equal the stored
    // values. Width and height are not compared, so a change of the window size alone does not
    // rebuild here.
    if (sizeSet && SameValue (scale, currentScale) && SameValue (ratio, currentRatio))
        return;
    sizeSet = true;
    currentScale = scale;
    currentRatio = ratio;
    ++buildCount;

    // The order matters. Image, icon and font sizes come from the metrics, and RescalePictures
    // needs the pictures at the file size that LoadImages and LoadIcons give them.
    RebuildMetrics (scale, ratio);
    PublishSharedValues();
    LoadImages (juce::jmax (metrics.minimumWindowWidth, width), juce::jmax (metrics.minimumWindowHeight, height));
    LoadIcons();
    RescalePictures();
    MakeGeneratedImages();
    MakeFonts();
    WriteSkinFile();
}

// Writes the palette together with metrics built at scale 1, so the file does not depend on the
// interface scale in use. Nothing is written without a library root and a user directory, and a
// failed write is only logged.
void WindowScheme::WriteSkinFile() const
{
    const auto user = GetUserDirectory();
    if (GetOptions().library_root.Get().isEmpty() || user.isEmpty())
        return;
    SchemeMetrics unscaled;
    // A default ratio stands in as long as no positive ratio has been set, which can be the case
    // when the colour mode is set before the size.
    unscaled.Build (1.0, currentRatio > 0.0 ? currentRatio : SchemeMetrics::optionsDefaultRatio, SchemeMetrics::Inputs::FromOptions());
    if (! SkinXml::Write (palette, unscaled, juce::File (user).getChildFile (SkinXml::fileName)))
        LogLine ("WindowScheme: could not write " + juce::String (SkinXml::fileName));
}

// Slots are kept even when their image failed to load, which is what makes this list possible. A
// name stored in several slots can appear several times.
juce::StringArray WindowScheme::GetEmptyImageSlots() const
{
    juce::StringArray empty;
    for (auto& slot : images)
        if (! slot.image.isValid())
            empty.add (slot.name);
    // The logo and the default cover live outside the slots and are checked separately.
    if (! homeScreenLogoPng.isValid())
        empty.add (homeScreenLogoPicture);
    if (! defaultSongCover.isValid())
        empty.add (defaultCoverPicture);
    return empty;
}

void WindowScheme::SetSchemeScale (double scale)
{
    if (sizeSet && SameValue (scale, currentScale))
        return;
    // Before the first SetSchemeSize there is no current ratio to keep, so the one from the
    // options is used. sizeSet is left alone here, so that first call still does its full build.
    const double ratio = sizeSet ? currentRatio : GetOptions().control_width_to_height_ratio.load();
    currentScale = scale;
    // The derived values follow too: sizes built from the old scale would not fit the new one.
    RebuildMetrics (scale, ratio);
    PublishSharedValues();
}

void WindowScheme::SetColourMode (int mode)
{
    TB_ASSERT_MESSAGE_THREAD;
    palette.SetColourMode (mode);
    PublishSharedValues();
    // The darkening is drawn into the pixels of the icons, so a new palette needs them rendered
    // again from their files.
    LoadIcons();
    // The pictures that LoadIcons loads anew keep the size of the interface.
    RescalePictures();
    ApplyLookAndFeelColours();
    WriteSkinFile();
}

void WindowScheme::ApplyLookAndFeelColours()
{
    if (lookAndFeelListener)
        lookAndFeelListener (palette);
}

const juce::Font& WindowScheme::GetFont (int number) const noexcept
{
    // Numbers start at 1 and the array at 0. Numbers outside 1..5 are clamped: 0 gives the first
    // font and 9 the fifth.
    return fonts[(size_t) juce::jlimit (1, 5, number) - 1];
}

void WindowScheme::MakeFonts()
{
    for (size_t i = 0; i < fonts.size(); ++i)
        fonts[i] = juce::Font (metrics.fontHeights[i], juce::Font::plain);
}

//==============================================================================
juce::File WindowScheme::GetSkinFile (const juce::String& name) const
{
    return juce::File (GetSkinsDirectory()).getChildFile (name);
}

// Loads a picture of the skin folder and appends a line to ImageLog.txt when it is absent or
// cannot be decoded. The log is skipped without a library root; the result is the same either way.
bool WindowScheme::LoadImageLogged (const juce::String& name, juce::Image& image)
{
    // Cleared first, so a failed load leaves an empty image instead of the former picture.
    image = {};
    const auto file = GetSkinFile (name);
    juce::String line;
    if (file.existsAsFile())
    {
        image = LoadImageFile (file);
        if (! image.isValid())
            line = "Invalid: " + file.getFullPathName() + "\r\n";
    }
    else
    {
        line = "Doesn't exist: " + file.getFullPathName() + "\r\n";
    }

    if (line.isNotEmpty())
    {
        const juce::String root = GetOptions().library_root.Get();
        if (root.isNotEmpty())
            juce::File (root).getChildFile ("ImageLog.txt").appendText (line, false, false, nullptr);
    }
    return image.isValid();
}

// Fits a drawing to the height and lets the width follow its proportions; only when that is too
// wide is the height reduced. A drawing of 200 by 100 with maxWidth 30 and height 20 would be 40
// wide, so the height becomes 15 and the width 30.
juce::Rectangle<int> WindowScheme::FitIconSize (juce::Rectangle<float> drawing, int maxWidth, int height)
{
    if (drawing.getWidth() <= 0.0f || drawing.getHeight() <= 0.0f || height <= 0)
        return {};
    int width = juce::roundToInt (height * drawing.getWidth() / drawing.getHeight());
    if (width > maxWidth && width > 0)
    {
        height = juce::roundToInt ((double) maxWidth / width * height);
        width = juce::roundToInt (height * drawing.getWidth() / drawing.getHeight());
    }
    // A very thin drawing can round to zero pixels: 1 by 100 at height 20 gives a width of 0.2.
    // The empty result makes LoadIcon give up.
    if (width <= 0 || height <= 0)
        return {};
    return { width, height };
}

// Changes the pixels in place, and juce::Image handles share their pixels, so the image passed in
// must not be in use elsewhere with its original colours.
void WindowScheme::DarkenIcon (juce::Image& image, float factor)
{
    if (! image.isValid() || factor == 0.0f)
        return;
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
        {
            const auto c = bitmap.getPixelColour (x, y);
            // Fully transparent pixels are skipped, and so are those of full brightness, which
            // keeps white parts white. Brightness is the largest of the three channels, so a pure
            // red stays as it is too.
            if (c.getAlpha() != 0 && c.getBrightness() != 1.0f)
                bitmap.setPixelColour (x, y, c.darker (factor));
        }
}

juce::Image WindowScheme::RenderIcon (const VectorIcon& icon, int width, int height) const
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setOpacity (1.0f);
    // One pixel is left free on each side, so an icon of 24 by 24 is drawn into 22 by 22 and its
    // smoothed edges are not cut off.
    icon.DrawWithin (g, juce::Rectangle<float> (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f));
    return image;
}

// Each failure, from an unset loader to a drawing without size, returns an empty image. LoadIcons
// stores that as well, so the slot stays in its place.
juce::Image WindowScheme::LoadIcon (const juce::String& name, int maxWidth, int height, bool darken)
{
    const auto file = GetSkinFile (name);
    if (! vectorIconLoader || ! file.existsAsFile())
        return {};
    const auto icon = vectorIconLoader (file);
    if (icon == nullptr)
        return {};
    const auto size = FitIconSize (icon->GetBounds(), maxWidth, height);
    if (size.isEmpty())
        return {};
    auto image = RenderIcon (*icon, size.getWidth(), size.getHeight());
    if (darken)
        DarkenIcon (image, palette.GetIconDarkening());
    return image;
}

void WindowScheme::StoreImage (const juce::String& name, juce::Image image, bool withGrey)
{
    ImageSlot slot { name, image, {} };
    if (withGrey && image.isValid())
    {
        // Assigning an image shares its pixels. Without the copy, removing the colour would turn
        // the normal picture grey as well.
        slot.disabled = image.createCopy();
        slot.disabled.desaturate();
    }
    // Empty images are stored too, because leaving one out would shift the occurrence numbers of
    // later slots with the same name.
    images.push_back (std::move (slot));
}

// Equal names are told apart by the order in which LoadIcons stored them: "paste_icon.svg" with
// occurrence 0 is the one of height F, with 1 the one of height T2. An unknown name or too high a
// number gives an empty image.
juce::Image WindowScheme::GetImage (const juce::String& fileName, int occurrence) const
{
    if (fileName == homeScreenLogoPicture && occurrence == 0)
        return homeScreenLogoPng;
    for (auto& slot : images)
        if (slot.name == fileName && occurrence-- == 0)
            return slot.image;
    return {};
}

// Counts occurrences like GetImage, but the result is empty for a slot that was stored without a
// grey copy.
juce::Image WindowScheme::GetDisabledImage (const juce::String& fileName, int occurrence) const
{
    for (auto& slot : images)
        if (slot.name == fileName && occurrence-- == 0)
            return slot.disabled;
    return {};
}

//==============================================================================
bool WindowScheme::UpdateLayoutSize (int width, int height)
{
    // The logo gets what the margins leave, and never less than zero. With a width of 1920, a
    // baseUnit of 40 and a marginSize of 10, it is 1920 - 80 - 40 = 1800 wide.
    const int logoWidth = juce::jmax (0, width - 2 * metrics.baseUnit - 4 * metrics.marginSize);
    const int logoHeight = juce::jmax (0, height / 2 - 3 * metrics.marginSize - 2 * juce::roundToInt (metrics.fontHeights[4]));
    const bool changed = logoWidth != metrics.homeLogoWidth || logoHeight != metrics.homeLogoHeight;
    metrics.homeLogoWidth = logoWidth;
    metrics.homeLogoHeight = logoHeight;
    // Publishing and the returned flag depend on a real change, so repeated calls with the same
    // size cost little. The logo itself is not drawn again here.
    if (changed)
        PublishSharedValues();
    return changed;
}

void WindowScheme::LoadImages (int width, int height)
{
    juce::Array<juce::File> files;
    for (const auto& entry : FolderListing (juce::File (GetSkinsDirectory()), false, "home_screen_background*.png",
                                                            juce::File::findFiles))
        files.add (entry.file);
    // The directory's own order differs between file systems; the name order is the same everywhere.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

    // Only the first background is decoded here, so that one can be shown at once. The others get
    // empty places, which the thread fills later.
    juce::Image first;
    if (! files.isEmpty())
    {
        first = LoadImageFile (files.getFirst());
        if (first.isValid())
            first = first.rescaled (width, height, juce::Graphics::highResamplingQuality);
    }

    {
        const juce::ScopedLock sl (backgroundLock);
        backgroundFiles = files;
        backgroundImages.clear();
        for (int i = 0; i < files.size(); ++i)
            backgroundImages.add (i == 0 ? first : juce::Image());
        // Tells a running pass that its copy of the file list is out of date. It must change under
        // the same lock as the list, or run() could put an old picture into the new list.
        ++backgroundGeneration;
    }

    LoadImageLogged (homeScreenLogoPicture, homeScreenLogoPng);
    homeScreenLogo = {};
    homeScreenLogoDrawing.reset();
    const auto logoFile = GetSkinFile ("home_screen_logo.svg");
    if (vectorIconLoader && logoFile.existsAsFile())
        homeScreenLogoDrawing = vectorIconLoader (logoFile);

    const auto display = GetDisplayFigures().totalArea;
    // The logo size has to be worked out before the drawing is rendered below, since
    // RebuildMetrics carries over the size of the former layout.
    UpdateLayoutSize (display.getWidth(), display.getHeight());
    LogLine (juce::String::formatted ("WindowScheme::LoadImages: home_screen2_logo=%d x %d", metrics.homeLogoWidth, metrics.homeLogoHeight));

    if (homeScreenLogoDrawing != nullptr && metrics.homeLogoWidth > 0 && metrics.homeLogoHeight > 0)
        homeScreenLogo = RenderIcon (*homeScreenLogoDrawing, metrics.homeLogoWidth, metrics.homeLogoHeight);
}

// Fills the slots anew. The order and the repetitions in the lists are part of the contract with
// GetImage: moving or removing an entry whose name occurs twice changes which size a given
// occurrence returns. Pictures end up at file size, so the callers run RescalePictures afterwards.
void WindowScheme::LoadIcons()
{
    images.clear();
    trackIconNames.clear();

    const auto& m = metrics;
    const double s = m.iconScale;
    // W, T, T2 and S follow the icon scale, while F is the height of the second font, cut to whole
    // pixels and not scaled by iconScale. In the groups below the first number is the largest
    // width and the second the height.
    const int W = juce::roundToInt (m.baseUnit * s), T = juce::roundToInt (m.controlHeight * s), T2 = juce::roundToInt (2 * m.controlHeight * s);
    const int S = juce::roundToInt (m.tabHeight * s), F = (int) m.fontHeights[1];

    // The flags are bits and can be joined: darken | grey is 3, which darkens the icon and then
    // makes the grey copy from the darkened one.
    enum Flags { darken = 1, grey = 2 };
    auto icon = [this] (const juce::String& name, int maxWidth, int height, int flags)
    {
        StoreImage (name, LoadIcon (name, maxWidth, height, (flags & darken) != 0), (flags & grey) != 0);
    };
    auto group = [&icon] (std::initializer_list<std::pair<const char*, int>> names, int maxWidth, int height)
    {
        for (auto& [name, flags] : names)
            icon (name, maxWidth, height, flags);
    };

    group ({ { "play_clip_icon.svg", darken }, { "record_clip_active_icon.svg", darken }, { "record_clip_icon.svg", darken },
             { "stop_icon.svg", darken }, { "stop_icon.svg", darken }, { "play_icon.svg", darken }, { "record_icon.svg", darken },
             { "record_clips_to_timeline.svg", darken }, { "pause_icon.svg", darken }, { "return_to_zero_icon.svg", darken },
             { "arm_active_icon.svg", grey }, { "monitor_icon.svg", darken }, { "scale_lock_icon.svg", grey },
             { "menu_icon.svg", 0 }, { "menu_icon.svg", darken }, { "plugin_menu_icon.svg", darken },
             { "midi_editor_menu_icon.svg", darken }, { "left_arrow_icon.svg", darken }, { "right_arrow_icon.svg", darken },
             { "paint_icon.svg", darken }, { "options_icon.svg", darken } },
           W, T);
    group ({ { "up_arrow_icon.svg", darken }, { "down_arrow_icon.svg", darken } }, T, W);
    group ({ { "tool_selection.svg", darken }, { "tool_multi_select.svg", darken }, { "tool_paint.svg", darken },
             { "tool_scroll.svg", darken }, { "tool_paste.svg", darken }, { "tool_split.svg", darken },
             { "tool_delete.svg", darken }, { "tool_cut.svg", darken }, { "tool_copy.svg", darken },
             { "tool_duplicate.svg", darken }, { "tool_breakup_loops.svg", darken } },
           W, T);
    group ({ { "midi_track.svg", grey }, { "audio_track.svg", grey }, { "drum_track.svg", grey } }, W, T2);
    group ({ { "resize_left_icon.svg", darken }, { "resize_left_icon.svg", darken }, { "resize_right_icon.svg", darken },
             { "resize_right_icon.svg", darken }, { "undo_icon.svg", darken }, { "redo_icon.svg", darken },
             { "midi_keys_icon.svg", darken }, { "drum_pads_icon.svg", darken }, { "envelope_icon.svg", darken },
             { "loop_icon.svg", darken | grey }, { "metronome_icon.svg", darken | grey }, { "metronome_record_icon.svg", darken },
             { "quantize_icon.svg", darken | grey }, { "swing_icon.svg", darken | grey }, { "view_icon.svg", darken },
             { "fullscreen_icon.svg", darken }, { "exit_icon.svg", darken }, { "language_icon.svg", darken },
             { "selection_icon.svg", darken }, { "multi_select_icon.svg", darken }, { "copy_icon.svg", darken },
             { "cut_icon.svg", darken }, { "paste_icon.svg", darken }, { "delete_icon.svg", darken }, { "split_icon.svg", darken },
             { "breakup_loops_icon.svg", darken }, { "duplicate_icon.svg", darken }, { "scroll_icon.svg", darken },
             { "rename_icon.svg", darken }, { "color_icon.svg", darken }, { "replace_icon.svg", darken },
             { "move_up_icon.svg", darken }, { "move_down_icon.svg", darken }, { "freeze_icon.svg", darken },
             { "back_arrow_icon.svg", darken }, { "home_icon.svg", darken }, { "file_icon.svg", darken },
             { "share_icon.svg", darken }, { "store_cart_icon.svg", darken }, { "help_icon.svg", darken },
             { "midi_learn_icon.svg", darken }, { "drum_automation_icon.svg", darken }, { "resize_vertical_icon.svg", darken },
             { "send_track_icon.svg", grey }, { "master_track_icon.svg", grey }, { "mixer_icon.svg", darken },
             { "follow_icon.svg", darken }, { "add_part_icon.svg", darken } },
           W, F);
    group ({ { "paste_icon.svg", darken }, { "freeze_icon.svg", darken } }, W, T2);
    group ({ { "mute_icon.svg", darken }, { "solo_icon.svg", darken }, { "minus_icon.svg", darken }, { "plus_icon.svg", darken } }, F, F);
    group ({ { "store_home_icon.svg", darken }, { "store_loops_icon.svg", darken }, { "store_sounds_icon.svg", darken },
             { "store_bundles_icon.svg", darken }, { "store_features_icon.svg", darken }, { "store_rewards_icon.svg", grey },
             { "store_cart_icon.svg", darken }, { "store_my_stuff_icon.svg", darken } },
           W, S);

    juce::Array<juce::File> trackIcons;
    for (const auto& entry : FolderListing (juce::File (GetSkinsDirectory()), false, "*_track.svg", juce::File::findFiles))
        trackIcons.add (entry.file);
    // Sorted by name, so slots and trackIconNames have the same order on each file system. A name
    // already stored above, such as "midi_track.svg", gets a further occurrence here if the folder
    // holds that file.
    std::sort (trackIcons.begin(), trackIcons.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    for (auto& file : trackIcons)
    {
        icon (file.getFileName(), W, S, grey);
        trackIconNames.add (file.getFileName());
    }

    icon ("title.svg", m.titleLogoWidth, m.tabHeight, 0);
    icon ("TB_Radio_icon.svg", m.baseUnit, m.baseUnit, darken);
    group ({ { "riff_mason.svg", darken }, { "fresh_start.svg", darken }, { "get_more.svg", darken | grey } },
           m.homeOptionTileWidth, m.homeOptionTileHeight);
    group ({ { "up_arrow_icon.svg", darken }, { "down_arrow_icon.svg", darken } }, m.spacingSize, W);
    group ({ { "arrow_up_icon.svg", darken }, { "arrow_down_icon.svg", darken } }, m.extraWideControlWidth, m.controlHeight);
    icon ("big_logo.svg", m.bigLogoSize, m.bigLogoSize, darken);
    // The toolkit's arrows: drop-down lists, sub-menus, the go-up button and combo boxes.
    group ({ { "drop_down_arrow.svg", darken }, { "sub_menu_arrow.svg", darken }, { "go_up_icon.svg", darken },
             { "combo_arrow.svg", darken } },
           m.glyphSize, m.glyphSize);

    for (auto* name : pictures)
    {
        juce::Image image;
        LoadImageLogged (name, image);
        StoreImage (name, image);
    }

    LoadSongCovers();
}

void WindowScheme::RescalePictures()
{
    const double scale = metrics.scale;
    // Slots are matched by name, so only the pictures in scaledPictures change. Rendered icons
    // already have their final size from the metrics.
    for (auto& slot : images)
        for (auto* name : scaledPictures)
            if (slot.name == name)
                slot.image = Rescaled (slot.image, scale);
    homeScreenLogoPng = Rescaled (homeScreenLogoPng, scale);
    defaultSongCover = Rescaled (defaultSongCover, scale);
}

// Loads the logo, the ribbons and the song covers again without a full build. The slots are
// overwritten in place, which keeps the occurrence numbers, and each picture is read from its file
// before it is scaled, so repeated calls do not add up the scale.
void WindowScheme::ReloadStoreImages()
{
    TB_ASSERT_MESSAGE_THREAD;
    const double scale = metrics.scale;
    LoadImageLogged (homeScreenLogoPicture, homeScreenLogoPng);
    homeScreenLogoPng = Rescaled (homeScreenLogoPng, scale);
    for (auto* name : { "store_deal_ribbon.png", "store_new_ribbon.png", "store_free_ribbon.png" })
        for (auto& slot : images)
            if (slot.name == name)
            {
                LoadImageLogged (name, slot.image);
                slot.image = Rescaled (slot.image, scale);
            }
    LoadSongCovers();
    defaultSongCover = Rescaled (defaultSongCover, scale);
}

//==============================================================================
void WindowScheme::MakeGeneratedImages()
{
    const auto& m = metrics;
    const auto arcColour = palette.GetColour (40), trackColour = palette.GetColour (24), circleColour = palette.GetColour (29);

    circles.clear();
    // The radius is at least 1. With a borderUnit of 2, r is 4 and the image is 2 * 4 + 4 = 12
    // pixels wide.
    const int r = juce::jmax (1, 2 * m.borderUnit);
    const int diameter = 2 * r + 4;
    for (int kind = 0; kind < 3; ++kind)
    {
        juce::Image image (juce::Image::ARGB, diameter, diameter, true);
        juce::Graphics g (image);
        g.setColour (circleColour);
        // Kind 0 is a ring with a line of 4, kind 1 a ring with a line of 2, and kind 2 a filled
        // disc. The order in circles is this order.
        const float line = kind == 0 ? 4.0f : 2.0f;
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) diameter, (float) diameter);
        if (kind == 2)
            g.fillEllipse (area);
        else
            g.drawEllipse (area.reduced (line / 2.0f), line);
        circles.add (image);
    }

    knobArcFrames.clear();
    knobTrackFrames.clear();
    const int size = juce::jmax (4, m.knobSize);
    // The line is a tenth of the knob but at least 2. For a size of 40 it is 4; the ellipse is
    // then 32 wide, and its stroke ends 2 pixels before the edge.
    const float thickness = juce::jmax (2.0f, size / 10.0f);
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size).reduced (thickness);
    for (int i = 0; i < 64; ++i)
    {
        // Each frame adds a 64th of a turn, clockwise from the top. Frame 16 is a quarter turn,
        // and the last, frame 63, ends at about 354 degrees, so the circle never closes.
        const float angle = juce::MathConstants<float>::twoPi * (float) i / 64.0f;
        juce::Path arc;
        arc.addCentredArc (bounds.getCentreX(), bounds.getCentreY(), bounds.getWidth() / 2.0f, bounds.getHeight() / 2.0f, 0.0f, 0.0f, angle, true);
        const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        juce::Image arcFrame (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (arcFrame);
            g.setColour (arcColour);
            // Frame 0 has no arc to stroke: here it stays transparent, and in the second set it
            // shows the bare ring.
            if (i > 0)
                g.strokePath (arc, stroke);
        }
        knobArcFrames.add (arcFrame);

        juce::Image trackFrame (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (trackFrame);
            g.setColour (trackColour);
            g.drawEllipse (bounds, thickness);
            g.setColour (arcColour);
            if (i > 0)
                g.strokePath (arc, stroke);
        }
        knobTrackFrames.add (trackFrame);
    }
}

//==============================================================================
void WindowScheme::LoadSongCovers()
{
    TB_ASSERT_MESSAGE_THREAD;
    const Profiler profiler ("WindowScheme::LoadSongCovers()");
    LoadImageLogged (defaultCoverPicture, defaultSongCover);

    songCovers.clear();
    const auto& options = GetOptions();
    for (auto folder : { LibraryFolder::Riffmason, LibraryFolder::Songs })
    {
        const juce::String path = options.GetLibraryFolderPath (folder);
        // A folder that is not set or does not exist is passed over, and the other one is still
        // read.
        if (path.isEmpty() || ! juce::File (path).isDirectory())
            continue;
        for (const auto& entry : FolderListing (juce::File (path), true, juce::String ("*") + ".song", juce::File::findFiles))
        {
            const auto song = entry.file;
            const auto coverFile = song.getParentDirectory().getChildFile ("cover.png");
            // A cover that does not decode would show as nothing; the default cover is better.
            auto cover = coverFile.existsAsFile() ? LoadImageFile (coverFile) : juce::Image();
            if (cover.isValid())
                songCovers.push_back ({ song, cover, folder == LibraryFolder::Songs });
        }
    }
}

// fromSongsFolder is written only when an entry is found, so the caller must give it a value
// before the call.
juce::Image WindowScheme::GetSongCover (const juce::String& songFile, bool& fromSongsFolder) const
{
    const juce::File file (songFile);
    for (auto& entry : songCovers)
        if (entry.songFile == file)
        {
            fromSongsFolder = entry.fromSongsFolder;
            return entry.cover;
        }
    return defaultSongCover;
}

//==============================================================================
void WindowScheme::ReloadSchemeImages (int width, int height)
{
    {
        const juce::ScopedLock sl (backgroundLock);
        // A repeated request for the same size ends here. ReloadBackgroundImages is the way to
        // load the pictures again without a new size.
        if (width == backgroundTargetWidth && height == backgroundTargetHeight)
            return;
        backgroundTargetWidth = width;
        backgroundTargetHeight = height;
    }
    StartOrRequestPass();
}

// Fills the places emptied by ReleaseBackgroundImages, at the last size requested. Until
// ReloadSchemeImages has set a size there is nothing to scale to, and the call does nothing.
void WindowScheme::ReloadBackgroundImages()
{
    {
        const juce::ScopedLock sl (backgroundLock);
        if (backgroundTargetWidth <= 0 || backgroundTargetHeight <= 0)
            return;
    }
    StartOrRequestPass();
}

void WindowScheme::StartOrRequestPass()
{
    {
        const juce::ScopedLock sl (backgroundLock);
        // While a pass is running, any number of requests are folded into one flag, and run()
        // answers them with a single further pass.
        if (passRunning)
        {
            reloadRequested = true;
            return;
        }
        passRunning = true;
    }
    // A thread that has just ended its last pass may still be leaving run().
    waitForThreadToExit (-1);
    startThread();
}

void WindowScheme::ReleaseBackgroundImages()
{
    const juce::ScopedLock sl (backgroundLock);
    // The first background stays loaded, and the others are emptied rather than removed, so
    // indices and the count remain valid.
    for (int i = 1; i < backgroundImages.size(); ++i)
        backgroundImages.set (i, {});
}

int WindowScheme::GetBackgroundImageCount() const
{
    const juce::ScopedLock sl (backgroundLock);
    return backgroundImages.size();
}

juce::Image WindowScheme::GetBackgroundImage (int index) const
{
    const juce::ScopedLock sl (backgroundLock);
    // An empty image means either an index out of range or a background that is not loaded yet;
    // callers have to expect both.
    return juce::isPositiveAndBelow (index, backgroundImages.size()) ? backgroundImages.getReference (index) : juce::Image();
}

// Loads the backgrounds in passes. Each pass works on a copy of the list, size and generation
// taken under the lock, decodes without holding it and takes it again for each finished picture,
// so readers wait only briefly.
void WindowScheme::run()
{
    for (;;)
    {
        juce::Array<juce::File> files;
        int width, height, generation;
        {
            const juce::ScopedLock sl (backgroundLock);
            // Cleared in the same locked section that copies the inputs, so a request that comes
            // later than this copy is not lost.
            reloadRequested = false;
            files = backgroundFiles;
            width = backgroundTargetWidth;
            height = backgroundTargetHeight;
            generation = backgroundGeneration;
        }

        {
            const Profiler profiler ("load background images");
            for (int i = 0; i < files.size(); ++i)
            {
                // Checked before each file, so stopping the thread waits for one picture at most.
                if (threadShouldExit())
                    break;
                auto image = LoadImageFile (files.getReference (i));
                if (image.isValid() && width > 0 && height > 0)
                    image = image.rescaled (width, height, juce::Graphics::highResamplingQuality);

                const juce::ScopedLock sl (backgroundLock);
                // Compared under the same lock that covers the store below, so the list cannot be
                // replaced between the test and the store.
                if (generation != backgroundGeneration)
                {
                    // The list was rebuilt meanwhile: these files are no longer its files.
                    reloadRequested = true;
                    break;
                }
                while (backgroundImages.size() <= i)
                    backgroundImages.add ({});
                backgroundImages.set (i, image);
            }
        }

        const juce::ScopedLock sl (backgroundLock);
        // The flag is tested and passRunning cleared under one lock. A request therefore either
        // comes before the test and causes another pass, or comes after it and starts the thread
        // again.
        if (! reloadRequested || threadShouldExit())
        {
            passRunning = false;
            return;
        }
    }
}
