/*
 * Turns an interface scale, a control ratio and a few outside inputs into the full set of
 * interface sizes. Build resets the base values, scales them in place, derives further sizes from
 * the scaled ones, and finally copies or combines these under role names. The order matters,
 * because each step reads fields that an earlier one wrote. Starting again from the bases keeps a
 * repeated Build from scaling twice.
 */
#include "app/SchemeMetrics.h"

#include "app/AppState.h"
#include "app/OptionsData.h"

#include <cmath>

namespace
{
// A half goes to the even neighbour: 97.5 gives 98, but 32.5 gives 32.
int Nearest (double x) { return juce::roundToInt (x); }
} // namespace

SchemeMetrics::Inputs SchemeMetrics::Inputs::FromOptions()
{
    // The result is a snapshot of unscaled values; a later change to an option reaches the sizes
    // only through another Build.
    Inputs inputs;
    inputs.cornerSize = (float) GetOptions().corner_size.load();
    inputs.timelineGridMinimum = GetOptions().min_timeline_grid_pixel_size.load();
    inputs.dpi = GetDisplayFigures().dpi;
    return inputs;
}

double SchemeMetrics::FontScale (double scale, double dpi) noexcept
{
    // The root is 1 at 360 dpi, so fonts don't jump at the threshold; 1440 dpi doubles them.
    return dpi > 360.0 ? scale * std::sqrt (dpi / 360.0) : scale;
}

void SchemeMetrics::Build (double newScale, double newRatio, const Inputs& inputs)
{
    scale = newScale;
    // DeriveValues divides by the ratio, so zero, a negative or a NaN falls back to the default.
    ratio = newRatio > 0.0 ? newRatio : optionsDefaultRatio;
    SetBaseValues (inputs);
    ScaleValues (scale, inputs.dpi);
    DeriveValues();
}

void SchemeMetrics::SetBaseValues (const Inputs& inputs)
{
    cornerSize = inputs.cornerSize;
    fontHeights = { 11.0f, 13.0f, 15.0f, 20.0f, 24.0f };
    lockScreenFontHeight = 50.0f;
    dragDistance = 10;
    longDragDistance = 100;
    timelineGridMinimum = inputs.timelineGridMinimum;
    thinLineWidth = 1;
    baseUnit = 65;
    defaultLineThickness = 1.0f;
    glowStepCount = 2.0f;
    glowStartAlpha = 0.36f;
    homeOptionTileWidth = 240;
    homeOptionTileHeight = 200;
    songTileWidth = 250;
    songTileHeight = 180;
    storeTileWidth = 280;
    storeTileHeight = 270;
    largeStoreTileWidth = 380;
    largeStoreTileHeight = 400;
    processorControlMargin = 6;
    trackHeaderInset = 24;
    glyphSize = 16;
    spacingSize = 20;
    scrollBarWidth = 14;
    panControlSize = 16;
    editorMinimumItemWidth = 8;
    editorHandleSize = 20;
    marginSize = 15;
    smallGap = 6;
    referenceWindowWidth = 1024;
    referenceWindowHeight = 768;
    borderUnit = 3;
    processorSlots = 8;
    drumChainSlots = 4;
    sendSlots = 8;
    listBoxRowHeight = 75;
    processorItemWidth = 100;
    songGridColumns = 12;
    songGridRows = 9;
    editorValueHeight = 250;
    minimumNoteWidth = 3;
    noteInsetLimit = 3;
    processorLineWidth = 1;
    numberOfTrackHeights = 6;
    defaultControlWidthToHeightRatio = 1.911764;
    titleLogoWidth = 139;
    bigLogoSize = 280;
    dialogWidth = 460;
    wideDialogWidth = 640;
    strokeWidth = 1.5f;
    homeLogoWidth = 0;
    homeLogoHeight = 0;
    iconScale = 0.55;
    closeButtonSize = 26;
    windowBorderWidth = 3;
    lessonBubbleWidth = 400;
    pianoRollLargestRowHeight = 50;
}

