#pragma once

#include "home/editors/EditorRegistration.h"
#include "home/editors/EditorStatusBox.h"
#include "home/languages/LanguageInfo.h"
#include "online/client/ClientTargets.h"
#include "ui/TextEditorControl.h"

#include <array>
#include <mutex>
#include <vector>

/** The language administrator's form for the service's language list: one language at a time,
    added or updated with one request each. The list comes from the service only: an update
    changes the record it sends, and the listed languages change when the service's new list
    arrives, so a refusal leaves them as the service last sent them. The client's thread reads
    the list into a pending copy and the record sent under one lock; everything else runs on
    the message thread. */
class EditLanguagesDialog : public CommonDialog,
                            public juce::MessageListener,
                            public juce::ComboBox::Listener,
                            public juce::TextEditor::Listener,
                            private ClientTargets::Editor
{
public:
    EditLanguagesDialog();
    ~EditLanguagesDialog() override;

    enum Field { code, name, region, imageUrl, windowsFont, windows7Font, windows8Font, windows81Font, windows10Font,
                 androidFont, osxFont, iosFont, fieldCount };

    void handleMessage (const juce::Message& message) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void CloseDialog (int result) override;
    void LayoutContent() override;

    /** Whether the form may be sent; with focus, the first failing field takes the focus. */
    bool IsFormValid (bool moveFocus);

    juce::ComboBox& GetChooser() noexcept { return chooser; }
    juce::ComboBox& GetNumberOrderBox() noexcept { return numberOrder; }
    TextEditorControl& GetField (Field field) noexcept { return *fields[(size_t) field]; }
    ButtonControl& GetUpdateButton() noexcept { return updateButton; }
    const std::vector<LanguageInfo>& GetLanguages() const noexcept { return languages; }
    const LanguageInfo& GetEditRecord() const noexcept { return editRecord; }
    const juce::String& GetPendingCode() const noexcept { return pendingCode; }
    bool IsStatusBoxOpen() const { return statusBox.IsOpen(); }

private:
    // Client thread, under the lock.
    void ReadLanguageList (const juce::XmlElement& reply) override;
    std::optional<ClientTargets::LanguageRecord> GetEditedLanguage() override;

    void FillChooser();
    void ShowLanguage (int index);
    void UpdateButtonState();
    LanguageInfo ReadForm() const;

    EditorStatusBox statusBox;
    std::vector<LanguageInfo> languages;
    LanguageInfo editRecord;
    bool adding = false;
    juce::String pendingCode;
    int selectedIndex = -1;

    std::mutex lock;
    std::optional<std::vector<LanguageInfo>> pendingLanguages;
    ClientTargets::LanguageRecord sentRecord;

    juce::ComboBox chooser, numberOrder;
    std::array<juce::Label, fieldCount + 2> labels;   // chooser, the fields, number order
    std::array<std::unique_ptr<TextEditorControl>, fieldCount> fields;
    ButtonControl updateButton;
    EditorRegistration registration { ClientTargets::Window::languageEditor };
};
