/*
 * Declares one window object that owns its pages' controls and is also the listener for them: the
 * button, drop-down, knob, text and server callbacks are overrides of the same class, so a handler
 * must tell its sender apart by the pointer or reference it receives. Builder methods hand back
 * pages as owning pointers, while the controls stay members of the dialog and are lent out through
 * the accessors. Two static setters supply the MIDI device list and the calibration window from
 * outside, shared by all instances. References from the accessors are valid only while the dialog
 * lives.
 */
#pragma once

#include "server/GuiCallback.h"
#include "ui/ButtonControl.h"
#include "ui/CommonDialog.h"
#include "ui/DropDownListBox.h"
#include "ui/KnobControl.h"
#include "ui/ModalDialogListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// These types are used below only through pointers and references, so declaring their names is
// enough here. A file that calls methods on what an accessor returns must include the header of
// that control itself.
class FileDirectoryControl;
class HorizontalFillSlider;
class PropertiesDialog;
class TextEditorControl;

/** The program's settings: pages Interface, General, Audio, MIDI Input, MIDI Output and Plugins
    in a tabbed component with the tabs at the left. The interface scale, button height,
    keyboard width, colour mode, draw modes, wave-scroller speed, audio device and plug-in scans
    act at once; everything else is written on Ok (result 1), after which the options are
    saved; Escape (result 0) writes none of it. Loaded as a ReWire device it has no audio or
    MIDI pages. Message thread. */