void SchemeMetrics::ScaleValues (double s, double dpi)
{
    // Sizes left out of this list and the lines below keep their base at every scale, as the slot
    // counts and the reference window do. A new base size that should scale must be added here.
    for (int* value : { &dragDistance, &longDragDistance, &timelineGridMinimum, &thinLineWidth, &baseUnit,
                        &homeOptionTileWidth, &homeOptionTileHeight, &songTileWidth, &songTileHeight,
                        &storeTileWidth, &storeTileHeight, &largeStoreTileWidth, &largeStoreTileHeight,
                        &processorControlMargin, &trackHeaderInset, &glyphSize, &spacingSize, &scrollBarWidth,
                        &panControlSize, &editorMinimumItemWidth, &editorHandleSize, &marginSize, &smallGap,
                        &borderUnit, &editorValueHeight, &minimumNoteWidth, &processorLineWidth, &titleLogoWidth,
                        &bigLogoSize, &dialogWidth, &wideDialogWidth, &closeButtonSize, &windowBorderWidth,
                        &lessonBubbleWidth, &pianoRollLargestRowHeight })
        *value = Nearest (*value * s);

    // The corner stays a whole number although it is a float (4 at scale 1.1 stays 4), while the
    // glow and stroke values keep their fractions.
    cornerSize = (float) Nearest (cornerSize * s);
    glowStepCount = (float) (glowStepCount * s);
    strokeWidth = (float) (strokeWidth * s);

    const double fontScale = FontScale (s, dpi);
    for (auto& height : fontHeights)
        height = (float) juce::jmax (9.0 * fontScale, height * fontScale);
    lockScreenFontHeight = (float) (lockScreenFontHeight * fontScale);
}

void SchemeMetrics::DeriveValues()
{
    const int b = borderUnit;
    // The ratio changes both dimensions, since the width comes from the rounded height. With the
    // base unit at 65, the default ratio gives 40 high and 65 wide; a ratio of 2 gives 32 and 52.
    controlHeight = Nearest (baseUnit / ratio);
    controlWidth = Nearest (controlHeight / 0.62);
    wideControlWidth = Nearest (1.5 * baseUnit);
    extraWideControlWidth = Nearest (1.8 * baseUnit);
    thirdControlHeight = controlHeight / 3;
    doubleControlHeight = 2 * controlHeight;
    tabHeight = juce::jmin (Nearest (1.353 * controlHeight), Nearest (0.62 * baseUnit));
    // The base unit caps the knob at 40 at scale 1; the control height takes over when controls
    // get low: at ratio 2.5 they are 26 high, and the knob is 2 * 26 - 20 = 32.
    knobSize = juce::jmin (2 * controlHeight - spacingSize, Nearest (0.62 * baseUnit));
    effectControlWidth = baseUnit - 2 * b;
    listItemWidth = controlWidth;
    innerMargin = 2 * b;
    bottomMargin = 2 * b;

    defaultTrackHeight = controlHeight + spacingSize + 3 * b;
    baseTrackHeight = 2 * controlHeight + spacingSize + 3 * b;
    // The corner size makes these sums floats, but ScaleValues has already rounded it, so the
    // casts to int drop no fraction. At scale 1 this one is 130 + 65 + 4 + 9 + 48 = 256.
    wideTrackHeaderWidth = (int) (2 * controlWidth + baseUnit + cornerSize + 3 * b + 2 * trackHeaderInset);
    normalTrackHeaderWidth = (int) (controlWidth + baseUnit + cornerSize + 3 * b + 2 * trackHeaderInset);
    narrowTrackHeaderWidth = (int) (baseUnit + cornerSize + 3 * b + trackHeaderInset);
    dropDownWidth = wideControlWidth + 2 * controlWidth;
    dialogColumnUnit = 3 * baseUnit;

    // At scale 1 this is x 1, y 107, width 1022 and height 768 - 96 - 120 - 1 = 551. The literal
    // 96 needs its own scaling, whereas the fields are already scaled. The reference window is
    // not, so the height shrinks as the scale grows.
    pluginWindowDefaultRectangle = { thinLineWidth,
                                     2 * b + spacingSize + knobSize + thinLineWidth + controlHeight,
                                     referenceWindowWidth - 2 * thinLineWidth,
                                     referenceWindowHeight - Nearest (96 * scale) - 3 * controlHeight - thinLineWidth };
    pluginViewInset = controlHeight + 4 * b;
    inspectorWidth = 6 * b + 2 * baseUnit;
    wideInspectorWidth = wideControlWidth + 15 * b + 2 * knobSize;
    clipGridColumnWidth = 2 * baseUnit;
    trackListHeaderHeight = 2 * b + controlHeight + spacingSize;
    // Fonts can grow faster than the interface on a dense screen, so the row follows the font: 18
    // + 2 * 20 = 58 at scale 1, and never below a control's height.
    fileRowHeight = juce::jmax (Nearest (6 * b + 2 * fontHeights[3]), controlHeight);

    dialogGap = 10 * b;
    shadowRadius = 4 * b;
    // Needs dialogGap from above: 120 + 12 + 60 = 192 at scale 1.
    dialogHeight = 3 * controlHeight + 4 * b + 2 * dialogGap;
    onScreenKeyboardHeight = spacingSize + 4 * b + 5 * controlHeight + 6 * marginSize;
    onScreenKeyboardMinimumHeight = 3 * controlHeight + 4 * b;
    homeHeaderHeight = 2 * b + tabHeight;
    mixerRowHeight = controlHeight + spacingSize;

    minimumWindowWidth = 13 * baseUnit;
    minimumWindowHeight = b + 2 * marginSize + 9 * controlHeight + 2 * spacingSize + tabHeight;
    // Must stay last, as the roles read track heights, gaps and control sizes set above.
    DeriveRoleValues();
}

