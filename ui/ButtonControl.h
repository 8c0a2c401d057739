#pragma once

#include "plugins/ParameterValueObject.h"
#include "ui/BaseGuiControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's button: a text button with a server address that acts on the press, may send
    its toggle value to the server and poll the server's answer every 100 ms while showing,
    has on and off texts and images, a desaturated look when disabled and a learn badge.
    Message thread. */
class ButtonControl : public juce::TextButton,
                      public BaseGuiControl,
                      public juce::Timer,
                      public ParameterValueObject::AsynchronousListener
{
public:
    static constexpr int pollPeriodMs = 100;

    ButtonControl();
    explicit ButtonControl (const juce::String& text);
    ~ButtonControl() override;

    virtual juce::Font GetFont() const { return font; }
    virtual void SetFont (const juce::Font& newFont) { font = newFont; }
    /** The font the last paint drew the text in: the button's own, shrunk to fit a long word. */
    juce::Font GetDrawnFont() const { return drawnFont; }
    void SetDrawnFont (const juce::Font& f) { drawnFont = f; }

    void SetSendsServerValue (bool sends);
    bool GetSendsServerValue() const noexcept { return sendsServerValue; }
    void SetSelectsOnClick() noexcept { selectsOnClick = true; }
    void SetToggleTexts (const juce::String& on, const juce::String& off);
    void SetToggleImages (const juce::Image& on, const juce::Image& off, int xOffset);
    void SetImage (const juce::Image& newImage, int xOffset, int yOffset);
    void SetIconPath (const juce::Path& path);
    void SetButtonColour (juce::Colour colour);
    void ClearBorderColours();

    const juce::Image& GetImage() const noexcept { return image; }
    const juce::Image& GetOffImage() const noexcept { return offImage; }
    const juce::Image& GetDisabledImage() const noexcept { return disabledImage; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    void ServerValueChanged (const ServerNotification& notification) override;
    void SetParameterTarget (int parameterIndex) override;
    void AsynchronousValueChanged (ParameterValueObject* parameter) override;

protected:
    void ShowToggleText();

private:
    void Construct();

    bool sendsServerValue = false;
    juce::Font font, drawnFont;
    juce::Image image, offImage, disabledImage;
    int imageX = 0, imageY = 0;
    juce::String onText, offText;
    bool selectsOnClick = false;
};

/** Sets the border colours and both button colours transparent. */
void MakeButtonTransparent (juce::Button& button);

/** A title-bar button: one scheme image, no background. */
class WindowButtonControl : public ButtonControl
{
public:
    WindowButtonControl();
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;
};

/** Closes an open curve editor first, and only then the editor. */
class CloseEditorButton : public ButtonControl,
                          public juce::Button::Listener
{
public:
    CloseEditorButton();
    ~CloseEditorButton() override;
    void buttonClicked (juce::Button*) override;
};
