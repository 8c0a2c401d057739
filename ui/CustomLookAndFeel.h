#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SchemePalette;

/** The program-wide look-and-feel: menus, buttons, toggles, tick boxes, combo boxes, labels,
    sliders and knobs, scroll bars, tabs, file rows and title bars in the window scheme's skin.
    Its drawing reads the scheme at every call, so a colour-mode switch shows at the next
    repaint; its colour ids are set again whenever the scheme applies its colours. Message
    thread. */
class CustomLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** The program's own colour ids, read by its buttons. */
    enum ColourIds
    {
        buttonColourId = 10000,
        secondButtonColourId = 10001,
        buttonOutlineOffColourId = 10002,
        orangeColourId = 10003,
        greenColourId = 10004,
        pinkColourId = 10005,
        yellowColourId = 10006,
        blueColourId = 10007,
        buttonOutlineOnColourId = 10008,
        // A button's own border colours, preferred when both are set on it.
        buttonBorderOffColourId = 666,
        buttonBorderOnColourId = 667
    };
    static constexpr int numIcons = 10;
    static constexpr float minimumButtonFontHeight = 5.0f;

    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    /** Sets the colour ids from the palette. */
    void ApplySchemeColours (const SchemePalette& palette);
    /** Applies the scheme's colours on this look-and-feel and the default one's overrides. */
    static void ApplyColours (juce::LookAndFeel& target, const SchemePalette& palette);

    /** The rounded body of a control. */
    void DrawControlPanel (juce::Graphics& g, bool on, int x, int y, int width, int height, juce::Colour fill,
                           juce::Colour outline, bool brighten, bool pressed, float alpha);
    const juce::Drawable* GetIcon (int index) const;

    // ScrollBar
    bool areScrollbarButtonsVisible() override { return true; }
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int direction, bool vertical,
                              bool mouseOver, bool pressed) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override { return 50; }
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize (juce::ScrollBar&) override;

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool mouseOver,
                               bool buttonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool mouseOver, bool buttonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool mouseOver, bool buttonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled,
                      bool mouseOver, bool buttonDown) override;

    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    /** A row of the file browser's list; a null or empty icon shows the folder or document image
        of the given look-and-feel. */
    static void DrawFileRow (juce::Graphics&, juce::LookAndFeel& lookAndFeel, int width, int height,
                             const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected);

    // PopupMenu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getMenuWindowFlags() override { return 0; }
    int getDefaultMenuBarHeight() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&) override;

    // ComboBox
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Label
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // Slider
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                     float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                     juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Windows
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;

    // TabbedButtonBar
    int getTabButtonOverlap (int) override { return 0; }
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int) override {}

    /** Whether the main window is maximised, for the title bar's restore image. */
    static void SetMainWindowMaximisedQuery (std::function<bool()> query);

private:
    void BuildIcons();
    std::vector<std::unique_ptr<juce::Drawable>> icons;
};

/** The main menu's look-and-feel: the same drawing. */
class MainMenuLookAndFeel : public CustomLookAndFeel
{
};

/** The program's look-and-feel, or null before start-up made it. */
CustomLookAndFeel* GetCustomLookAndFeel() noexcept;
/** Makes it after the scheme, with the font name as its sans-serif face, as the default. */
void CreateCustomLookAndFeel (const juce::String& fontName);
void DeleteCustomLookAndFeel();

/** A scroll-bar thumb or mark along a segment. */
void DrawScrollThumb (juce::Graphics& g, juce::Line<float> segment, float thickness, juce::Colour colour);
/** A rounded add button labelled "+ " and the text; nothing while the live mode is on. */
void DrawAddButton (juce::Graphics& g, const juce::String& text, int width, int height, bool highlighted);