void SchemeMetrics::DeriveRoleValues()
{
    const int u = borderUnit;
    skinUnit = u;
    baseSize = baseUnit;
    standardControlWidth = controlWidth;
    narrowControlWidth = Nearest (0.75 * controlWidth);
    buttonHeight = controlHeight;
    labelHeight = spacingSize;
    commonControlHeight = controlHeight;
    nameWidth = wideControlWidth;
    panThumbWidth = panControlSize;
    dialogMargin = marginSize;
    dialogSpacing = dialogGap;
    dragThreshold = dragDistance;
    zoomDragLength = longDragDistance;
    panelMargin = 4 * u;
    contentInset = 10 * u;
    itemInset = 2 * u;
    // Follows the base unit alone, so a ratio of 2 lowers rowHeight to 32 but leaves this at 40.
    // The separator's integer division then gives 13.
    menuRowHeight = Nearest (0.62 * baseSize);
    separatorRowHeight = menuRowHeight / 3;
    minimumMenuWidth = baseSize;
    listScrollBarWidth = scrollBarWidth;
    // Rounding can use up the whole bar at tiny scales: at 0.17 the bar is 2 and the unit 1,
    // leaving 0, which becomes 1.
    listThumbWidth = juce::jmax (1, scrollBarWidth - 2 * u);
    scrollBarArrowSize = glyphSize;
    minimumThumbWidth = spacingSize;
    viewScrollBarWidth = baseSize;
    listFontHeight = fontHeights[1];
    lineThickness = defaultLineThickness;
    // Follows the scale, unlike lineThickness, which stays at 1: at scale 2 they are 2 and 1.
    outlineThickness = (float) scale;
    buttonFontHeight = fontHeights[1];
    smallFontHeight = fontHeights[0];
    circularButtonFontHeight = fontHeights[2];
    dialogTextHeight = fontHeights[2];

    border = u;
    margin = marginSize;
    unitSize = baseUnit;
    rowHeight = controlHeight;
    extraRowHeight = Nearest (controlHeight / 0.62);
    tallRowHeight = extraRowHeight;
    effectKnobSize = effectControlWidth;
    smallKnobSize = knobSize;
    wideButtonWidth = wideControlWidth;
    textMargin = 2 * u;
    tickSize = glyphSize;
    sliderMargin = spacingSize;
    rowIndent = marginSize;
    scrollThumbThickness = scrollBarWidth;
    minimumMeterWidth = smallGap;
    closeCircleSize = closeButtonSize;
    narrowTrackRowHeight = controlHeight + 2 * u;
    timelineTrackRowHeight = defaultTrackHeight;
    clipTrackRowHeight = defaultTrackHeight;
}

int SchemeMetrics::GetTrackHeight (int index) const noexcept
{
    // Index 0 is a separate, lower height, 69 at scale 1. Index 1 gives 109 and 6 gives 109 + 5 *
    // 40 = 309; larger indexes also give 309, and negative ones 109.
    if (index == 0)
        return defaultTrackHeight;
    return baseTrackHeight + (juce::jlimit (1, numberOfTrackHeights, index) - 1) * controlHeight;
}
