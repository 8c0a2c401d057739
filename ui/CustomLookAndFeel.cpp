/*
 * Draws the program's buttons, menus, scroll bars, sliders, labels, tabs and window frames from
 * the current scheme. One instance is owned here and installed as JUCE's default, so components
 * without their own look-and-feel reach these methods when they paint. Sizes and most colours are
 * fetched from the scheme's metrics and roles at each call, whereas the registered colour ids and
 * the icons are fixed when they are set up. Panel-like shapes go through RoundedPanel and
 * DrawControlPanel, which keeps their gradient, glow and hover treatment alike. Creation and
 * deletion belong on the message thread.
 */
#include "ui/CustomLookAndFeel.h"

#include "app/AppState.h"
#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ShadowDrawing.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ButtonControl.h"
#include "ui/UiScheme.h"

namespace
{
std::unique_ptr<CustomLookAndFeel> programLookAndFeel;
// Kept outside the object so that it survives replacing the look-and-feel. It may be empty, which
// createDocumentWindowButton takes as not maximised.
std::function<bool()> mainWindowMaximised;

const SchemeMetrics& Metrics() { return GetDrawingMetrics(); }
const SchemePalette::Roles& Roles() { return GetDrawingPalette().GetRoles(); }
float Scale() { return (float) GetInterfaceScale(); }

// The shared recipe for raised surfaces: gradient and inner glow are switched on here, so callers
// choose just bounds and colours.
PanelStyle RoundedPanel (juce::Rectangle<int> r, juce::Colour fill, juce::Colour outline)
{
    auto style = MakePanelStyle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), fill, outline);
    style.gradient = true;
    style.innerGlow = true;
    return style;
}
}

// Gives null before creation and after deletion, so callers need a fallback, as DrawAddButton has.
CustomLookAndFeel* GetCustomLookAndFeel() noexcept
{
    return programLookAndFeel.get();
}

// Calling this again destroys the previous instance in the assignment, then points JUCE's default
// at the new one.
void CreateCustomLookAndFeel (const juce::String& fontName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    programLookAndFeel = std::make_unique<CustomLookAndFeel>();
    programLookAndFeel->setDefaultSansSerifTypefaceName (fontName);
    juce::LookAndFeel::setDefaultLookAndFeel (programLookAndFeel.get());
}

void DeleteCustomLookAndFeel()
{
    // The default is cleared before the object is destroyed, so that JUCE does not keep using it.
    // Another look-and-feel installed in the meantime is left in place.
    JUCE_ASSERT_MESSAGE_THREAD
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == programLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    programLookAndFeel.reset();
}

void CustomLookAndFeel::SetMainWindowMaximisedQuery (std::function<bool()> query)
{
    mainWindowMaximised = std::move (query);
}

//==================================================================================================
CustomLookAndFeel::CustomLookAndFeel()
{
    BuildIcons();
    ApplySchemeColours (GetDrawingPalette());
}

CustomLookAndFeel::~CustomLookAndFeel() = default;

// Builds the small line drawings that GetIcon hands out by index. The order of the push_back calls
// is therefore a contract: inserting a shape in the middle shifts the later ones. Coordinates are
// in a small box with y pointing down, so y = 0 is the upper edge. The icon colour is read here
// once, and ApplySchemeColours does not repaint existing icons.
void CustomLookAndFeel::BuildIcons()
{
    using Points = std::vector<juce::Point<float>>;
    const auto polyline = [] (const Points& points) {
        juce::Path path;
        // Takes the first point without a check, so the list must not be empty.
        path.startNewSubPath (points.front());
        for (size_t i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);
        return path;
    };

    std::vector<juce::Path> paths;
    paths.push_back (polyline ({ { 0, 5 }, { 10, 0 }, { 20, 10 }, { 30, 10 } }));
    paths.push_back (polyline ({ { 0, 10 }, { 10, 10 }, { 20, 0 }, { 30, 5 } }));
    paths.push_back (polyline ({ { 0, 10 }, { 10, 10 }, { 15, 0 }, { 20, 10 }, { 30, 10 } }));
    paths.push_back (polyline ({ { 0, 0 }, { 10, 0 }, { 15, 10 }, { 20, 0 }, { 30, 0 } }));
    juce::Path sine;
    sine.startNewSubPath (0.0f, 5.0f);
    // JUCE measures arc angles clockwise from twelve o'clock. The first arc runs from the left
    // over the top, (0, 5) to (10, 5); the second goes the other way round below the middle, (10,
    // 5) to (20, 5), and together they form one wave.
    sine.addCentredArc (5.0f, 5.0f, 5.0f, 5.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::halfPi);
    sine.addCentredArc (15.0f, 5.0f, 5.0f, 5.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                        -3.0f * juce::MathConstants<float>::halfPi);
    paths.push_back (sine);
    paths.push_back (polyline ({ { 0, 10 }, { 0, 0 }, { 5, 10 }, { 5, 0 }, { 10, 10 }, { 10, 0 } }));
    paths.push_back (polyline ({ { 0, 10 }, { 5, 0 }, { 5, 10 }, { 10, 0 }, { 10, 10 }, { 11, 8 } }));
    paths.push_back (polyline ({ { 0, 10 }, { 5, 0 }, { 10, 10 }, { 15, 0 } }));
    paths.push_back (polyline ({ { 0, 10 }, { 0, 0 }, { 5, 0 }, { 5, 10 }, { 10, 10 }, { 10, 0 }, { 15, 0 } }));
    Points noise { { 0, 0 } };
    // A fixed seed: the same picture in every run, so its pictures can be compared.
    juce::Random random (0x7b3);
    // Seven points at x = 3, 5, up to 15 lie between the fixed ends. The upper limit of the range
    // is exclusive, so heights run from -7 to 6.
    for (int x = 3; x <= 15; x += 2)
        noise.push_back ({ (float) x, (float) random.nextInt ({ -7, 7 }) });
    noise.push_back ({ 17, 0 });
    paths.push_back (polyline (noise));

    for (size_t i = 0; i < paths.size(); ++i)
    {
        auto icon = std::make_unique<juce::DrawablePath>();
        icon->setPath (paths[i]);
        // The paths are open lines, so the fill is made invisible and just the stroke shows.
        icon->setFill (juce::Colours::transparentBlack);
        icon->setStrokeFill (Roles().icon);
        // The first five shapes, up to and including the sine, use the scheme's stroke width; the
        // later ones are drawn with a one pixel line.
        icon->setStrokeType (juce::PathStrokeType (i < 5 ? Metrics().strokeWidth : 1.0f));
        icons.push_back (std::move (icon));
    }
}