class OptionsDialog : public CommonDialog,
                      public DropDownListBoxListener,
                      public KnobListener,
                      public ModalDialogListener,
                      public GuiCallback,
                      public juce::TextEditor::Listener
{
public:
    /** Start page 5 opens the Interface page, 1 the Audio page; others the first. */
    explicit OptionsDialog (int startPage);
    // Must stay defined out of line. Deleting the unique_ptr members needs the complete types, and
    // several of them, Tabs included, are only declared in this header; a destructor defaulted
    // here would not compile for its users.
    ~OptionsDialog() override;

    /** The MIDI devices present, inputs or outputs; the system's unless a test replaces them. */
    using MidiDeviceProvider = std::function<juce::StringArray (bool outputs)>;
    // Static, so a replacement holds for the whole process and for later dialogs too; a test that
    // sets one has to put the old behaviour back itself.
    static void SetMidiDeviceProvider (MidiDeviceProvider provider);

    /** Opens the recording calibration window (which reports to the listener when it closes);
        the calibration window's subsystem installs it. Without one the button is disabled. */
    using CalibrationOpener = std::function<void (ModalDialogListener& listener)>;
    // The opener receives a ModalDialogListener reference, an interface this dialog implements, so
    // the dialog can pass itself and get the calibration result through DialogFinished.
    static void SetCalibrationOpener (CalibrationOpener opener);

    void CloseDialog (int result) override;
    void LayoutContent() override;
    void buttonClicked (juce::Button* button) override;
    void DropDownSelectionChanged (DropDownListBox* box) override;
    void KnobValueChanged (KnobControl* knob, const juce::MouseEvent& event) override;
    void KnobReleased (KnobControl* knob, const juce::MouseEvent& event) override;
    // Can be called for more than one window, as calibration and fullScanWarning show, so the
    // dialog pointer and the pending flags matter as much as the result.
    void DialogFinished (CommonDialog* dialog, int result) override;
    void UpdateGui (const ServerNotification& notification) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

    // The pages and their controls, for the window's users and tests.
    juce::TabbedComponent& GetTabs() noexcept;
    juce::String GetCurrentPageName() const;
    // The returned pointer does not own the page; ownership stays with the dialog. Callers should
    // be ready for null when no page has the given name, for instance an audio page in a ReWire
    // device.
    PropertiesDialog* GetPage (const juce::String& name) const;

    // Dereferences the owning pointer without a check, so this and the other accessors that do the
    // same may be called only once their control has been created.
    HorizontalFillSlider& GetScaleSlider() noexcept { return *scaleSlider; }
    HorizontalFillSlider& GetButtonHeightSlider() noexcept { return *buttonHeightSlider; }
    HorizontalFillSlider& GetKeyboardWidthSlider() noexcept { return *keyboardWidthSlider; }
    juce::ToggleButton& GetOpenGlToggle() noexcept { return openGlToggle; }
    juce::ToggleButton& GetPlayNotesToggle() noexcept { return playNotesToggle; }
    DropDownListBox& GetClipDrawModeBox() noexcept { return clipDrawModeBox; }
    DropDownListBox& GetWaveScrollerSpeedBox() noexcept { return waveScrollerSpeedBox; }
    DropDownListBox& GetMiniPatternColourBox() noexcept { return miniPatternColourBox; }
    DropDownListBox& GetColourModeBox() noexcept { return colourModeBox; }

    TextEditorControl& GetDeviceNameEditor() noexcept { return *deviceNameEditor; }
    juce::ToggleButton& GetQwertyToggle() noexcept { return qwertyToggle; }
    // Returns a pointer where its neighbours return references, because this toggle may not exist;
    // test for null before use.
    juce::ToggleButton* GetAlienwareToggle() noexcept { return alienwareToggle.get(); }
    juce::ToggleButton& GetFollowCursorToggle() noexcept { return followCursorToggle; }
    DropDownListBox& GetAutosaveBox() noexcept { return autosaveBox; }
    juce::ToggleButton& GetAutomaticDownloadToggle() noexcept { return automaticDownloadToggle; }
    juce::ToggleButton& GetManualDownloadToggle() noexcept { return manualDownloadToggle; }

    // Null until a device box has been created, so unlike the buffer size box, which is a plain
    // member, it needs a check.
    DropDownListBox* GetDeviceBox() noexcept { return deviceBox.get(); }
    DropDownListBox& GetBufferSizeBox() noexcept { return bufferSizeBox; }
    ButtonControl& GetPlayAudioButton() noexcept { return playAudioButton; }
    ButtonControl& GetCalibrateButton() noexcept { return calibrateButton; }
    juce::Label& GetLatencyLabel() noexcept { return latencyLabel; }
    DropDownListBox& GetLowInputBox() noexcept { return lowInputBox; }
    DropDownListBox& GetHighInputBox() noexcept { return highInputBox; }
    DropDownListBox& GetLowOutputBox() noexcept { return lowOutputBox; }
    DropDownListBox& GetHighOutputBox() noexcept { return highOutputBox; }
    juce::ToggleButton& GetMultiCoreToggle() noexcept { return multiCoreToggle; }

    int GetNumMidiInputBoxes() const noexcept { return (int) midiInputBoxes.size(); }
    // The slot is not checked: it must lie from 0 to GetNumMidiInputBoxes() - 1, so with three
    // boxes 0, 1 and 2 are valid. A negative slot turns into a huge unsigned index. The output
    // accessor has the same rule with its own count.
    DropDownListBox& GetMidiInputBox (int slot) noexcept { return *midiInputBoxes[(size_t) slot]; }
    int GetNumMidiOutputBoxes() const noexcept { return (int) midiOutputBoxes.size(); }
    DropDownListBox& GetMidiOutputBox (int slot) noexcept { return *midiOutputBoxes[(size_t) slot]; }
    juce::ToggleButton& GetInvertExpressionToggle() noexcept { return invertExpressionToggle; }
    juce::ToggleButton& GetBeatClockToggle() noexcept { return beatClockToggle; }
    juce::ToggleButton& GetBlockExpressionToggle() noexcept { return blockExpressionToggle; }
    juce::ToggleButton& GetSongPositionToggle() noexcept { return songPositionToggle; }
    juce::ToggleButton& GetInvertSustainToggle() noexcept { return invertSustainToggle; }
    juce::ToggleButton& GetNotesThroughToggle() noexcept { return notesThroughToggle; }
    juce::ToggleButton& GetCcsThroughToggle() noexcept { return ccsThroughToggle; }

    // The index is unchecked and no accessor gives the number of folders, so the caller must
    // already know how many there are.
    FileDirectoryControl& GetVstFolder (int index) noexcept { return *vstFolders[(size_t) index]; }
    ButtonControl& GetScanForNewButton() noexcept { return scanForNewButton; }
    ButtonControl& GetRescanAllButton() noexcept { return rescanAllButton; }
    juce::ToggleButton& GetScanOnStartupToggle() noexcept { return scanOnStartupToggle; }
    juce::ToggleButton& GetSeparateProcessToggle() noexcept { return separateProcessToggle; }
    juce::ToggleButton& GetDelayCompensationToggle() noexcept { return delayCompensationToggle; }

    /** The latency label's text: latency in samples and the device's rate in kHz. */
    static juce::String MakeLatencyText();

private:
    // Only named here; its definition can change without recompiling the files that include this
    // header.
    class Tabs;

    // The builders return ownership of a finished page in the pointer type that the pages vector
    // stores. The page's controls are members of this dialog, so a page must not delete them.
    std::unique_ptr<PropertiesDialog> BuildGeneralPage();
    std::unique_ptr<PropertiesDialog> BuildAudioPage();
    std::unique_ptr<PropertiesDialog> BuildMidiInputPage();
    std::unique_ptr<PropertiesDialog> BuildMidiOutputPage();
    std::unique_ptr<PropertiesDialog> BuildPluginsPage();
    std::unique_ptr<PropertiesDialog> BuildInterfacePage();
    // The flag has the same sense as in MidiDeviceProvider, true for outputs, which lets one
    // routine serve both directions.
    std::unique_ptr<PropertiesDialog> BuildMidiDevicePage (bool outputs);

    void PrepareBox (DropDownListBox& box, int width);
    // Takes raw pointers and so no ownership; whatever is put in a row must be kept alive by a
    // member, such as a control or an entry in spacers.
    void AddBoxRow (PropertiesDialog& page, const juce::Array<juce::Component*>& boxes);
    void PrepareToggle (juce::ToggleButton& toggle, bool on, int width);
    void ApplyAudioDevice();
    void RefreshAudioPage();
    // Sees the boxes of one direction per call, since inputs and outputs live in separate vectors;
    // a choice among the inputs therefore does not restrict the outputs.
    void UpdateMidiExclusivity (const std::vector<std::unique_ptr<DropDownListBox>>& boxes);
    void StoreVstFolders();
    bool HasUsableVstFolder();
    void Apply();
    void ApplyAudioAndMidi();
    juce::String ScaleLabel (double scale) const;
    juce::String KeyboardWidthLabel (double ratio) const;

    // Constants set in the constructor's initialiser list, in this order, before any other member
    // of this class. An initialiser may use those to its left, but not the reverse.
    const int columnWidth, rowHeight, halfColumn;
    // Members are destroyed in reverse order of declaration: controls first, then the pages, then
    // the tabs. A juce component leaves its parent when it is destroyed, so keep tabs and pages
    // ahead of the controls they show.
    std::unique_ptr<Tabs> tabs;
    std::vector<std::unique_ptr<PropertiesDialog>> pages;

    // Interface
    std::unique_ptr<HorizontalFillSlider> scaleSlider, buttonHeightSlider, keyboardWidthSlider;
    juce::ToggleButton openGlToggle, playNotesToggle;
    DropDownListBox clipDrawModeBox, waveScrollerSpeedBox, miniPatternColourBox, colourModeBox;

    // General
    std::unique_ptr<TextEditorControl> deviceNameEditor;
    juce::ToggleButton qwertyToggle, followCursorToggle;
    // Held by pointer so that it can be absent, while the toggles beside it are plain members and
    // exist from construction.
    std::unique_ptr<juce::ToggleButton> alienwareToggle;
    DropDownListBox autosaveBox;
    juce::ToggleButton automaticDownloadToggle, manualDownloadToggle;

    // Audio
    std::unique_ptr<DropDownListBox> deviceBox;
    juce::String chosenDeviceName;
    DropDownListBox bufferSizeBox;
    ButtonControl playAudioButton, calibrateButton;
    juce::Label latencyLabel;
    DropDownListBox lowInputBox, highInputBox, lowOutputBox, highOutputBox;
    juce::ToggleButton multiCoreToggle;

    // MIDI
    std::vector<std::unique_ptr<DropDownListBox>> midiInputBoxes, midiOutputBoxes;
    juce::ToggleButton invertExpressionToggle, beatClockToggle, blockExpressionToggle, songPositionToggle,
        invertSustainToggle, notesThroughToggle, ccsThroughToggle;

    // Plugins
    std::vector<std::unique_ptr<FileDirectoryControl>> vstFolders;
    ButtonControl scanForNewButton, rescanAllButton;
    juce::ToggleButton scanOnStartupToggle, separateProcessToggle, delayCompensationToggle;

    // Keeps alive components that have no named member, since AddBoxRow takes only raw pointers.
    std::vector<std::unique_ptr<juce::Component>> spacers;
    bool calibrationPending = false, fullScanPending = false;
    bool audioPagesBuilt = false;
    // Does not own the window. It turns null by itself when the window is deleted, so it can be
    // compared with a finishing dialog without touching freed memory.
    juce::Component::SafePointer<CommonDialog> fullScanWarning;

    JUCE_DECLARE_NON_COPYABLE (OptionsDialog)
};
