#pragma once

#include "ui/ButtonControl.h"
#include "ui/ModalDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The lesson bubble: the step's title, text and picture, the lesson's progress, and the Back,
    Next, Restart Lesson and More Lessons buttons. Its buttons and keys drive the lesson through
    the command server; it asks before a lesson is left early. Message thread. */
class LessonBubble : public juce::Component,
                     private juce::Button::Listener,
                     private ModalDialogListener
{
public:
    LessonBubble();
    ~LessonBubble() override;

    void SetTitle (const juce::String& text);
    void SetText (const juce::String& text);
    /** A valid image is shown above the text, at its own size; none removes it. */
    void SetImage (const juce::Image& image);
    void SetStepPosition (int index, int count);
    /** Each shows or hides its button and hides Restart Lesson and More Lessons. */
    void ShowBackButton (bool show);
    void ShowNextButton (bool show);
    /** Restart Lesson and More Lessons shown or hidden; Next and Back the opposite. */
    void ShowFinishButtons (bool show);

    /** Asks before leaving a lesson that is not at its last step, unless in lesson editor
        mode; closes it otherwise. */
    void RequestClose();

    juce::Button& GetBackButton() noexcept { return back; }
    juce::Button& GetNextButton() noexcept { return next; }
    juce::Button& GetRestartButton() noexcept { return restart; }
    juce::Button& GetMoreLessonsButton() noexcept { return moreLessons; }
    const juce::String& GetText() const noexcept { return text; }
    const juce::Label& GetTitleLabel() const noexcept { return title; }
    juce::Rectangle<int> GetTextArea() const noexcept { return textArea; }
    juce::Component* GetImageComponent() const noexcept { return image.get(); }

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void buttonClicked (juce::Button* button) override;
    void DialogFinished (CommonDialog* dialog, int result) override;
    void Next();
    void Back();
    void PaintProgress (juce::Graphics& g);

    /** The title keeps its own bold font, which the program's look-and-feel would replace. */
    struct TitleLook : juce::LookAndFeel_V4
    {
        juce::Font getLabelFont (juce::Label& label) override { return label.getFont(); }
    } titleLook;
    juce::Label title;
    juce::String text;
    std::unique_ptr<juce::ImageComponent> image;
    juce::Rectangle<int> textArea;
    ButtonControl back { "Back" }, next { "Next" }, restart { "Restart Lesson" }, moreLessons { "More Lessons" };
    int stepIndex = 0, stepCount = 0;
};