const juce::Drawable* CustomLookAndFeel::GetIcon (int index) const
{
    // Negative and too large indices both give null. The drawable stays owned by this object and
    // must not be kept beyond its life.
    return juce::isPositiveAndBelow (index, (int) icons.size()) ? icons[(size_t) index].get() : nullptr;
}

// Registers the palette under the colour ids that components look up with findColour when they
// paint. Ids set to literal colours look the same in every palette. Components already on screen
// need a repaint to show the change.
void CustomLookAndFeel::ApplySchemeColours (const SchemePalette& palette)
{
    const auto& r = palette.GetRoles();
    setColour (buttonColourId, r.button);
    setColour (secondButtonColourId, r.button);
    setColour (buttonOutlineOffColourId, r.buttonOff);
    setColour (orangeColourId, r.orange);
    setColour (greenColourId, r.green);
    setColour (pinkColourId, r.pink);
    setColour (yellowColourId, r.yellow);
    setColour (blueColourId, r.icon);
    setColour (buttonOutlineOnColourId, r.text);
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightColourId, r.lightGrey);
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff808080));
    setColour (juce::TextEditor::textColourId, r.text);
    setColour (juce::CaretComponent::caretColourId, r.text);
    setColour (juce::TextButton::buttonColourId, r.button);
    setColour (juce::TextButton::textColourOnId, r.icon);
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff555555));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff555555));
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, r.text);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ToggleButton::textColourId, juce::Colours::black);
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff00008b));
    setColour (juce::ComboBox::textColourId, r.text);
    setColour (juce::ComboBox::backgroundColourId, r.fieldBackground);
    setColour (juce::ComboBox::outlineColourId, r.fieldOutline);
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00ffffff));
    setColour (juce::ListBox::outlineColourId, juce::Colours::black);
    setColour (juce::Slider::backgroundColourId, juce::Colour (0x00ffffff));
    setColour (juce::Slider::thumbColourId, juce::Colours::black);
    setColour (juce::Slider::trackColourId, juce::Colours::black);
    setColour (juce::Slider::rotarySliderFillColourId, r.knobFill);
    setColour (juce::Slider::rotarySliderOutlineColourId, r.knobOutline);
    setColour (juce::Slider::textBoxTextColourId, r.text);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

void CustomLookAndFeel::ApplyColours (juce::LookAndFeel& target, const SchemePalette& palette)
{
    // The full set goes first because the shared ids below override some of it: the text of a
    // switched-on TextButton, for instance, changes from the icon colour to the text colour. The
    // order therefore decides the result.
    if (auto* custom = dynamic_cast<CustomLookAndFeel*> (&target))
        custom->ApplySchemeColours (palette);
    const auto& r = palette.GetRoles();
    const auto menu = r.menuBackground;
    // A contrast of 1 gives pure black or pure white, whichever stands out from the menu
    // background, so menu text stays readable in light and dark palettes.
    target.setColour (juce::PopupMenu::textColourId, menu.contrasting (1.0f));
    target.setColour (juce::PopupMenu::highlightedTextColourId, menu.contrasting (1.0f));
    target.setColour (juce::PopupMenu::highlightedBackgroundColourId, menu.contrasting (SchemeMetrics::hoverAmount));
    target.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00ffffff));
    target.setColour (juce::TextEditor::textColourId, r.text);
    target.setColour (juce::TextEditor::highlightColourId, r.text);
    target.setColour (juce::TextEditor::outlineColourId, r.text.contrasting (1.0f));
    target.setColour (juce::Label::backgroundColourId, juce::Colour (0x00ffffff));
    target.setColour (juce::Label::textColourId, r.text);
    target.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    target.setColour (juce::TextButton::textColourOnId, r.text);
    target.setColour (juce::TextButton::textColourOffId, r.text);
}

