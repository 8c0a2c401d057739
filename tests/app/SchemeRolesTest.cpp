// The role layer of the scheme: the sizes the Parts fix at scales 1 and 1.5 (worked out by hand),
// the editors' names pinned onto the scheme's own values, the default role colours, and
// skin.xml read back by the companions' names.

#include "AppTestFixture.h"
#include "app/SkinXml.h"
#include "app/WindowScheme.h"

namespace
{
// Hands back freshly built metrics by value. The default options ratio and the empty third
// argument are the same on each call, so a difference between two results comes from the scale
// alone.
SchemeMetrics Build (double scale)
{
    SchemeMetrics m;
    m.Build (scale, SchemeMetrics::optionsDefaultRatio, {});
    return m;
}
} // namespace

TEST (SchemeRoles, TheFixedRulesAtScalesOneAndOneAndAHalf)
{
    // The rows of derived sizes are rounded twice: first the scaled width, then 0.62 of that
    // integer. At scale 1 that is round (0.62 x 65 = 40.3) = 40, and the separator is the integer
    // division 40 / 3 = 13. At 1.5 juce::roundToInt sends an exact half to the even neighbour, so
    // 4.5 gives 4 and 97.5 gives 98; the row then reads 4, 16, 40, 8, 61, 20, 98.
    struct Case
    {
        double scale;
        int unit, panelMargin, contentInset, itemInset, menuRow, separatorRow, minimumMenuWidth;
    };
    // At 1.5 the scaled units are the scheme's nearest integers of 4.5 and 97.5.
    const Case cases[] = {
        { 1.0, 3, 12, 30, 6, 40, 13, 65 },
        { 1.5, juce::roundToInt (4.5), 4 * juce::roundToInt (4.5), 10 * juce::roundToInt (4.5), 2 * juce::roundToInt (4.5),
          juce::roundToInt (0.62 * juce::roundToInt (97.5)), juce::roundToInt (0.62 * juce::roundToInt (97.5)) / 3,
          juce::roundToInt (97.5) },
    };
    for (auto& c : cases)
    {
        const auto m = Build (c.scale);
        const auto at = "scale " + juce::String (c.scale);
        EXPECT_EQ (m.skinUnit, c.unit) << at;
        EXPECT_EQ (m.panelMargin, c.panelMargin) << at;
        EXPECT_EQ (m.contentInset, c.contentInset) << at;
        EXPECT_EQ (m.itemInset, c.itemInset) << at;
        EXPECT_EQ (m.menuRowHeight, c.menuRow) << at;
        EXPECT_EQ (m.separatorRowHeight, c.separatorRow) << at;
        EXPECT_EQ (m.minimumMenuWidth, c.minimumMenuWidth) << at;
        EXPECT_FLOAT_EQ (SchemeMetrics::disabledAlpha, 0.35f);
    }
}

TEST (SchemeRoles, TheEditorsNamesMapOntoTheSchemesOwnValues)
{
    // These checks hold the relation between two names at several scales and would still pass if
    // both sides moved together. The literal sizes at scale 1 further down pin the values
    // themselves.
    for (double scale : { 1.0, 1.25, 1.5, 2.0 })
    {
        const auto m = Build (scale);
        EXPECT_EQ (m.unitSize, m.baseUnit);
        EXPECT_EQ (m.rowHeight, m.controlHeight);
        EXPECT_EQ (m.effectKnobSize, m.effectControlWidth);
        EXPECT_EQ (m.smallKnobSize, m.knobSize);
        // Derived from the already rounded controlHeight, not from the scale: at scale 1 it is
        // round (40 / 0.62 = 64.5) = 65.
        EXPECT_EQ (m.extraRowHeight, juce::roundToInt (m.controlHeight / 0.62));
    }
    const auto m = Build (1.0);
    EXPECT_EQ (m.unitSize, 65);
    EXPECT_EQ (m.rowHeight, 40);
    EXPECT_EQ (m.effectKnobSize, 59) << "unit size less two borders";
    EXPECT_EQ (m.smallKnobSize, 40) << "min (2 x 40 - 20, round (0.62 x 65))";
}

