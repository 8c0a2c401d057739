#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The scaled sizes of the interface, in pixels unless the type says otherwise. Built in three
    steps: base values at scale 1, scaling (ints rounded to the nearest), then the values
    derived from the scaled ones. A plain value: copy it freely. */
struct SchemeMetrics
{
    /** What the base values take from outside: the options corner_size and
        min_timeline_grid_pixel_size, and the screen's dpi for the font scale. */
    struct Inputs
    {
        float cornerSize = 4.0f;
        int timelineGridMinimum = 10;
        double dpi = 96.0;

        /** From the options record and the display figures found at start-up. */
        static Inputs FromOptions();
    };

    /** The default control width-to-height ratio of the options (1 / 0.62). */
    static constexpr double optionsDefaultRatio = 1.0 / 0.62;

    SchemeMetrics() { Build (1.0, optionsDefaultRatio, {}); }

    /** All three steps for the scale and the control width-to-height ratio. */
    void Build (double scale, double ratio, const Inputs& inputs);

    /** interface scale x sqrt (dpi / 360) when the dpi is above 360, else the interface scale. */
    static double FontScale (double scale, double dpi) noexcept;

    /** Index 0: the default track height; otherwise the index limited to 1..6 gives the base
        track height plus (index - 1) control heights. */
    int GetTrackHeight (int index) const noexcept;

    double scale = 1.0, ratio = optionsDefaultRatio;

    int minimumWindowWidth = 0, minimumWindowHeight = 0;
    float cornerSize = 0.0f;
    std::array<float, 5> fontHeights {};
    float lockScreenFontHeight = 0.0f;
    int dragDistance = 0, longDragDistance = 0, timelineGridMinimum = 0, thinLineWidth = 0, baseUnit = 0;
    int controlWidth = 0, wideControlWidth = 0, extraWideControlWidth = 0, thirdControlHeight = 0;
    int controlHeight = 0, doubleControlHeight = 0, tabHeight = 0;
    float defaultLineThickness = 0.0f, glowStepCount = 0.0f, glowStartAlpha = 0.0f;
    int homeOptionTileWidth = 0, homeOptionTileHeight = 0, songTileWidth = 0, songTileHeight = 0;
    int storeTileWidth = 0, storeTileHeight = 0, largeStoreTileWidth = 0, largeStoreTileHeight = 0;
    int processorControlMargin = 0, trackHeaderInset = 0, knobSize = 0, effectControlWidth = 0;
    int glyphSize = 0, spacingSize = 0, listItemWidth = 0, scrollBarWidth = 0, panControlSize = 0;
    int editorMinimumItemWidth = 0, editorHandleSize = 0, innerMargin = 0, bottomMargin = 0;
    int marginSize = 0, smallGap = 0;
    int referenceWindowWidth = 0, referenceWindowHeight = 0;
    int borderUnit = 0, processorSlots = 0, drumChainSlots = 0, sendSlots = 0;
    int listBoxRowHeight = 0, processorItemWidth = 0;
    int defaultTrackHeight = 0, baseTrackHeight = 0;
    int wideTrackHeaderWidth = 0, normalTrackHeaderWidth = 0, narrowTrackHeaderWidth = 0;
    int dropDownWidth = 0, dialogColumnUnit = 0;
    int songGridColumns = 0, songGridRows = 0;
    juce::Rectangle<int> pluginWindowDefaultRectangle;
    int pluginViewInset = 0, inspectorWidth = 0, wideInspectorWidth = 0, clipGridColumnWidth = 0;
    int trackListHeaderHeight = 0, editorValueHeight = 0, minimumNoteWidth = 0, noteInsetLimit = 0;
    int processorLineWidth = 0, numberOfTrackHeights = 0;
    double defaultControlWidthToHeightRatio = 0.0;
    int fileRowHeight = 0, titleLogoWidth = 0, bigLogoSize = 0, dialogWidth = 0, wideDialogWidth = 0;
    int dialogHeight = 0, onScreenKeyboardHeight = 0, onScreenKeyboardMinimumHeight = 0;
    float strokeWidth = 0.0f;
    int homeLogoWidth = 0, homeLogoHeight = 0;
    int homeHeaderHeight = 0, mixerRowHeight = 0, dialogGap = 0, shadowRadius = 0;
    double iconScale = 0.0;
    int closeButtonSize = 0, windowBorderWidth = 0, lessonBubbleWidth = 0;
    /** The piano roll's largest row height (its smallest is a quarter of it). */
    int pianoRollLargestRowHeight = 0;

