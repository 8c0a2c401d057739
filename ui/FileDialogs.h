#pragma once

#include "ui/CommonDialog.h"
#include "ui/FileBrowserBig.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The folder of the last audio import: the audio browsers start there; the load dialog writes
    it. Message thread. */
juce::File GetLastAudioImportFolder();
void SetLastAudioImportFolder (const juce::File& folder);

/** A file name equals its legal form: none of " # @ , ; : < > * ^ | ? \ / and at most 128
    characters. */
bool IsLegalFileName (const juce::String& name);
/** The refusal's message: "<lead> "<name>" has illegal characters in it. Pick another name
    without " # @ , ; : < > * ^ | ? \ /". */
juce::String IllegalNameMessage (const juce::String& lead, const juce::String& name);

/** The program's own modal file chooser: a dialog over most of the main window holding a
    FileBrowserBigComponent, whose pick becomes one full path. The caller reads it through
    GetFileName when its listener hears 1. Message thread. */
class BigFileBrowserDialog : public CommonDialog,
                             public juce::FileBrowserListener,
                             public juce::TextEditor::Listener,
                             public ModalDialogListener
{
public:
    BigFileBrowserDialog (const juce::String& title, int mode, const juce::File& startLocation, const juce::String& patternOrExtension,
                          const juce::String& description, const juce::String& defaultName, bool acceptFolder);
    ~BigFileBrowserDialog() override;

    const juce::String& GetFileName() const noexcept { return chosenPath; }
    juce::File GetCurrentFile() const { return browser->GetNamedFile(); }
    int GetNumSelectedFiles() const { return browser->GetNumSelectedFiles(); }
    juce::File GetSelectedFile (int index) const { return browser->GetSelectedFile (index); }
    FileBrowserBigComponent& GetBrowser() noexcept { return *browser; }
    CommonDialog* GetOverwritePrompt() const noexcept { return overwritePrompt.getComponent(); }

    /** What Ok does: returns the path, or enters a folder, or asks first. */
    void Confirm();

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;

    void selectionChanged() override;
    void fileClicked (const juce::File& file, const juce::MouseEvent& event) override;
    void fileDoubleClicked (const juce::File& file) override;
    void browserRootChanged (const juce::File&) override {}
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void DialogFinished (CommonDialog* dialog, int result) override;

protected:
    juce::Component* GetTextInput() override;
    bool auditionOnClick = true;

private:
    /** The file a confirmed save writes, which an existing one asks before it is replaced. */
    juce::File SavedFile() const;
    void UpdateOkButton();
    void EnterFolder (const juce::File& folder);

    // Before the browser: its scanning thread reads the filter until the browser is gone.
    std::unique_ptr<juce::WildcardFileFilter> filter;
    std::unique_ptr<FileBrowserBigComponent> browser;
    juce::String chosenPath;
    juce::String patternOrExtension;
    int mode;
    bool acceptFolder;
    juce::Component::SafePointer<CommonDialog> overwritePrompt;
};

/** Loads the chosen file or files through the server when confirmed. */
class BigLoadFileDialog : public BigFileBrowserDialog
{
public:
    BigLoadFileDialog (int dataKind, const juce::String& title, int mode, const juce::File& startLocation, const juce::String& pattern,
                       const juce::String& description, int soundSlot, bool addDrumSoundFirst, bool acceptFolder);

    void CloseDialog (int result) override;

private:
    void LoadAudioFiles();

    int dataKind, soundSlot;
    bool addDrumSoundFirst;
};

/** Saves the object of its kind to the chosen path through the server when confirmed. */
class BigSaveFileDialog : public BigFileBrowserDialog
{
public:
    BigSaveFileDialog (int dataKind, const juce::String& title, const juce::File& startLocation, const juce::String& extension,
                       const juce::String& description, const juce::String& defaultName);

    void CloseDialog (int result) override;

private:
    int dataKind;
};

/** The mixdown's file chooser, with the choice of the entire song or the loop region. */
class MixdownSongDialog : public BigFileBrowserDialog
{
public:
    MixdownSongDialog (const juce::String& title, int mode, const juce::File& startLocation, const juce::String& extension,
                       const juce::String& description, const juce::String& defaultName);

    bool IsEntireSong() const { return entireSongToggle->getToggleState(); }
    juce::ToggleButton& GetEntireSongToggle() noexcept { return *entireSongToggle; }
    juce::ToggleButton& GetLoopRegionToggle() noexcept { return *loopRegionToggle; }
    void LayoutContent() override;

private:
    std::unique_ptr<ToggleButtonControl> entireSongToggle, loopRegionToggle;
};