TEST (SchemeRoles, TheStatedDefaultColoursOfTheDarkMode)
{
    const SchemePalette dark (SchemePalette::darkMode);
    const auto& r = dark.GetRoles();
    // Whole ARGB values are compared, so the alpha counts too: scrollThumbOutline has to be fully
    // transparent, not merely black.
    const std::pair<juce::Colour, juce::uint32> cases[] = {
        { r.text, 0xffc8c8c8 },        { r.button, 0xff000000 },        { r.buttonOff, 0xff191919 },
        { r.orange, 0xffde7526 },      { r.green, 0xff287a3c },         { r.pink, 0xffdf4b9b },
        { r.yellow, 0xfffee64b },      { r.icon, 0xff315a7f },          { r.lightGrey, 0xffc8c8c8 },
        { r.accent, 0xff8dc63f },      { r.tab, 0xff21607f },           { r.menuBackground, 0xff0c2230 },
        { r.tickBox, 0xff000000 },     { r.fieldBackground, 0xff000000 }, { r.fieldOutline, 0xff222831 },
        { r.textFieldOutline, 0xff5598b1 }, { r.knobFill, 0xff5598b1 }, { r.knobOutline, 0xff007293 },
        { r.knobBody, 0xff000000 },    { r.sliderTrack, 0xff969696 },   { r.deepBackground, 0xff0f1620 },
        { r.scrollButton, 0xff000000 }, { r.scrollArrow, 0xff58595b },  { r.scrollThumb, 0xff58595b },
        { r.scrollThumbOutline, 0x00000000 }, { r.meterBackground, 0xff000000 }, { r.wave, 0xffeff6f9 },
        { r.message, 0xff000000 },     { r.dialogFrame, 0xff5598b1 },   { r.learnBadge, 0xff255c5a },
    };
    for (auto& [colour, argb] : cases)
        EXPECT_EQ (colour.getARGB(), argb) << juce::String::toHexString ((int) argb);
    // The outline has no number of its own; it has to follow menuBackground, so the expectation is
    // derived with the same contrasting step.
    EXPECT_EQ (r.menuOutline, r.menuBackground.contrasting (0.2f));
    // The expected value goes through juce::Colour as well, which leaves the rounding of a half
    // alpha to a byte to the library.
    EXPECT_EQ (r.overlay.getARGB(), juce::Colours::black.withAlpha (0.5f).getARGB());

    const SchemePalette light (SchemePalette::lightMode);
    EXPECT_EQ (light.GetRoles().overlay, r.overlay) << "the same in both modes";
    EXPECT_EQ (light.GetRoles().learnBadge, r.learnBadge);
    // This inequality gives the two equalities above their meaning: without it they would also
    // pass if the palette ignored the mode.
    EXPECT_NE (light.GetRoles().text, r.text) << "the text follows the mode";
}

// Adds nothing to LibraryFixture; TEST_F takes the suite's name from the fixture class, so the
// suite needs a class of its own.
class SkinFile : public LibraryFixture
{
};

TEST_F (SkinFile, TheSchemeWritesItsValuesForTheCompanionsAndAgainOnAColourModeChange)
{
    const auto file = UserFolder().getChildFile (SkinXml::fileName);
    // Set before the scheme is sized, because the file read below has to carry this corner.
    GetOptions().corner_size = 3;
    WindowScheme scheme;
    // A scale other than 1 is needed here: a corner written in scaled units would read 4.5 instead
    // of the 3.0 expected below.
    scheme.SetSchemeSize (1.5, SchemeMetrics::optionsDefaultRatio, 1200, 800);
    ASSERT_TRUE (file.existsAsFile());

    // Parses the file anew at each call, so the second read sees what the mode change wrote. The
    // result is null when the file is missing or is not well-formed XML.
    auto read = [&file] { return juce::parseXML (file); };
    auto xml = read();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "skin");
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);
    // These pointers belong to the document in xml and die when xml is assigned again, which is
    // why the checks after the mode change look the children up afresh.
    auto* style = xml->getChildByName ("style");
    auto* button = xml->getChildByName ("button");
    auto* dialog = xml->getChildByName ("dialog");
    ASSERT_TRUE (style != nullptr && button != nullptr && dialog != nullptr);
    EXPECT_DOUBLE_EQ (style->getDoubleAttribute ("corner_size"), 3.0) << "the corner at scale 1, whatever the scale";
    EXPECT_EQ (button->getStringAttribute ("background"), "ff000000");
    // The brightness of a juce::Colour is its largest channel over 255: 66 / 255, about 0.259,
    // here and 177 / 255, about 0.694, for the selected outline. The tolerance covers the trip
    // through the attribute's text.
    EXPECT_NEAR (button->getDoubleAttribute ("outline_brightness"), juce::Colour (65, 64, 66).getBrightness(), 1e-6);
    EXPECT_NEAR (button->getDoubleAttribute ("selected_outline_brightness"), juce::Colour (85, 152, 177).getBrightness(), 1e-6);
    EXPECT_DOUBLE_EQ (button->getDoubleAttribute ("outline_width"), 1.0);
    EXPECT_DOUBLE_EQ (button->getDoubleAttribute ("selected_outline_width"), 2.0);
    EXPECT_DOUBLE_EQ (button->getDoubleAttribute ("wave_size"), 2.0);
    EXPECT_EQ (dialog->getStringAttribute ("background"), "ff000000");
    EXPECT_EQ (dialog->getStringAttribute ("titlebar"), "ff191919");

    // No second SetSchemeSize follows, so the new colours can reach the file only through the mode
    // change itself.
    scheme.SetColourMode (SchemePalette::lightMode);
    xml = read();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("button")->getStringAttribute ("background"), "ffffffff");
    EXPECT_EQ (xml->getChildByName ("dialog")->getStringAttribute ("titlebar"), SchemePalette (1).GetColour (42).toString());
}
