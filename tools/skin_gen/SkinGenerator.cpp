// The project's own skin: every picture, icon and splash frame that the window scheme and the
// toolkit load from the library's "Skins" folder, drawn here from plain shapes. Nothing comes
// from another product; the share icons are neutral glyphs.
//
//     skin_gen OUTPUT_FOLDER
//
// writes the files into OUTPUT_FOLDER (created when missing), the splash frames into its
// "Splash" folder, the mini-game's pictures, sounds and drum kit into its "About" folder, and a
// stamp file "skin_gen.stamp" last.

#include "app/SplashRegions.h"
#include "tools/skin_gen/SkinGameAssets.h"
#include "tools/skin_gen/SkinGlyphs.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace
{
const juce::Colour background (15, 24, 34), panel (34, 40, 49), accent (85, 152, 177), bolt (254, 230, 75),
    green (141, 198, 63), orange (222, 117, 38), light (230, 230, 230);

bool WriteImage (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    const bool jpeg = file.hasFileExtension ("jpg");
    bool ok = jpeg ? juce::JPEGImageFormat().writeImageToStream (image, out)
                   : juce::PNGImageFormat().writeImageToStream (image, out);
    out.flush();
    return ok && ! out.getStatus().failed();
}

juce::Image NewImage (int w, int h, bool opaque = false)
{
    return juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, w, h, true);
}

// A picture: a rounded panel with the glyph of its name drawn over it.
juce::Image Picture (const juce::String& name, int w, int h, juce::Colour fill, bool framed)
{
    auto image = NewImage (w, h);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    if (framed)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (area.reduced (1.0f), juce::jmin (w, h) * 0.18f);
    }
    g.setColour (light);
    g.fillPath (SkinGlyphs::MakeGlyph (name), SkinGlyphs::MakeGlyph (name).getTransformToScaleToFit (area.reduced (juce::jmin (w, h) * 0.22f), true));
    return image;
}

juce::Image Ribbon (juce::Colour colour)
{
    auto image = NewImage (64, 64);
    juce::Graphics g (image);
    juce::Path band;
    band.startNewSubPath (20.0f, 0.0f);
    band.lineTo (40.0f, 0.0f);
    band.lineTo (64.0f, 24.0f);
    band.lineTo (64.0f, 44.0f);
    band.closeSubPath();
    g.setColour (colour);
    g.fillPath (band);
    return image;
}

juce::Image Gradient (int w, int h, juce::Colour top, juce::Colour bottom)
{
    auto image = NewImage (w, h, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, (float) w * 0.3f, (float) h, false));
    g.fillAll();
    return image;
}

juce::Image Logo (int w, int h, bool opaque)
{
    auto image = NewImage (w, h, opaque);
    juce::Graphics g (image);
    if (opaque)
        g.fillAll (background);
    const auto mark = SkinGlyphs::MakeLogoMark();
    g.setColour (bolt);
    g.fillPath (mark, mark.getTransformToScaleToFit (juce::Rectangle<float> (0.0f, 0.0f, (float) h, (float) h).reduced (h * 0.1f), true));
    g.setColour (accent);
    for (int i = 0; i < 5; ++i)
        g.fillRoundedRectangle ((float) h + (float) i * (w - h) / 5.0f, h * 0.35f, (w - h) / 5.0f - h * 0.08f, h * 0.3f, h * 0.06f);
    return image;
}

