#pragma once

#include "home/lessons/LessonEditorContent.h"
#include "server/GuiCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The lesson editor beside the main window, made by the main window content while the option
    lesson_editor_mode is on: it follows the current song's lesson through the server's
    notifications. Made and deleted on the message thread. */
class LessonEditorWindow : public juce::DocumentWindow,
                           public GuiCallback
{
public:
    LessonEditorWindow();
    ~LessonEditorWindow() override;

    LessonEditorContent& GetEditor() noexcept { return *content; }

    void UpdateGui (const ServerNotification& notification) override;
    void closeButtonPressed() override {}

private:
    LessonEditorContent* content = nullptr;
};