    //==============================================================================
    // The role layer: the sizes the toolkit and the editors read by role, each derived from
    // the values above after every rebuild (already scaled). Fixed rules:
    //   panelMargin = 4 U, contentInset = 10 U, itemInset = 2 U (U = skinUnit = borderUnit);
    //   menuRowHeight = round (0.62 x baseSize), separatorRowHeight = menuRowHeight / 3,
    //   minimumMenuWidth = baseSize; disabledAlpha 0.35.
    // The editors' names map onto the scheme's own values: unitSize = baseUnit,
    // rowHeight = controlHeight, smallKnobSize = knobSize, and the editors' knob (unit size less
    // two borders, 59 at scale 1) is effectKnobSize = effectControlWidth: the name knobSize
    // already belongs to the scheme's knob, which the editors call their small knob.
    // The values no rule fixes (the choice of this scheme, at scale 1):
    //   | role                      | value                       | at 1 |
    //   | narrowControlWidth        | round (0.75 x controlWidth) | 49   |
    //   | nameWidth                 | wideControlWidth            | 98   |
    //   | panThumbWidth             | panControlSize              | 16   |
    //   | dialogMargin, dialogSpacing | marginSize, dialogGap     | 15, 30 |
    //   | dragThreshold             | dragDistance                | 10   |
    //   | zoomDragLength            | longDragDistance            | 100  |
    //   | listScrollBarWidth        | scrollBarWidth              | 14   |
    //   | listThumbWidth            | scrollBarWidth - 2 U        | 8    |
    //   | scrollBarArrowSize        | glyphSize                   | 16   |
    //   | minimumThumbWidth         | spacingSize                 | 20   |
    //   | viewScrollBarWidth        | baseSize                    | 65   |
    //   | listFontHeight            | font height 2               | 13   |
    //   | lineThickness             | defaultLineThickness        | 1.0  |
    //   | outlineThickness          | 1.0 x scale                 | 1.0  |
    //   | disabledTextAlpha         | 0.5                         |      |
    //   | hoverAmount               | 0.06                        |      |
    //   | knobGapAngle (degrees)    | 60                          |      |
    //   | knobBodyProportion        | 0.7                         |      |
    //   | buttonFontHeight, smallFontHeight | font heights 2 and 1 | 13, 11 |
    //   | circularButtonFontHeight, dialogTextHeight | font height 3 | 15 |
    //   | textMargin                | 2 x border                  | 6    |
    //   | tickSize, sliderMargin, rowIndent | glyphSize, spacingSize, marginSize | 16, 20, 15 |
    //   | scrollThumbThickness      | scrollBarWidth              | 14   |
    //   | minimumMeterWidth         | smallGap                    | 6    |
    //   | closeCircleSize           | closeButtonSize             | 26   |
    //   | autoScrollPeriodMs, dialogAnimationTimeMs | 50, 200 ms  |      |
    //   | narrowTrackRowHeight      | controlHeight + 2 x border  | 46   |
    //   | timelineTrackRowHeight, clipTrackRowHeight | defaultTrackHeight | 69 |
    int skinUnit = 0, baseSize = 0, standardControlWidth = 0, narrowControlWidth = 0, buttonHeight = 0;
    int labelHeight = 0, commonControlHeight = 0, nameWidth = 0, panThumbWidth = 0;
    int dialogMargin = 0, dialogSpacing = 0, dragThreshold = 0, zoomDragLength = 0;
    int panelMargin = 0, contentInset = 0, itemInset = 0;
    int menuRowHeight = 0, separatorRowHeight = 0, minimumMenuWidth = 0;
    int listScrollBarWidth = 0, listThumbWidth = 0, scrollBarArrowSize = 0, minimumThumbWidth = 0, viewScrollBarWidth = 0;
    float listFontHeight = 0.0f, lineThickness = 0.0f, outlineThickness = 0.0f;
    float buttonFontHeight = 0.0f, smallFontHeight = 0.0f, circularButtonFontHeight = 0.0f, dialogTextHeight = 0.0f;
    int border = 0, margin = 0, unitSize = 0, rowHeight = 0, tallRowHeight = 0, effectKnobSize = 0, smallKnobSize = 0;
    int wideButtonWidth = 0, textMargin = 0, tickSize = 0, sliderMargin = 0, rowIndent = 0, scrollThumbThickness = 0;
    int minimumMeterWidth = 0, closeCircleSize = 0;
    int narrowTrackRowHeight = 0, timelineTrackRowHeight = 0, clipTrackRowHeight = 0;
    /** The extra row height of a clip-view track of the default height: control height / 0.62. */
    int extraRowHeight = 0;

    static constexpr float disabledAlpha = 0.35f, disabledTextAlpha = 0.5f, hoverAmount = 0.06f;
    static constexpr float knobGapAngle = 60.0f, knobBodyProportion = 0.7f;
    static constexpr int autoScrollPeriodMs = 50, dialogAnimationTimeMs = 200;

    /** Milliseconds: one button class's time and the song view's panel animations. */
    static constexpr int buttonTime = 700, panelAnimationTime = 300;

private:
    void SetBaseValues (const Inputs& inputs);
    void ScaleValues (double scale, double dpi);
    void DeriveValues();
    void DeriveRoleValues();
};