bool WriteSplashFrames (const juce::File& folder)
{
    folder.createDirectory();
    constexpr int frameCount = 30, width = 360, height = 320;

    // The base: the background, a fixed mark left of the animation and a frame line along the
    // bottom. These pixels are the same in every frame.
    juce::Image frame = NewImage (width, height, true);
    {
        juce::Graphics g (frame);
        g.fillAll (background);
        g.setColour (bolt);
        g.fillRect (20, 20, 48, 48);
        g.setColour (accent);
        g.fillRect (20, 88, 48, 48);
        g.setColour (green);
        g.fillRect (76, 20, 48, 48);
        g.setColour (panel);
        g.fillRect (0, height - 12, width, 12);
    }

    for (int index = 0; index < frameCount; ++index)
    {
        if (index > 0)
        {
            // Each frame adds to the one before it only inside its own region, and the first
            // frame is the base, so the step back to the first frame lies inside its region.
            const auto region = GetSplashChangedRegion (index);
            juce::Graphics g (frame);
            g.reduceClipRegion (region);
            const float t = (float) index / (float) (frameCount - 1);
            g.setColour (bolt.interpolatedWith (orange, t));
            const int bars = 4;
            const int step = index % bars;
            const auto r = region.toFloat();
            g.fillRect (r.withTrimmedTop (r.getHeight() * (float) step / bars).withHeight (r.getHeight() / bars).reduced (2.0f, 3.0f));
        }
        const auto file = folder.getChildFile ("Splash_" + juce::String (index + 1).paddedLeft ('0', 2) + ".png");
        if (! WriteImage (frame, file))
            return false;
    }
    return true;
}

bool WriteSvgs (const juce::File& folder)
{
    for (const auto& icon : SkinGlyphs::GetIcons())
        if (! folder.getChildFile (icon.name).replaceWithText (SkinGlyphs::MakeSvg (icon)))
            return false;
    return true;
}

bool WritePictures (const juce::File& folder)
{
    struct Entry { const char* name; int w, h; juce::Colour fill; };
    const Entry framed[] = {
        { "play_start_icon.png", 32, 32, panel }, { "copy_cursor.png", 32, 32, juce::Colours::transparentBlack },
        { "minimize_icon.png", 24, 24, panel }, { "maximize_icon.png", 24, 24, panel }, { "restore_icon.png", 24, 24, panel },
        { "close_application_icon.png", 24, 24, panel }, { "close_window_icon.png", 24, 24, panel },
        { "titlebar_logo.png", 32, 32, background }, { "fade_in_cursor.png", 32, 32, juce::Colours::transparentBlack },
        { "fade_out_cursor.png", 32, 32, juce::Colours::transparentBlack }, { "share fb.png", 48, 48, accent },
        { "share twit.png", 48, 48, accent }, { "share tumblr.png", 48, 48, accent }, { "share pinterest.png", 48, 48, accent },
        { "share gplus.png", 48, 48, accent }, { "share email.png", 48, 48, accent },
        { "small_arrow_left_icon.png", 16, 16, juce::Colours::transparentBlack },
        { "small_arrow_right_icon.png", 16, 16, juce::Colours::transparentBlack },
    };
    for (auto& e : framed)
        if (! WriteImage (Picture (e.name, e.w, e.h, e.fill, ! e.fill.isTransparent()), folder.getChildFile (e.name)))
            return false;

    return WriteImage (Ribbon (orange), folder.getChildFile ("store_deal_ribbon.png"))
        && WriteImage (Ribbon (green), folder.getChildFile ("store_new_ribbon.png"))
        && WriteImage (Ribbon (accent), folder.getChildFile ("store_free_ribbon.png"))
        && WriteImage (Logo (400, 100, false), folder.getChildFile ("HomeScreen_logo.png"))
        && WriteImage (Logo (250, 180, true), folder.getChildFile ("song_button_cover.jpg"))
        && WriteImage (Gradient (1280, 720, juce::Colour (18, 51, 72), background), folder.getChildFile ("home_screen_background1.png"))
        && WriteImage (Gradient (1280, 720, juce::Colour (60, 33, 71), background), folder.getChildFile ("home_screen_background2.png"));
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: skin_gen OUTPUT_FOLDER\n");
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "skin_gen: cannot create %s\n", argv[1]);
        return 1;
    }

    if (! (WriteSvgs (folder) && WritePictures (folder) && WriteSplashFrames (folder.getChildFile ("Splash"))
           && SkinGameAssets::WriteGameAssets (folder.getChildFile ("About"))))
    {
        std::fprintf (stderr, "skin_gen: cannot write into %s\n", argv[1]);
        return 1;
    }
    folder.getChildFile ("skin_gen.stamp").replaceWithText ("1\n");
    return 0;
}