//==================================================================================================
void CustomLookAndFeel::DrawControlPanel (juce::Graphics& g, bool, int x, int y, int width, int height,
                                          juce::Colour fill, juce::Colour outline, bool brighten, bool, float alpha)
{
    // A transparent fill is left alone, because contrasting it would lay a visible tint over a
    // control meant to show no background.
    if (brighten && ! fill.isTransparent())
        fill = fill.contrasting (SchemeMetrics::hoverAmount);
    if (alpha < 1.0f)
        outline = outline.withAlpha (alpha);
    // Tested after the alpha was applied, so an outline faded to zero also takes the fill colour
    // and the panel shows no separate edge.
    if (outline.isTransparent())
        outline = fill;
    DrawPanel (g, RoundedPanel ({ x, y, width, height }, fill, outline));
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                              bool mouseOver, bool buttonDown)
{
    const int border = Metrics().border;
    const bool on = button.getToggleState();
    juce::Colour outline;
    // A button's own border colours count just when both are set on it; with one alone the
    // scheme's outline is used for both states.
    if (button.isColourSpecified (buttonBorderOffColourId) && button.isColourSpecified (buttonBorderOnColourId))
        outline = button.findColour (on ? buttonBorderOnColourId : buttonBorderOffColourId);
    else
        outline = findColour (on && button.isEnabled() ? buttonOutlineOnColourId : buttonOutlineOffColourId);

    auto fill = background;
    bool brighten = mouseOver;
    // A disabled button is faded and does not react to the mouse. Transparent colours are skipped,
    // since withAlpha replaces the alpha and would make them visible.
    if (! button.isEnabled() && ! fill.isTransparent())
    {
        fill = fill.withAlpha (SchemeMetrics::disabledAlpha);
        if (! outline.isTransparent())
            outline = outline.withAlpha (SchemeMetrics::disabledAlpha);
        brighten = false;
    }
    // Inset by the border on all four sides, leaving room around the panel inside the button's
    // bounds.
    DrawControlPanel (g, on, border, border, button.getWidth() - 2 * border, button.getHeight() - 2 * border, fill,
                      outline, brighten, buttonDown, 1.0f);
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // A ButtonControl brings its own font; other text buttons keep the base class's choice.
    if (auto* control = dynamic_cast<ButtonControl*> (&button))
        return control->GetFont();
    return LookAndFeel_V3::getTextButtonFont (button, buttonHeight);
}

// Draws the caption on at most two lines, shrinking the font where a word would not fit. The size
// actually used is reported back to a ButtonControl, while the button's own font stays as it was.
void CustomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    if (text.isEmpty())
        return;
    const int border = Metrics().border;
    // The vertical inset is 30 percent of the height but no more than 4 pixels: a button 10 high
    // gets 3, one 20 high gets 4.
    const int side = juce::jmin (4, juce::roundToInt (0.3 * button.getHeight()));
    const int margin = 2 * border;
    // With a width of 100 and a border of 2 the margin is 4, which leaves 100 - 8 - 2 = 90 pixels
    // for text.
    const int available = button.getWidth() - 2 * margin - 2;
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withAlpha (SchemeMetrics::disabledAlpha);

    auto font = getTextButtonFont (button, button.getHeight());
    // Text that fits on one line skips the measuring. Otherwise the longest word decides, not the
    // whole text, because drawFittedText can wrap between words but would have to cut a single
    // wide one. The font shrinks in half-pixel steps and stops at the minimum height even if the
    // word is still too wide.
    if (font.getStringWidth (text) >= available)
    {
        juce::StringArray words;
        words.addTokens (text, " \n", "");
        const auto widest = [&words] (const juce::Font& f) {
            int w = 0;
            for (auto& word : words)
                w = juce::jmax (w, f.getStringWidth (word));
            return w;
        };
        // Shrunk for this paint only: kept in the button, a later text would start from it.
        while (widest (font) > available && font.getHeight() > minimumButtonFontHeight)
            font.setHeight (juce::jmax (minimumButtonFontHeight, font.getHeight() - 0.5f));
    }
    if (auto* control = dynamic_cast<ButtonControl*> (&button))
        control->SetDrawnFont (font);
    g.setFont (font);
    g.setColour (colour);
    // The final 1.0 forbids squeezing the letters sideways, so fitting relies on the font height
    // chosen above and on the second line.
    g.drawFittedText (text, margin, side, available, button.getHeight() - 2 * side, juce::Justification::centred, 2,
                      1.0f);
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool mouseOver,
                                          bool buttonDown)
{
    const int border = Metrics().border;
    // The tick box shrinks with a low button so that it stays within the borders; it is centred
    // vertically.
    const float d = (float) juce::jmin (Metrics().tickSize, button.getHeight() - 2 * border);
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - d) * 0.5f, d, d, button.getToggleState(),
                 button.isEnabled(), mouseOver, buttonDown);
    const auto text = button.getButtonText();
    if (text.isEmpty())
        return;
    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (GetSchemeFont (3));
    // The box starts at 4 and is d wide, so the text begins 11 pixels after it and ends 2 pixels
    // before the right edge.
    g.drawFittedText (text, (int) d + 15, 4, button.getWidth() - (int) d - 17, button.getHeight() - 8,
                      juce::Justification::centredLeft, 10, 1.0f);
}

void CustomLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool enabled, bool, bool)
{
    const auto& r = Roles();
    g.setColour (r.tickBox.withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    g.fillEllipse (x, y, w, h);
    if (ticked)
    {
        // The tick is a smaller disc, two pixels in from the edge on each side, so the box remains
        // visible as a ring around it.
        g.setColour (r.accent);
        g.fillEllipse (x + 2.0f, y + 2.0f, w - 4.0f, h - 4.0f);
    }
}

// Draws one row of a file list: a square icon area at the left as wide as the row is high, then
// the name, and for files the size and time in columns at the right.
void CustomLookAndFeel::DrawFileRow (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, int width, int height,
                                     const juce::String& filename, juce::Image* icon,
                                     const juce::String& fileSizeDescription,
                                     const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected)
{
    const auto& r = Roles();
    const float s = Scale();
    g.setFont (GetSchemeFont (2));
    if (isItemSelected)
        g.fillAll (r.tickBox.contrasting (0.3f));

    const juce::Rectangle<float> box (2 * s, 2 * s, (float) height - 4 * s, (float) height - 4 * s);
    // A missing or invalid image falls back to the look-and-feel's folder or document picture; if
    // that is null too, the area stays empty. Images are reduced to fit but not enlarged.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, (int) box.getX(), (int) box.getY(), (int) box.getWidth(), (int) box.getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    else if (auto* fallback = isDirectory ? lookAndFeel.getDefaultFolderImage() : lookAndFeel.getDefaultDocumentFileImage())
        fallback->drawWithin (g, box, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    g.setColour (r.text);
    // Columns start at 70 and 80 percent. In a row 400 wide the name ends at 280, the size spans
    // 280 to 312 and the time 320 to 392, the last 8 pixels of each column being a gap.
    const int seventy = juce::roundToInt (0.7 * width), eighty = juce::roundToInt (0.8 * width);
    if (isDirectory)
    {
        // A folder has no size or time to show, so its name may use the rest of the row.
        g.drawFittedText (filename, height, 0, width - height, height, juce::Justification::centredLeft, 1);
        return;
    }
    g.drawFittedText (filename, height, 0, seventy - height, height, juce::Justification::centredLeft, 2);
    g.setColour (juce::Colour (0xff555555));
    g.drawFittedText (fileSizeDescription, seventy, 0, eighty - seventy - 8, height, juce::Justification::centredRight, 1, 1.0f);
    g.drawFittedText (fileTimeDescription, eighty, 0, width - eighty - 8, height, juce::Justification::centredRight, 1, 1.0f);
}

//==================================================================================================
void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<int> area (0, 0, width, height);
    // The window panel is laid down first as the base, and the menu panel is drawn over the same
    // area.
    DrawWindowPanel (g, area);
    DrawPanel (g, RoundedPanel (area, Roles().menuBackground, Roles().menuOutline));
}

// Paints one menu entry in layers: background, icon, text, shortcut, arrow. The later layers
// depend on the colour, font and text start settled before them, so the order matters.
void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    const auto& m = Metrics();
    const auto& r = Roles();
    const int margin = m.textMargin, border = m.border;
    const int width = area.getWidth(), height = area.getHeight();
    if (isSeparator)
    {
        g.setColour (r.menuOutline);
        g.fillRect (juce::Rectangle<int> (margin + area.getX(), height / 2, width - 2 * margin - 2 * area.getX() - (margin + area.getX()), 1));
        return;
    }

    // A caller's colour holds just for a plain entry; a ticked or highlighted one replaces it
    // below with a colour that suits its background.
    auto colour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    const juce::Rectangle<float> body ((float) margin, (float) border, (float) (width - 2 * margin), (float) (height - 2 * border));
    // Ticked wins over highlighted: hovering a ticked entry shifts its accent colour slightly
    // instead of switching to the hover background.
    if (isTicked)
    {
        const auto fill = isHighlighted ? r.accent.contrasting (0.1f) : r.accent;
        g.setColour (fill);
        g.fillRoundedRectangle (body, m.cornerSize);
        colour = fill.contrasting (1.0f);
    }
    else if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (body.withTrimmedRight (1.0f), m.cornerSize);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    // Applied after the colour is chosen, so plain, ticked and highlighted entries are dimmed
    // alike when inactive.
    if (! isActive)
        colour = colour.withMultipliedAlpha (0.3f);

    auto font = getPopupMenuFont();
    // The font is capped at the row height divided by 1.3, so a row 26 high allows at most 20.
    if (font.getHeight() > (float) height / 1.3f)
        font.setHeight ((float) height / 1.3f);
    if (isTicked)
        font = font.boldened();
    g.setFont (font);

    int textStart = margin;
    if (icon != nullptr)
    {
        // Beside text the icon's box ends where the text starts: with height 24 and margin 6 it
        // covers 6 to 42, and textStart is 24 + 18 = 42. Without text the icon gets the row
        // between the margins.
        const auto box = text.isNotEmpty() ? juce::Rectangle<int> (margin, 0, height + 2 * margin, height)
                                           : juce::Rectangle<int> (margin, 0, width - 2 * margin, height);
        if (isTicked && text.isNotEmpty())
        {
            // A ticked entry's icon gets a patch in the button colour, which separates it from the
            // accent fill.
            g.setColour (r.button);
            g.fillRect (box);
        }
        icon->drawWithin (g, box.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          isActive ? 1.0f : 0.3f);
        textStart = height + 3 * margin;
    }

    g.setColour (colour);
    g.drawFittedText (TRANS (text), textStart, 0, juce::jmax (m.minimumMenuWidth, width - margin - textStart), height,
                      juce::Justification::centredLeft, 1);
    if (shortcutKeyText.isNotEmpty())
    {
        // Three quarters of the entry's font size and slightly narrowed, so the shortcut stays
        // secondary to the text it shares the row with.
        auto small = font.withHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, textStart, 0, width - margin - textStart - 4, height,
                    juce::Justification::centredRight, true);
    }
    if (hasSubMenu)
    {
        // The triangle's size follows the font: with a font of 20 in a row of 24, the base is 12
        // high, stands 12 pixels from the right edge, and the tip reaches 7.2 pixels further
        // right.
        const float a = 0.6f * font.getHeight(), half = (float) height * 0.5f, baseX = (float) width - half;
        juce::Path arrow;
        arrow.addTriangle (baseX, half - a * 0.5f, baseX, half + a * 0.5f, baseX + 0.6f * a, half);
        g.fillPath (arrow);
    }
}

void CustomLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& name)
{
    g.setFont (GetSchemeFont (3));
    g.setColour (Roles().text);
    g.drawText (name, area, juce::Justification::centred, false);
}

juce::Font CustomLookAndFeel::getPopupMenuFont() { return GetSchemeFont (2); }
int CustomLookAndFeel::getDefaultMenuBarHeight() { return Metrics().menuRowHeight; }
juce::Font CustomLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&) { return GetSchemeFont (2); }

void CustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                   int& idealHeight)
{
    const auto& m = Metrics();
    // A separator needs no text measured and takes half a row.
    if (isSeparator)
    {
        idealWidth = m.minimumMenuWidth;
        idealHeight = m.menuRowHeight / 2;
        return;
    }
    idealHeight = m.menuRowHeight;
    // Short texts still get the minimum width, so menus do not become narrower than that.
    idealWidth = juce::jmax (m.minimumMenuWidth, getPopupMenuFont().getStringWidth (text) + 2 * m.textMargin);
}

//==================================================================================================
void DrawScrollThumb (juce::Graphics& g, juce::Line<float> segment, float thickness, juce::Colour colour)
{
    g.setColour (colour);
    juce::Path path;
    // The segment becomes a rectangle of the given thickness, and stroking its outline adds half
    // of that on every side. A thickness of 4 therefore gives a mark 8 across with soft corners.
    path.addLineSegment (segment, thickness);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void CustomLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar&, int width, int height, int direction,
                                             bool, bool mouseOver, bool pressed)
{
    const auto& r = Roles();
    g.setColour (pressed ? r.scrollButton.contrasting (0.1f) : r.scrollButton);
    // The rounded mark reaches half a thickness beyond the segment, so the inset keeps it off the
    // button's edge.
    const float t = (float) Metrics().scrollThumbThickness, inset = 2.0f * (float) Metrics().border;
    const float cx = (float) width * 0.5f, cy = (float) height * 0.5f;
    juce::Line<float> mark;
    // JUCE numbers the directions 0 up, 1 right, 2 down, 3 left. Each mark sits at the side facing
    // the track, so the up button has it at its bottom and the right button at its left.
    switch (direction)
    {
        case 0: mark = { cx, (float) height - inset - t, cx, (float) height - inset }; break;
        case 1: mark = { inset, cy, inset + t, cy }; break;
        case 2: mark = { cx, inset, cx, inset + t }; break;
        case 3: mark = { (float) width - inset - t, cy, (float) width - inset, cy }; break;
        default: return;
    }
    DrawScrollThumb (g, mark, t, mouseOver ? r.scrollArrow.contrasting (0.1f) : r.scrollArrow);
}

void CustomLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                       bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    const int t = Metrics().scrollThumbThickness;
    // The thumb is centred across the bar: in a vertical bar 16 wide a thickness of 6 leaves 5
    // pixels on either side. Start and size along the bar come from JUCE.
    const auto thumb = vertical ? juce::Rectangle<int> (x + (width - t) / 2, thumbStart, t, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y + (height - t) / 2, thumbSize, t);
    DrawPanelInRect (g, thumb, Roles().scrollThumb, Roles().scrollThumbOutline);
}

int CustomLookAndFeel::getDefaultScrollbarWidth() { return Metrics().scrollBarWidth; }

