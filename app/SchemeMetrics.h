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

    /** Milliseconds: one button class's time and the song view's panel animations. */
    static constexpr int buttonTime = 700, panelAnimationTime = 300;

private:
    void SetBaseValues (const Inputs& inputs);
    void ScaleValues (double scale, double dpi);
    void DeriveValues();
};