int CustomLookAndFeel::getScrollbarButtonSize (juce::ScrollBar& bar)
{
    return bar.isVertical() ? Metrics().menuRowHeight : Metrics().editorMinimumItemWidth;
}

//==================================================================================================
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const int border = Metrics().border;
    DrawControlPanel (g, false, border, border, width - 2 * border, height - 2 * border,
                      box.findColour (juce::ComboBox::backgroundColourId), box.findColour (juce::ComboBox::outlineColourId),
                      false, false, 1.0f);
    const auto arrow = GetSchemeImage ("drop_down_arrow.svg");
    // Without a valid arrow image the box is still drawn, just with no arrow.
    if (arrow.isValid())
        g.drawImageAt (arrow, width - 3 * border - arrow.getWidth(), (height - arrow.getHeight()) / 2);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox&) { return GetSchemeFont (2); }

juce::Label* CustomLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    // The caller takes ownership: the combo box keeps the label as its text field and deletes it.
    auto* label = new juce::Label ({}, {});
    label->setFont (GetSchemeFont (2));
    return label;
}

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int border = Metrics().border;
    const int arrowWidth = GetSchemeImage ("drop_down_arrow.svg").getWidth();
    // Leaves space for the arrow that drawComboBox places. With width 100, border 2 and an arrow
    // 10 wide, the text covers 4 to 80 and the arrow 84 to 94. The two formulas have to be changed
    // together.
    label.setBounds (2 * border, border, box.getWidth() - 7 * border - arrowWidth, box.getHeight() - 2 * border);
}

void CustomLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const int border = Metrics().border;
    // Set on the label itself so that the editor it opens uses the scheme's text colour.
    label.setColour (juce::Label::textWhenEditingColourId, Roles().text);
    g.setColour (label.findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (juce::Rectangle<int> (border, 0, label.getWidth() - 2 * border, label.getHeight()).toFloat(), 5.0f);

    const float alpha = label.isEnabled() ? 1.0f : SchemeMetrics::disabledAlpha;
    // While the label is being edited its editor shows the text; drawing it here as well would put
    // it underneath.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto b = label.getBorderSize();
        const float s = Scale();
        // Border sizes are stored unscaled, so they are multiplied by the interface scale before
        // they are taken off the text area.
        const juce::BorderSize<int> scaled (juce::roundToInt (b.getTop() * s), juce::roundToInt (b.getLeft() * s),
                                            juce::roundToInt (b.getBottom() * s), juce::roundToInt (b.getRight() * s));
        const auto area = scaled.subtractedFrom (label.getLocalBounds());
        // As many lines as fit are allowed, but at least one: an area 40 high with a font of 15
        // gives 2.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
        g.setColour (label.findColour (juce::Label::outlineColourId));
    // Drawn in the colour chosen by the branches above, so both of them must end with the outline
    // colour set.
    g.drawRect (label.getLocalBounds());
}

// Labels painted by drawLabel share this font; a font set on the label itself does not show there.
// A label with its own paint method, such as NameAndValueLabel, is not bound by it.
juce::Font CustomLookAndFeel::getLabelFont (juce::Label&) { return GetSchemeFont (2); }

//==================================================================================================
void CustomLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int, int, int, int height, float, float, float,
                                                    const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto& r = Roles();
    const auto& m = Metrics();
    auto track = r.sliderTrack;
    // Pressing gives a stronger contrast than hovering and is tested first, as the mouse is
    // usually over the slider in both cases.
    if (slider.isMouseButtonDown())
        track = track.contrasting (0.2f);
    else if (slider.isMouseOver (true))
        track = track.contrasting (0.1f);

    // Styles other than LinearHorizontal are drawn as vertical: a narrow bar in the middle, ending
    // above the space left for texts at the bottom.
    if (style != juce::Slider::LinearHorizontal)
    {
        const juce::Rectangle<float> bar ((float) slider.getWidth() * 0.5f - 3.0f, 5.0f, 6.0f,
                                          (float) (slider.getHeight() - 2 * m.sliderMargin - 5));
        g.setColour (track);
        g.fillRoundedRectangle (bar, 2.0f);
        g.setColour (track.contrasting (0.5f));
        g.drawRoundedRectangle (bar, 2.0f, 1.0f);
        return;
    }
    // The horizontal form is a framed box instead of a track; one and a half slider margins stay
    // free below it for the name.
    const juce::Rectangle<float> body (1.0f, 1.0f, (float) slider.getWidth() - 2.0f,
                                       (float) height - 1.5f * (float) m.sliderMargin - 2.0f);
    g.setColour (r.deepBackground);
    g.fillRoundedRectangle (body, m.cornerSize);
    g.setColour (r.icon);
    g.drawRoundedRectangle (body, m.cornerSize, 2.0f);
}

void CustomLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                                               float, float, const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto& r = Roles();
    const auto& m = Metrics();
    if (style != juce::Slider::LinearHorizontal)
    {
        // The floor of 25 keeps the divisor below positive for very low sliders.
        const float length = (float) juce::jmax (slider.getHeight() - 2 * m.sliderMargin, 25);
        const float t = 16.0f * Scale();
        // Scales the position so that the thumb's travel is the length less its own height. With
        // length 100 and t = 16, position 50 gives 84 * 0.5 - 8 = 34, and the thumb covers 34 to
        // 50.
        const float top = (length - t) * sliderPos / length - t * 0.5f;
        const juce::Rectangle<float> thumb (0.0f, top, (float) width, t);
        g.setColour (r.button);
        g.fillRoundedRectangle (thumb, 6.0f);
        g.setColour (r.text);
        g.setFont (GetSchemeFont (1));
        g.drawText (juce::String (slider.getValue(), 2), thumb.withX (3.0f).withWidth ((float) width - 6.0f),
                    juce::Justification::centred, false);
        g.setColour (r.sliderTrack.contrasting (0.5f));
        g.drawRoundedRectangle (thumb, 6.0f, 1.0f);
        return;
    }
    const float w = (float) m.panThumbWidth * 0.5f;
    // Keeps the thumb two pixels inside the frame. With w = 10 and a slider 100 wide the centre
    // stays between 7 and 93. The slider must be at least w + 4 wide for these limits to be in
    // order.
    const float centre = juce::jlimit (w * 0.5f + 2.0f, (float) slider.getWidth() - w * 0.5f - 2.0f, sliderPos);
    g.setColour (r.icon);
    g.fillRoundedRectangle ({ centre - w * 0.5f, 2.0f, w, (float) height - 1.5f * (float) m.sliderMargin - 4.0f }, m.cornerSize);
}

int CustomLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return (int) (GetInterfaceScale() * 9.0);
}

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& m = Metrics();
    // Reserves the same strip for the name as CustomKnob::NameLabelHeight, one and a half times
    // the second font height. A knob 60 wide and 78 high with a font of 12 has 60 left, so the
    // radius is 30 - 2 = 28. If the two formulas part, the dial runs into the name.
    const float radius = juce::jmin ((float) (width / 2), ((float) height - 1.5f * m.fontHeights[1]) * 0.5f) - 2.0f;
    // A knob too small for a dial draws nothing, which avoids shapes with negative sizes.
    if (radius <= 0.0f)
        return;
    const juce::Rectangle<float> square ((float) x + (float) width * 0.5f - radius, 0.0f, 2.0f * radius, 2.0f * radius);
    const float valueAngle = startAngle + position * (endAngle - startAngle);
    const float p = SchemeMetrics::knobBodyProportion;

    g.setColour (Roles().knobBody);
    g.fillEllipse (square.reduced ((float) juce::roundToInt (p * radius * 0.5f)));

    auto colour = slider.findColour (juce::Slider::rotarySliderFillColourId);
    if (! slider.isEnabled())
        colour = colour.interpolatedWith (Roles().background, 0.1f).withMultipliedBrightness (0.6f);
    juce::Path ring;
    // The last argument is the inner radius as a share of the outer one, which turns the pie into
    // a ring. This faint ring spans the whole sweep and the value is painted over it.
    ring.addPieSegment (square, startAngle, endAngle, p);
    g.setColour (colour.withAlpha (0.33f));
    g.fillPath (ring);

    const double minimum = slider.getMinimum(), maximum = slider.getMaximum();
    float zeroAngle = startAngle;
    // When the range crosses zero the arc grows from zero instead of from the left end. For -6 to
    // 18 zero lies at 6 / 24, a quarter of the sweep, so negative values run to the left of it.
    if (minimum < 0.0 && maximum > 0.0)
        zeroAngle = startAngle + (endAngle - startAngle) * (float) (std::abs (minimum) / (maximum - minimum));
    // At the starting angle the arc has no length and is skipped; the dot below still marks the
    // position.
    if (valueAngle != zeroAngle)
    {
        juce::Path value;
        value.addPieSegment (square, zeroAngle, valueAngle, p);
        g.setColour (colour.withAlpha (1.0f));
        g.fillPath (value);
    }

    if (p > 0.0f)
    {
        juce::Path dot;
        const auto centre = square.getCentre();
        // The dot is built at twelve o'clock, just inside the rim. JUCE's knob angles are measured
        // from there, so turning it by the value angle about the centre puts it in place.
        dot.addEllipse (centre.x - 2.5f, centre.y - radius + 3.0f - 2.5f + p * 0.0f, 5.0f, 5.0f);
        g.setColour (colour.withAlpha (1.0f));
        g.fillPath (dot, juce::AffineTransform::rotation (valueAngle, centre.x, centre.y));
    }
}

//==================================================================================================
void CustomLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const float thickness = (float) juce::jmin (w, h) * 0.075f;
    // Three diagonals at 0.3, 0.6 and 0.9 of the size. Each is a light line with a dark one
    // shifted by its thickness, which gives the grip a raised look.
    for (float i = 0.3f; i < 1.0f; i += 0.3f)
    {
        g.setColour (juce::Colour (0xffd3d3d3));
        g.drawLine ((float) w * i, (float) h + 1.0f, (float) w + 1.0f, (float) h * i, thickness);
        g.setColour (juce::Colour (0xff555555));
        g.drawLine ((float) w * i + thickness, (float) h + 1.0f, (float) w + 1.0f, (float) h * i + thickness, thickness);
    }
}

void CustomLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                    int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                    bool drawTitleTextOnLeft)
{
    g.fillAll (juce::Colours::black);
    auto font = GetSchemeFont (4);
    // The font may not exceed the bar's height, so a low title bar gets smaller text instead of
    // clipped letters.
    font.setHeight (juce::jmin ((float) h, Metrics().fontHeights[3]));
    g.setFont (font);
    g.setColour (juce::Colour (0xff808080));

    const auto title = window.getName();
    int textWidth = font.getStringWidth (title);
    int iconWidth = 0;
    // Scales the icon to the bar height and adds a margin: a 64 by 32 icon in a bar 24 high gives
    // 48 plus the margin. A width above 0 later also tells that the icon pointer may be used.
    if (icon != nullptr && icon->isValid())
        iconWidth = icon->getWidth() * h / juce::jmax (1, icon->getHeight()) + Metrics().textMargin;
    // Centring uses the full width of icon and title together. The title is limited to the
    // available space afterwards, and a left-aligned one gets a fixed 300 pixels.
    int x = drawTitleTextOnLeft ? titleSpaceX : (w - textWidth - iconWidth) / 2;
    textWidth = drawTitleTextOnLeft ? 300 : juce::jmin (textWidth, titleSpaceW);
    if (iconWidth > 0)
    {
        g.drawImageWithin (*icon, x, 0, iconWidth - Metrics().textMargin, h, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        x += iconWidth;
    }
    g.drawText (title, x, 0, textWidth, h, juce::Justification::centredLeft, true);
}

juce::Button* CustomLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Handed over as a raw pointer; the document window takes ownership. An unknown type still
    // gives a button, with neither image nor target.
    auto* button = new WindowButtonControl();
    switch (buttonType)
    {
        case juce::DocumentWindow::minimiseButton:
            button->SetImage (GetSchemeImage ("minimize_icon.png"), 0, 0);
            button->SetTarget (DT_GLOBAL, DF_MINIMIZE, -1);
            break;
        case juce::DocumentWindow::maximiseButton:
            // Chosen when the button is created, so the picture reflects the window's state at
            // that moment.
            button->SetImage (GetSchemeImage (mainWindowMaximised && mainWindowMaximised() ? "restore_icon.png"
                                                                                           : "maximize_icon.png"), 0, 0);
            button->SetTarget (DT_GLOBAL, DF_MAXIMIZE, -1);
            break;
        case juce::DocumentWindow::closeButton:
            button->SetImage (GetSchemeImage ("close_application_icon.png"), 0, 0);
            button->SetTarget (DT_GLOBAL, DF_CLOSE, -1);
            break;
        default: break;
    }
    return button;
}

int CustomLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    const auto& m = Metrics();
    auto& bar = button.getTabbedButtonBar();
    // The result is a length along the bar. In a vertical bar that is a height, and the tabs share
    // it: 300 pixels and 4 tabs give 75 each, though not less than a menu row. The count is
    // checked to avoid dividing by zero.
    if (bar.isVertical())
    {
        const int count = bar.getNumTabs();
        return juce::jmax (m.menuRowHeight, count > 0 ? bar.getHeight() / count : 0);
    }
    const auto font = GetSchemeFont (3).withHeight (m.fontHeights[2]);
    // A horizontal tab grows with its text, with two margins on each side, and does not fall below
    // the base size.
    return juce::jmax (m.baseSize, font.getStringWidth (button.getButtonText()) + 4 * m.textMargin);
}

void CustomLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto& r = Roles();
    const auto area = button.getLocalBounds().reduced (Metrics().border);
    const bool front = button.isFrontTab();
    DrawPanel (g, RoundedPanel (area, front ? r.accent : r.tab, r.button));
    g.setFont (GetSchemeFont (3));
    // The front tab's text is pure black or white, opposite in brightness to the normal text
    // colour, because it stands on the accent fill.
    g.setColour (front ? r.text.contrasting (1.0f) : r.text);
    g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
}

//==================================================================================================
void DrawAddButton (juce::Graphics& g, const juce::String& text, int width, int height, bool highlighted)
{
    // In live mode the button is left out entirely. The server is asked on each paint, so a change
    // of mode shows with the next repaint.
    if (CallServerDirect (DT_GLOBAL, DF_LIVE_MODE).GetBool())
        return;
    const auto& r = Roles();
    const int border = Metrics().border;
    // Uses the shared panel when the program's look-and-feel exists; otherwise a plain panel with
    // the same bounds and colours is drawn, without the hover effect.
    if (auto* lf = GetCustomLookAndFeel())
        lf->DrawControlPanel (g, false, border, border, width - 2 * border, height - 2 * border, r.addButtonFill,
                              r.fieldOutline, highlighted, false, 1.0f);
    else
        DrawPanelInRect (g, { border, border, width - 2 * border, height - 2 * border }, r.addButtonFill, r.fieldOutline);
    g.setColour (r.text);
    g.setFont (GetSchemeFont (2));
    g.drawText ("+ " + text, 0, 0, width, height, juce::Justification::centred, true);
}
