/*
 * Builds the settings dialog as a set of tabbed pages, fills their controls from the options
 * record and the server, and carries the user's choices back. Scale, audio device, channel range,
 * draw mode and colour mode choices act as soon as they are made, while the toggles, MIDI devices,
 * autosave time and device name wait until the dialog closes with result 1 and Apply reads them.
 * Audio choices go through ApplyAudioDevice, and the engine's load notifications come back through
 * UpdateGui, which refills the audio page. When the program is loaded as a ReWire device the audio
 * and MIDI pages are not built, so code that touches their controls first tests audioPagesBuilt or
 * deviceBox.
 */
#include "app/OptionsDialog.h"

#include "app/AlienwareLightFX.h"
#include "app/AppState.h"
#include "engine/gui/AudioDeviceLists.h"
#include "app/BuildInfo.h"
#include "app/DrawingHelpers.h"
#include "app/EngineGlobals.h"
#include "app/InterfaceScaler.h"
#include "app/MainWindow.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/WindowScheme.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "plugins/PluginScanManager.h"
#include "online/client/ClientServer.h"
#include "ui/FileBrowserBig.h"
#include "ui/KnobFamily.h"
#include "ui/PropertiesDialog.h"
#include "ui/TextEditorControl.h"
#include "ui/UiScheme.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <set>

namespace
{
ServerValue Int (int value) { return ServerValue::FromInt (value); }
ServerValue Bool (bool value) { return ServerValue::FromBool (value); }

// JUCE switches off the other buttons of one parent that carry the same non-zero group id, so the
// two download toggles cannot both be on.
constexpr int downloadRadioGroup = 170;
// Matches the four entries of vst_scan_directories in the options record; the slots run from 0 to
// 3.
constexpr int vstFolderCount = 4;
constexpr int deviceNameRequest = 36;

// The static lives inside the function, so it is constructed at first use and can be set before a
// dialog exists. It holds an empty function until SetMidiDeviceProvider is called.
OptionsDialog::MidiDeviceProvider& MidiDevices()
{
    static OptionsDialog::MidiDeviceProvider provider;
    return provider;
}

// Works like MidiDevices. While it is empty the calibrate button stays disabled, and a click
// handler that still runs finds nothing to call.
OptionsDialog::CalibrationOpener& Calibration()
{
    static OptionsDialog::CalibrationOpener opener;
    return opener;
}

// An installed provider replaces the system's device list completely. The order returned here
// becomes the item order in the MIDI boxes, where a device at position 0 is item 1 because "none"
// comes first.
juce::StringArray PresentMidiDevices (bool outputs)
{
    if (auto& provider = MidiDevices())
        return provider (outputs);
    juce::StringArray names;
    for (const auto& device : outputs ? juce::MidiOutput::getAvailableDevices() : juce::MidiInput::getAvailableDevices())
        names.add (device.name);
    return names;
}

// Untranslated keys, in the order the constructor adds its pages. They are translated both when
// the tab width is measured and when the tab is added, so the measured text is the text shown.
const char* const tabNames[] = { "Interface", "General", "Audio", "MIDI Input", "MIDI Output", "Plugins" };

/** A component that only takes room in a row. */
std::unique_ptr<juce::Component> MakeSpacer (int width, int height)
{
    auto spacer = std::make_unique<juce::Component>();
    spacer->setSize (juce::jmax (1, width), juce::jmax (1, height));
    // Clicks fall through to whatever lies behind, so a spacer takes up room without taking the
    // mouse.
    spacer->setInterceptsMouseClicks (false, false);
    return spacer;
}
}

//==================================================================================================
/** The tabs at the left; a page change hands the keyboard focus back to the dialog, so its
    Escape and Return keep working. */
class OptionsDialog::Tabs : public juce::TabbedComponent
{
public:
    Tabs() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtLeft) { setName ("TabbedComponentEx"); }

    void currentTabChanged (int, const juce::String&) override
    {
        // The tabs have no parent until the dialog adds them, so a page change before that has
        // nowhere to send the focus.
        if (auto* parent = getParentComponent())
            parent->grabKeyboardFocus();
    }
};

//==================================================================================================
void OptionsDialog::SetMidiDeviceProvider (MidiDeviceProvider provider) { MidiDevices() = std::move (provider); }
// Has to be called before the dialog is built for the calibrate button to be usable, since the
// audio page tests the opener once, while it is being built.
void OptionsDialog::SetCalibrationOpener (CalibrationOpener opener) { Calibration() = std::move (opener); }

// Builds the pages first, adds them as tabs, then derives the dialog's size from them. A startPage
// of 5 opens Interface and 1 opens Audio; other values open the first tab. With startPage 1 under
// ReWire there is no audio page to select, so the first tab opens there as well.
OptionsDialog::OptionsDialog (int startPage)
    : CommonDialog (juce::String (BuildInfo::applicationName) + " Settings"),
      // The skin's standard control is a knob's width here, too narrow for the longest choices.
      columnWidth ((int) (2.5 * GetDrawingMetrics().dialogColumnUnit)),
      rowHeight (GetDrawingMetrics().rowHeight),
      halfColumn (columnWidth / 2),
      tabs (std::make_unique<Tabs>()),
      openGlToggle (TRANS ("Use OpenGL (recommended)")),
      playNotesToggle (TRANS ("Play notes in MIDI editor")),
      clipDrawModeBox (TRANS ("Beatwright Pattern Draw Mode"), true, true),
      waveScrollerSpeedBox (TRANS ("Wave Scroller Speed"), true, true),
      miniPatternColourBox (TRANS ("Draw Mini Pattern Color"), true, true),
      colourModeBox (TRANS ("Color Mode"), true, true),
      qwertyToggle (TRANS ("Show on-screen QWERTY keyboard")),
      followCursorToggle (TRANS ("Follow Play Cursor")),
      automaticDownloadToggle (TRANS ("Automatic Download")),
      manualDownloadToggle (TRANS ("Manual Download")),
      playAudioButton (TRANS ("Play Audio")),
      calibrateButton (TRANS ("Calibrate Recording")),
      lowInputBox (TRANS ("Low Input"), true, true),
      highInputBox (TRANS ("High Input"), true, true),
      lowOutputBox (TRANS ("Low Output"), true, true),
      highOutputBox (TRANS ("High Output"), true, true),
      multiCoreToggle (TRANS ("Multi-Core Support")),
      invertExpressionToggle (TRANS ("Invert Expression")),
      beatClockToggle (TRANS ("Listen To MIDI Beat Clock")),
      blockExpressionToggle (TRANS ("Block Expression Pedal")),
      songPositionToggle (TRANS ("Listen To Song Start Position")),
      invertSustainToggle (TRANS ("Invert Sustain")),
      notesThroughToggle (TRANS ("Allow MIDI notes through")),
      ccsThroughToggle (TRANS ("Allow MIDI CCs through")),
      scanForNewButton (TRANS ("Scan For New")),
      rescanAllButton (TRANS ("Rescan All")),
      scanOnStartupToggle (TRANS ("Scan For Plugins On Startup")),
      separateProcessToggle (TRANS ("Plugins Loaded In Separate Processes (extra CPU required)")),
      delayCompensationToggle (TRANS ("Use Plugin Delay Compensation"))
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("OptionsDialog");
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    GetCancelButton().setVisible (false);

    // Tab bar depth: the widest translated tab name, at least the skin's tab width.
    const auto font = GetSchemeFont (3);
    int depth = m.wideControlWidth;
    for (auto* name : tabNames)
        depth = juce::jmax (depth, (int) std::ceil (font.getStringWidthFloat (TRANS (name))) + 6 * m.border);
    tabs->setOutline (0);
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    tabs->setTabBarDepth (depth);
    addAndMakeVisible (*tabs);

    // Under ReWire the three device pages stay null and addTab skips them, which leaves Interface,
    // General and Plugins.
    const bool rewire = IsLoadedAsRewireDevice();
    auto general = BuildGeneralPage();
    auto audio = rewire ? nullptr : BuildAudioPage();
    auto midiIn = rewire ? nullptr : BuildMidiInputPage();
    auto midiOut = rewire ? nullptr : BuildMidiOutputPage();
    auto plugins = BuildPluginsPage();
    InterfaceScaler* scaler = InterfaceScaler::GetInstance();
    // Comes before BuildInterfacePage, because that page asks the scaler where its slider should
    // stand.
    if (scaler != nullptr)
        scaler->CalculateMaxScaleFactor();
    auto interfacePage = BuildInterfacePage();
    // Has to be read here: the page is moved into addTab further down, after which this pointer is
    // null whether or not the page was built.
    audioPagesBuilt = audio != nullptr;

    int startIndex = 0;
    auto addTab = [&] (std::unique_ptr<PropertiesDialog> page, const char* name, bool selected) {
        if (page == nullptr)
            return;
        // The tab count before adding is the index the new tab will get. With all the pages
        // present, Interface takes 0 and General 1, so a selected Audio page records 2.
        if (selected)
            startIndex = tabs->getNumTabs();
        // The final false leaves ownership with the pages vector. Moving the unique_ptr afterwards
        // does not move the page itself, so the pointer given to the tabs stays valid.
        tabs->addTab (TRANS (name), roles.menuBackground, page.get(), false);
        pages.push_back (std::move (page));
    };
    addTab (std::move (interfacePage), tabNames[0], startPage == 5);
    addTab (std::move (general), tabNames[1], false);
    addTab (std::move (audio), tabNames[2], startPage == 1);
    addTab (std::move (midiIn), tabNames[3], false);
    addTab (std::move (midiOut), tabNames[4], false);
    addTab (std::move (plugins), tabNames[5], false);
    tabs->setCurrentTabIndex (startIndex, false);

    if (! rewire)
    {
        // Runs once after the stored devices have been selected, so that a device already used in
        // one slot is disabled in the others before the user changes anything.
        UpdateMidiExclusivity (midiInputBoxes);
        UpdateMidiExclusivity (midiOutputBoxes);
    }

    // The pages stack their labels above the rows, so the tallest page sets the height.
    int contentHeight = 0;
    for (auto& page : pages)
        contentHeight = juce::jmax (contentHeight, page->GetNextY());
    // These sums have to agree with LayoutContent. It takes the inset, both menu rows, both
    // margins and the spacing off the height again, which leaves the tabs exactly contentHeight
    // tall, and it takes both margins off the width, which leaves the tab bar plus one page. A
    // term changed in one place needs the same change in the other.
    const int width = depth + columnWidth + 2 * m.dialogMargin + 2 * m.contentInset;
    const int height = GetDialogInset() + m.menuRowHeight + 2 * m.dialogMargin + contentHeight + m.menuRowHeight
                       + m.dialogSpacing;
    for (auto& page : pages)
        page->setSize (columnWidth + 2 * m.contentInset, contentHeight);
    // Registered once the pages stand, since a notification may refill the audio page's boxes. The
    // destructor undoes it.
    RegisterGuiCallback (this);
    setSize (width, height);
}

OptionsDialog::~OptionsDialog()
{
    // Goes first, so that no notification reaches the dialog while its controls are being taken
    // apart.
    UnregisterGuiCallback (this);
    for (auto* box : { &bufferSizeBox, &lowInputBox, &highInputBox, &lowOutputBox, &highOutputBox, &clipDrawModeBox,
                       &waveScrollerSpeedBox, &miniPatternColourBox, &colourModeBox, &autosaveBox })
        box->RemoveListener (this);
    // Null under ReWire, where BuildAudioPage never ran.
    if (deviceBox != nullptr)
        deviceBox->RemoveListener (this);
    for (auto* boxes : { &midiInputBoxes, &midiOutputBoxes })
        for (auto& box : *boxes)
            box->RemoveListener (this);
    // Takes the pages out of the tab component while they still exist; the tabs hold plain
    // pointers to them and do not delete them.
    tabs->clearTabs();
}

juce::TabbedComponent& OptionsDialog::GetTabs() noexcept { return *tabs; }

juce::String OptionsDialog::GetCurrentPageName() const { return tabs->getCurrentTabName(); }

// Compares with the translated tab names, so the caller has to pass the name as it is displayed.
// Returns null when no tab has that name, as for the audio page under ReWire.
PropertiesDialog* OptionsDialog::GetPage (const juce::String& name) const
{
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        if (tabs->getTabNames()[i] == name)
            return dynamic_cast<PropertiesDialog*> (tabs->getTabContentComponent (i));
    return nullptr;
}

// Gives the tabs the space between the title area and the button row. The jmax keeps the height
// from going negative when the dialog is smaller than those two together.
void OptionsDialog::LayoutContent()
{
    const auto& m = GetDrawingMetrics();
    const int top = GetDialogInset() + m.menuRowHeight + m.dialogMargin;
    const int bottom = getHeight() - (m.menuRowHeight + m.dialogSpacing + m.dialogMargin);
    tabs->setBounds (m.dialogMargin, top, getWidth() - 2 * m.dialogMargin, juce::jmax (0, bottom - top));
}

//==================================================================================================
// Building.

void OptionsDialog::PrepareBox (DropDownListBox& box, int width)
{
    box.SetShowArrows (false);
    box.SetTransparentBackground();
    // A box prepared here also has to be released in the destructor, either through its list of
    // boxes or through the device and MIDI loops.
    box.AddListener (this);
    box.setSize (width, rowHeight);
}

void OptionsDialog::AddBoxRow (PropertiesDialog& page, const juce::Array<juce::Component*>& boxes)
{
    // The boxes' captions sit above them, in the row's own room.
    page.AddSpace (GetDrawingMetrics().labelHeight);
    page.AddPropertyRow (boxes, {}, columnWidth, rowHeight);
}

// The starting state is set without a notification and before the listener is added, so filling a
// page does not look like a click. Toggles are read in Apply; buttonClicked has no branch for
// them.
void OptionsDialog::PrepareToggle (juce::ToggleButton& toggle, bool on, int width)
{
    toggle.setToggleState (on, juce::dontSendNotification);
    toggle.addListener (this);
    toggle.setSize (width, rowHeight);
}

std::unique_ptr<PropertiesDialog> OptionsDialog::BuildInterfacePage()
{
    const auto& options = GetOptions();
    const auto& m = GetDrawingMetrics();
    auto page = std::make_unique<PropertiesDialog> (TRANS ("Interface"), true);
    auto* scaler = InterfaceScaler::GetInstance();

    scaleSlider = std::make_unique<HorizontalFillSlider>();
    scaleSlider->SetMinimum (0.0);
    scaleSlider->SetMaximum (1.0);
    // The default goes in first and the current position second; in the other order the slider
    // would open on the default. The slider works in positions from 0 to 1, which the scaler
    // converts to and from scale factors. Without a scaler it stays at 0 and only the label shows
    // the stored scale.
    scaleSlider->SetValueAndReset (scaler != nullptr ? scaler->DefaultSliderPosition() : 0.0);
    scaleSlider->SetValue (scaler != nullptr ? scaler->ScaleToSliderPosition() : 0.0);
    scaleSlider->SetDoubleClickMode (true);
    scaleSlider->SetLabelText (ScaleLabel (options.ui_scale.load()));
    scaleSlider->AddKnobListener (this);
    scaleSlider->setSize (columnWidth, rowHeight);
    page->AddProperty (scaleSlider.get(), {}, columnWidth, rowHeight);

    buttonHeightSlider = std::make_unique<HorizontalFillSlider>();
    // This slider holds height divided by width, the inverse of the stored width-to-height ratio,
    // so moving right makes buttons taller. Its range of 0.40 to 0.62 stands for stored ratios
    // from 2.5 down to about 1.61. A stored ratio of 2.0 appears as 0.5, and KnobReleased inverts
    // it back.
    buttonHeightSlider->SetMinimum (0.40);
    buttonHeightSlider->SetMaximum (0.62);
    buttonHeightSlider->SetValueAndReset (1.0 / SchemeMetrics::optionsDefaultRatio);
    buttonHeightSlider->SetValue (1.0 / options.control_width_to_height_ratio.load());
    buttonHeightSlider->SetDoubleClickMode (true);
    buttonHeightSlider->SetLabelText (TRANS ("Button Height"));
    buttonHeightSlider->AddKnobListener (this);
    buttonHeightSlider->setSize (columnWidth, rowHeight);
    page->AddProperty (buttonHeightSlider.get(), {}, columnWidth, rowHeight);

    // The slider's limits are the narrow and wide control widths as fractions of the standard one,
    // so 1.0 means standard width. With widths of 60, 80 and 120 it would run from 0.75 to 1.5.
    // The jmax prevents a division by zero when the skin gives no standard width.
    const double standard = juce::jmax (1, m.standardControlWidth);
    keyboardWidthSlider = std::make_unique<HorizontalFillSlider>();
    keyboardWidthSlider->SetMinimum (m.narrowControlWidth / standard);
    keyboardWidthSlider->SetMaximum (m.wideControlWidth / standard);
    keyboardWidthSlider->SetValueAndReset (1.0);
    keyboardWidthSlider->SetValue (options.width_ratio.load());
    keyboardWidthSlider->SetDoubleClickMode (true);
    keyboardWidthSlider->SetLabelText (KeyboardWidthLabel (keyboardWidthSlider->GetValue()));
    keyboardWidthSlider->AddKnobListener (this);
    keyboardWidthSlider->setSize (columnWidth, rowHeight);
    page->AddProperty (keyboardWidthSlider.get(), {}, columnWidth, rowHeight);

    PrepareToggle (openGlToggle, options.use_open_gl.load(), halfColumn);
    PrepareToggle (playNotesToggle, options.play_notes_in_midi_editor.load(), halfColumn);
    page->AddPropertyRow ({ &openGlToggle, &playNotesToggle }, {}, columnWidth, rowHeight);
    page->AddSpace (m.spacingSize);

    PrepareBox (clipDrawModeBox, halfColumn);
    // The list is not in numeric order, so the stored mode has to be selected by its value and not
    // by its position: mode 3 is the first item, mode 1 the second.
    clipDrawModeBox.AddItemWithValue (TRANS ("Draw Pattern + Wave Scroller"), Int (3));
    clipDrawModeBox.AddItemWithValue (TRANS ("Draw Pattern"), Int (1));
    clipDrawModeBox.AddItemWithValue (TRANS ("Draw Wave Scroller"), Int (2));
    clipDrawModeBox.SelectValue (Int (options.clip_pattern_draw_mode.load()));
    PrepareBox (waveScrollerSpeedBox, halfColumn);
    waveScrollerSpeedBox.AddItemWithValue (TRANS ("Super Fast"), Int (64));
    waveScrollerSpeedBox.AddItemWithValue (TRANS ("Fast"), Int (128));
    waveScrollerSpeedBox.AddItemWithValue (TRANS ("Medium"), Int (256));
    waveScrollerSpeedBox.AddItemWithValue (TRANS ("Slow"), Int (512));
    waveScrollerSpeedBox.SelectValue (Int (options.wave_scroller_samples_per_peak.load()));
    AddBoxRow (*page, { &clipDrawModeBox, &waveScrollerSpeedBox });
    page->AddSpace (m.spacingSize);

    PrepareBox (miniPatternColourBox, halfColumn);
    miniPatternColourBox.AddItemWithValue (TRANS ("Light"), Int (0));
    miniPatternColourBox.AddItemWithValue (TRANS ("Dark"), Int (1));
    miniPatternColourBox.SelectValue (Int (options.draw_mini_pattern_color.load()));
    PrepareBox (colourModeBox, halfColumn);
    colourModeBox.AddItemWithValue (TRANS ("Day"), Int (1));
    colourModeBox.AddItemWithValue (TRANS ("Night"), Int (0));
    // A stored value other than 1 is shown as Night; a stored 2, for example, selects the item
    // with value 0. The record itself changes only when the user picks an item.
    colourModeBox.SelectValue (Int (options.interface_color_mode.load() == 1 ? 1 : 0));
    AddBoxRow (*page, { &miniPatternColourBox, &colourModeBox });
    return page;
}

// Nothing on this page takes effect before Ok. The one immediate reaction is that the Ok button
// follows the device name through textEditorTextChanged.
std::unique_ptr<PropertiesDialog> OptionsDialog::BuildGeneralPage()
{
    const auto& options = GetOptions();
    auto page = std::make_unique<PropertiesDialog> (TRANS ("General"), true);

    deviceNameEditor = std::make_unique<TextEditorControl>();
    deviceNameEditor->SetText (options.device_name.Get());
    deviceNameEditor->AddListener (this);
    page->AddProperty (deviceNameEditor.get(), TRANS ("Device Name"), columnWidth, rowHeight);

    PrepareToggle (qwertyToggle, options.onscreen_qwerty.load(), columnWidth);
    page->AddProperty (&qwertyToggle, TRANS ("Keyboard Input"), columnWidth, rowHeight);

    PrepareBox (autosaveBox, columnWidth);
    // One box stands for two options: 0 means autosave is off, and the other values are the
    // interval in minutes. Apply splits the choice up again.
    for (int minutes : { 0, 1, 2, 5, 10, 20 })
    {
        const auto text = minutes == 0 ? TRANS ("AutoSave Off")
                        : minutes == 1 ? TRANS ("AutoSave After 1 Minute of Inactivity")
                                       : TRANS ("AutoSave After " + juce::String (minutes) + " Minutes of Inactivity");
        autosaveBox.AddItemWithValue (text, Int (minutes));
    }
    // The switch outranks the interval: with autosave_song off and a stored interval of 5, the box
    // shows "AutoSave Off".
    autosaveBox.SelectValue (Int (options.autosave_song.load() ? options.autosave_interval_time.load() : 0));
    page->AddProperty (&autosaveBox, TRANS ("AutoSave Song"), columnWidth, rowHeight);

    // The toggle is created only when the lights are available. Otherwise the pointer stays null,
    // and Apply tests it and leaves the stored option alone.
    if (auto* lights = AlienwareLightFX::GetInstance(); lights != nullptr && lights->IsAvailable())
    {
        alienwareToggle = std::make_unique<juce::ToggleButton> (TRANS ("Use Alienware FX (the lights)"));
        PrepareToggle (*alienwareToggle, options.use_alienware_fx.load(),
                       juce::roundToInt (250 * GetDrawingMetrics().scale));
        page->AddProperty (alienwareToggle.get(), {}, columnWidth, rowHeight);
    }

    PrepareToggle (followCursorToggle, options.follow_play_cursor.load(), halfColumn);
    page->AddProperty (&followCursorToggle, TRANS ("Transport"), columnWidth, rowHeight);

    // The one-pixel spacer exists to carry the heading, as the row of toggles below has no label.
    // The spacers vector owns it and the page gets a plain pointer, which stays valid when the
    // vector grows because only the unique_ptrs move.
    spacers.push_back (MakeSpacer (columnWidth, 1));
    page->AddProperty (spacers.back().get(), TRANS ("Store Content"), columnWidth, 1);
    const int method = options.download_content_method.load();
    // A stored method other than 1 or 2 leaves both toggles off, and Apply then keeps the stored
    // value unless the user chooses one.
    PrepareToggle (automaticDownloadToggle, method == 1, halfColumn);
    PrepareToggle (manualDownloadToggle, method == 2, halfColumn);
    automaticDownloadToggle.setRadioGroupId (downloadRadioGroup, juce::dontSendNotification);
    manualDownloadToggle.setRadioGroupId (downloadRadioGroup, juce::dontSendNotification);
    automaticDownloadToggle.setClickingTogglesState (true);
    manualDownloadToggle.setClickingTogglesState (true);
    page->AddPropertyRow ({ &automaticDownloadToggle, &manualDownloadToggle }, {}, columnWidth, rowHeight);
    return page;
}

// Creates deviceBox, whose being null tells ApplyAudioDevice and RefreshAudioPage that there is no
// audio page.
std::unique_ptr<PropertiesDialog> OptionsDialog::BuildAudioPage()
{
    const auto& options = GetOptions();
    const auto& m = GetDrawingMetrics();
    auto page = std::make_unique<PropertiesDialog> (TRANS ("Audio"), true);

    // The row's label names it: the box needs no caption of its own.
    chosenDeviceName = options.audio_device_name.Get();
    deviceBox = CreateAudioDeviceList ({});
    deviceBox->setName ("Audio Device");
    PrepareBox (*deviceBox, halfColumn);
    PrepareBox (bufferSizeBox, halfColumn);
    FillBufferSizeList (bufferSizeBox);
    page->AddPropertyRow ({ deviceBox.get(), &bufferSizeBox }, TRANS ("Audio Device"), columnWidth, rowHeight);

    for (auto* button : { &playAudioButton, &calibrateButton })
    {
        button->stopTimer();
        button->addListener (this);
        button->setSize (m.unitSize, m.buttonHeight);
    }
    calibrateButton.setEnabled (static_cast<bool> (Calibration()));
    latencyLabel.setFont (GetSchemeFont (2));
    latencyLabel.setColour (juce::Label::textColourId, GetDrawingPalette().GetRoles().text);
    latencyLabel.setSize (halfColumn, rowHeight);
    // Keeps JUCE from squeezing the letters to fit the label's width.
    latencyLabel.setMinimumHorizontalScale (1.0f);
    page->AddPropertyRow ({ &playAudioButton, &calibrateButton, &latencyLabel }, {}, columnWidth, rowHeight);

    PrepareBox (lowInputBox, halfColumn);
    PrepareBox (highInputBox, halfColumn);
    spacers.push_back (MakeSpacer (columnWidth, 1));
    page->AddProperty (spacers.back().get(), TRANS ("Audio Input"), columnWidth, 1);
    AddBoxRow (*page, { &lowInputBox, &highInputBox });

    PrepareBox (lowOutputBox, halfColumn);
    PrepareBox (highOutputBox, halfColumn);
    spacers.push_back (MakeSpacer (columnWidth, 1));
    page->AddProperty (spacers.back().get(), TRANS ("Audio Output"), columnWidth, 1);
    AddBoxRow (*page, { &lowOutputBox, &highOutputBox });

    PrepareToggle (multiCoreToggle, options.maximize_thread_use.load(), columnWidth);
    page->AddProperty (&multiCoreToggle, {}, columnWidth, rowHeight);

    // Comes last because it fills the channel boxes and the latency text, and it returns without
    // doing anything while deviceBox is null.
    RefreshAudioPage();
    return page;
}

// Builds one box per device present, and each box offers "none" plus all the devices, so all of
// them can be in use at once. Three devices give three boxes, laid out as a row of two and a row
// of one. With no devices the page has only its toggles, and Apply then sends no device names for
// this direction.
std::unique_ptr<PropertiesDialog> OptionsDialog::BuildMidiDevicePage (bool outputs)
{
    const auto& options = GetOptions();
    auto page = std::make_unique<PropertiesDialog> (outputs ? TRANS ("MIDI Out") : TRANS ("MIDI In"), true);
    spacers.push_back (MakeSpacer (columnWidth, GetDrawingMetrics().spacingSize));
    page->AddProperty (spacers.back().get(), {}, columnWidth, GetDrawingMetrics().spacingSize);

    const auto devices = PresentMidiDevices (outputs);
    auto& boxes = outputs ? midiOutputBoxes : midiInputBoxes;
    const auto none = outputs ? TRANS ("No MIDI Output Selected") : TRANS ("No MIDI Input Selected");
    juce::Array<juce::Component*> row;
    for (int slot = 0; slot < devices.size(); ++slot)
    {
        const auto name = juce::String::formatted (outputs ? "Midi Output %d" : "MIDI Input %d", slot + 1);
        boxes.push_back (std::make_unique<DropDownListBox> (name, true, true));
        auto& box = *boxes.back();
        PrepareBox (box, halfColumn);
        // "None" has to be item 0: UpdateMidiExclusivity treats index 0 as free for all slots and
        // higher indexes as devices.
        box.AddItem (none);
        for (const auto& device : devices)
            box.AddItem (device);
        const auto chosen = CallServerDirect (DT_GLOBAL, outputs ? DF_MIDI_OUTPUT_DEVICE_NAME : DF_MIDI_INPUT_DEVICE_NAME, Int (slot))
                                .GetString();
        // The box starts on "none", and then the stored name is looked up by its text, since a
        // device's position may differ from the last time the dialog was open.
        box.SetSelectedIndex (0, false);
        box.SelectItemByText (chosen);
        row.add (&box);
        // A row is complete with two boxes, or with one when the last slot has an even index.
        if (row.size() == 2 || slot == devices.size() - 1)
        {
            AddBoxRow (*page, row);
            row.clear();
        }
    }

    if (outputs)
    {
        PrepareToggle (notesThroughToggle, options.output_input_notes.load(), halfColumn);
        PrepareToggle (ccsThroughToggle, options.output_input_ccs.load(), halfColumn);
        page->AddProperty (&notesThroughToggle, {}, columnWidth, rowHeight);
        page->AddProperty (&ccsThroughToggle, {}, columnWidth, rowHeight);
    }
    else
    {
        PrepareToggle (invertExpressionToggle, options.invert_expression.load(), halfColumn);
        PrepareToggle (beatClockToggle, options.listen_to_midi_beat_clock.load(), halfColumn);
        PrepareToggle (blockExpressionToggle, options.block_expression.load(), halfColumn);
        PrepareToggle (songPositionToggle, options.listen_to_midi_song_position.load(), halfColumn);
        PrepareToggle (invertSustainToggle, options.invert_sustain.load(), halfColumn);
        page->AddPropertyRow ({ &invertExpressionToggle, &beatClockToggle }, {}, columnWidth, rowHeight);
        page->AddPropertyRow ({ &blockExpressionToggle, &songPositionToggle }, {}, columnWidth, rowHeight);
        page->AddPropertyRow ({ &invertSustainToggle }, {}, columnWidth, rowHeight);
    }
    return page;
}

std::unique_ptr<PropertiesDialog> OptionsDialog::BuildMidiInputPage() { return BuildMidiDevicePage (false); }
std::unique_ptr<PropertiesDialog> OptionsDialog::BuildMidiOutputPage() { return BuildMidiDevicePage (true); }

// Built under ReWire too, since it needs none of the device pages. The folder paths come from the
// server slot by slot and go back through StoreVstFolders, both before a scan and on Ok.
std::unique_ptr<PropertiesDialog> OptionsDialog::BuildPluginsPage()
{
    const auto& options = GetOptions();
    const auto& m = GetDrawingMetrics();
    auto page = std::make_unique<PropertiesDialog> (TRANS ("Plugins"), true);
    for (int i = 0; i < vstFolderCount; ++i)
    {
        vstFolders.push_back (std::make_unique<FileDirectoryControl>());
        vstFolders.back()->SetPath (CallServerDirect (DT_GLOBAL, DF_VST_SCAN_DIRECTORY, Int (i)).GetString());
        page->AddProperty (vstFolders.back().get(), {}, columnWidth, rowHeight);
    }
    for (auto* button : { &scanForNewButton, &rescanAllButton })
    {
        button->stopTimer();
        button->addListener (this);
        button->setSize (m.wideControlWidth, m.buttonHeight);
    }
    PrepareToggle (scanOnStartupToggle, options.scan_plugins_on_startup.load(), halfColumn);
    page->AddPropertyRow ({ &scanForNewButton, &rescanAllButton, &scanOnStartupToggle }, TRANS ("VST Plugin Scan"),
                          columnWidth, rowHeight);
    PrepareToggle (separateProcessToggle, options.load_plugins_into_separate_process.load(), columnWidth);
    page->AddProperty (&separateProcessToggle, {}, columnWidth, rowHeight);
    PrepareToggle (delayCompensationToggle, options.use_delay_compensation.load(), columnWidth);
    page->AddProperty (&delayCompensationToggle, {}, columnWidth, rowHeight);
    return page;
}

// Rounds to whole percent, so 1.25 reads "125%" and 1.333 reads "133%". KnobReleased rounds the
// scale it applies in the same way.
juce::String OptionsDialog::ScaleLabel (double scale) const
{
    return TRANS ("Window Scale Factor") + " " + juce::String (juce::roundToInt (scale * 100.0)) + "%";
}

juce::String OptionsDialog::KeyboardWidthLabel (double ratio) const
{
    return TRANS ("Keyboard Width") + " " + juce::String (ratio, 3) + " : 1.000";
}

// The zeros are trimmed before the point, and the point shields the zeros in front of it: 48000 Hz
// goes from "48.000" to "48." to "48", and 44100 Hz from "44.100" to "44.1". The line break puts
// latency and rate on separate lines.
juce::String OptionsDialog::MakeLatencyText()
{
    // The engine gives hertz; the label shows kilohertz with what decimals it needs (44.1, 48).
    const auto rate = juce::String (GetEngineSampleRate() / 1000.0, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return TRANS ("Recording Latency") + " : " + juce::String (GetOptions().audio_recording_latency_samples.load()) + " "
           + TRANS ("samples") + "\n" + TRANS ("Sample Rate") + " : " + rate + " " + TRANS ("kHz");
}

//==================================================================================================
// Acting at once.

void OptionsDialog::KnobValueChanged (KnobControl* knob, const juce::MouseEvent&)
{
    // While a slider is being dragged only its label follows; the value is applied in
    // KnobReleased. The button height label shows no figure, so it needs no branch here.
    if (knob == scaleSlider.get())
        if (auto* scaler = InterfaceScaler::GetInstance())
            scaleSlider->SetLabelText (ScaleLabel (scaler->SliderPositionToScale (knob->GetValue())));
    if (knob == keyboardWidthSlider.get())
        keyboardWidthSlider->SetLabelText (KeyboardWidthLabel (knob->GetValue()));
}

// Applies a slider's value once, at the end of the drag. Without a scaler the scale and button
// height sliders have no effect, while the keyboard width still reaches the record.
void OptionsDialog::KnobReleased (KnobControl* knob, const juce::MouseEvent&)
{
    auto* scaler = InterfaceScaler::GetInstance();
    auto& options = GetOptions();
    if (knob == scaleSlider.get() && scaler != nullptr)
    {
        // Rounds to hundredths so that the applied scale equals the percentage on the label:
        // 1.2374 becomes 1.24, shown as 124%.
        const double scale = std::round (scaler->SliderPositionToScale (knob->GetValue()) * 100.0) / 100.0;
        // A release that leaves the scale where it was neither resizes the window nor saves. The
        // tolerance absorbs floating-point noise from the rounding.
        if (std::abs (scale - options.ui_scale.load()) > 1e-9)
        {
            scaler->SetScaleFactor (scale, true);
            CallServer (DT_OPTIONS, DF_SAVE);
        }
    }
    else if (knob == buttonHeightSlider.get() && scaler != nullptr && knob->GetValue() > 0.0)
        scaler->SetControlWidthToHeightRatio (1.0 / knob->GetValue());
    else if (knob == keyboardWidthSlider.get())
    {
        // The record is written before the call, so code that handles the call and reads the
        // option finds the new ratio.
        options.width_ratio = knob->GetValue();
        CallServer (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT);
    }
}

// Sends a choice to whatever acts on it at once. The autosave box also reports here but matches no
// branch, because its value is read in Apply.
void OptionsDialog::DropDownSelectionChanged (DropDownListBox* box)
{
    auto& options = GetOptions();
    const int value = box->GetSelectedValue().GetInt();
    // A change in a MIDI box only updates which items the other boxes of its list may offer. The
    // device names themselves are sent on Ok, by ApplyAudioAndMidi.
    for (auto* boxes : { &midiInputBoxes, &midiOutputBoxes })
        for (auto& midiBox : *boxes)
            if (midiBox.get() == box)
                UpdateMidiExclusivity (*boxes);

    // The device is applied before the page is refilled, because the buffer sizes and channels on
    // offer belong to the device.
    if (box == deviceBox.get())
    {
        ApplyAudioDevice();
        RefreshAudioPage();
    }
    else if (box == &bufferSizeBox)
        ApplyAudioDevice();
    else if (box == &lowInputBox || box == &highInputBox || box == &lowOutputBox || box == &highOutputBox)
    {
        // The pair never describes an empty range: the other end follows the one moved.
        const bool input = box == &lowInputBox || box == &highInputBox;
        auto& low = input ? lowInputBox : lowOutputBox;
        auto& high = input ? highInputBox : highOutputBox;
        const int lowValue = low.GetSelectedValue().GetInt(), highValue = high.GetSelectedValue().GetInt();
        // With low at channel 0 and high at 1, moving low to 3 pulls high up to the same list
        // position; with low at 2, moving high to 0 pulls low down. The box the user touched keeps
        // its choice.
        if (highValue < lowValue)
        {
            if (box == &low)
                high.SetSelectedIndex (low.GetSelectedIndex(), false);
            else
                low.SetSelectedIndex (high.GetSelectedIndex(), false);
        }
        ApplyAudioDevice();
    }
    else if (box == &clipDrawModeBox)
        CallServer (DT_CLIP_PATTERN, DF_DRAW_MODE, Int (value));
    else if (box == &waveScrollerSpeedBox)
        options.wave_scroller_samples_per_peak = value;
    else if (box == &miniPatternColourBox)
        CallServer (DT_GLOBAL, DF_DRAW_MODE, Int (value));
    else if (box == &colourModeBox)
    {
        // The record changes first, then the scheme switches, and the scale is reapplied last,
        // over the scheme now in force.
        options.interface_color_mode = value;
        if (auto* scheme = WindowScheme::GetInstance())
            scheme->SetColourMode (value);
        if (auto* scaler = InterfaceScaler::GetInstance())
            scaler->ReapplyScale();
    }
}

void OptionsDialog::ApplyAudioDevice()
{
    if (deviceBox == nullptr)
        return;
    // The last item of the device list stands for no device; in a list of four that is index 3. No
    // selection at all is treated the same way, and both pass an empty name to the engine.
    const bool none = deviceBox->GetSelectedIndex() == deviceBox->GetNumItems() - 1 || deviceBox->GetSelectedIndex() < 0;
    const auto name = none ? juce::String() : deviceBox->GetSelectedText();
    // The first-channel defaults: one input, channel 0, and an output pair, channels 0 and 1.
    int inputLow = 0, inputHigh = 0, outputLow = 0, outputHigh = 1;
    // A new device starts on its first channels: the old ranges may not exist on it. The device
    // this dialog found stored, or last chose, is the one compared with: the engine clears the
    // stored name while it reopens a device, and a second change in that time is no new device.
    if (name == chosenDeviceName)
    {
        inputLow = juce::jmax (0, lowInputBox.GetSelectedValue().GetInt());
        inputHigh = juce::jmax (0, highInputBox.GetSelectedValue().GetInt());
        // The outputs test for a missing selection themselves because their defaults differ: low
        // falls back to 0 but high to 1, which a plain clamp at 0 would not give.
        outputLow = lowOutputBox.GetSelectedIndex() < 0 ? 0 : juce::jmax (0, lowOutputBox.GetSelectedValue().GetInt());
        outputHigh = highOutputBox.GetSelectedIndex() < 0 ? 1 : juce::jmax (0, highOutputBox.GetSelectedValue().GetInt());
    }
    // Updated on each call, so the next change is compared with this choice. Going from device A
    // to B sends the default channels; moving an input box afterwards finds B on both sides and
    // sends the channels chosen in the boxes.
    chosenDeviceName = name;
    SetAudioDevice (name, inputLow, inputHigh, outputLow, outputHigh, bufferSizeBox.GetSelectedValue().GetInt());
}

// Reloads what depends on the current device: buffer sizes, the four channel lists and the latency
// text. It runs when the page is built, after a device change and when the engine reports a loaded
// device.
void OptionsDialog::RefreshAudioPage()
{
    if (deviceBox == nullptr)
        return;
    FillBufferSizeList (bufferSizeBox);
    FillInputDeviceList (lowInputBox, lowChannelList, -1);
    FillInputDeviceList (highInputBox, highChannelList, -1);
    FillOutputDeviceList (lowOutputBox, lowChannelList, -1);
    FillOutputDeviceList (highOutputBox, highChannelList, -1);
    latencyLabel.setText (MakeLatencyText(), juce::dontSendNotification);
    // With no device chosen the box is filled with the skin's record colour, so the state stands
    // out; otherwise the background goes back to transparent.
    const bool none = deviceBox->GetSelectedIndex() == deviceBox->GetNumItems() - 1;
    deviceBox->SetBackgroundColour (none ? GetDrawingPalette().GetRoles().record : juce::Colours::transparentBlack);
}

// Item positions can stand for devices because the boxes of one list are filled in the same order.
// The first pass collects the positions in use, the second disables them everywhere except in the
// box that holds them. With slot 1 on item 2 and slot 2 on "none", slot 2 cannot pick item 2, but
// both can pick item 1.
void OptionsDialog::UpdateMidiExclusivity (const std::vector<std::unique_ptr<DropDownListBox>>& boxes)
{
    // A device may feed one slot only; "none" (the first item) may stand in every slot.
    std::set<int> taken;
    for (auto& box : boxes)
        if (box->GetSelectedIndex() > 0)
            taken.insert (box->GetSelectedIndex());
    for (auto& box : boxes)
        for (int i = 1; i < box->GetNumItems(); ++i)
            box->SetItemEnabled (i, taken.count (i) == 0 || box->GetSelectedIndex() == i);
}

void OptionsDialog::UpdateGui (const ServerNotification& notification)
{
    // Only loads of an audio input or output device matter here. They can arrive after the user's
    // change was sent, so the lists are read again at that point.
    if (notification.function == DF_LOAD
        && (notification.target == DT_AUDIO_OUTPUT_DEVICE || notification.target == DT_AUDIO_INPUT_DEVICE))
        RefreshAudioPage();
}

void OptionsDialog::textEditorTextChanged (juce::TextEditor& editor)
{
    // A name made only of spaces counts as empty, in line with Apply, which trims the name before
    // storing it.
    if (&editor == &deviceNameEditor->GetEditor())
        GetOkButton().setEnabled (editor.getText().trim().isNotEmpty());
}

void OptionsDialog::buttonClicked (juce::Button* button)
{
    // Closing is left to the base class; Ok reaches Apply through CloseDialog.
    if (button == &GetOkButton() || button == &GetCancelButton())
        return CommonDialog::buttonClicked (button);

    if (button == &playAudioButton)
        CallServer (DT_GLOBAL, DF_PLAY_TEST_SOUND, {}, Bool (true));
    else if (button == &calibrateButton)
    {
        if (auto& opener = Calibration())
        {
            // Set before the opener runs, so the flag already stands if the calibration finishes
            // within that call. DialogFinished uses it to refresh the latency text.
            calibrationPending = true;
            opener (*this);
        }
    }
    else if (button == &scanForNewButton || button == &rescanAllButton)
    {
        // The folders are stored first because HasUsableVstFolder asks the server for the paths
        // and does not look at the controls.
        StoreVstFolders();
        if (! HasUsableVstFolder())
            ShowDialog (new OkDialog (TRANS ("Choose a VST Plugin Directory!"), {}));
        else if (button == &scanForNewButton)
        {
            if (auto* scans = GetPluginScanManager())
                scans->StartScan (PluginScanManager::newPluginsOnly);
        }
        else
        {
            auto* warning = new OkCancelDialog (TRANS ("Doing a full scan can take several minutes and could make the system "
                                                       "unstable. Hit ok to perform full scan."),
                                                TRANS ("Warning"));
            // The scan does not start here: the answer arrives in DialogFinished, so the listener,
            // the pointer and the flag are all set before the warning is shown.
            warning->SetDialogListener (this);
            fullScanWarning = warning;
            fullScanPending = true;
            ShowDialog (warning);
        }
    }
}

// Receives the end of dialogs this one listens to. The pending flags tell what was being waited
// for, and the full scan also requires that the finished dialog is the warning itself.
void OptionsDialog::DialogFinished (CommonDialog* dialog, int result)
{
    if (calibrationPending)
    {
        latencyLabel.setText (MakeLatencyText(), juce::dontSendNotification);
        calibrationPending = false;
    }
    if (fullScanPending && dialog == fullScanWarning.getComponent())
    {
        if (result == 1)
        {
            // The paths are sent again so that the scan works with what the controls hold at the
            // moment of the answer.
            StoreVstFolders();
            if (auto* scans = GetPluginScanManager())
                scans->StartScan (PluginScanManager::allPlugins);
        }
        // Cleared for either answer, so a declined warning leaves no scan waiting.
        fullScanPending = false;
    }
}

// Sends a path for each folder control, empty ones included, so a cleared control is passed on as
// well.
void OptionsDialog::StoreVstFolders()
{
    for (int i = 0; i < (int) vstFolders.size(); ++i)
        CallServer (DT_GLOBAL, DF_VST_SCAN_DIRECTORY, Int (i), ServerValue::FromString (vstFolders[(size_t) i]->GetPath()));
}

bool OptionsDialog::HasUsableVstFolder()
{
    for (int i = 0; i < vstFolderCount; ++i)
    {
        const auto path = CallServerDirect (DT_GLOBAL, DF_VST_SCAN_DIRECTORY, Int (i)).GetString();
        // The absolute-path test has to come before the File is made, since juce::File asserts in
        // debug builds when given a relative path. One existing folder is enough, so the loop
        // stops at the first.
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            return true;
    }
    return false;
}

//==================================================================================================
// Ok.

void OptionsDialog::CloseDialog (int result)
{
    // Applies before the base class closes the dialog, while the controls can still be read. The
    // IsFinished test keeps a second close from applying the settings again.
    if (result == 1 && ! IsFinished())
        Apply();
    CommonDialog::CloseDialog (result);
}

void OptionsDialog::Apply()
{
    auto& options = GetOptions();
    // A choice of 5 stores true and 5; "AutoSave Off" stores false and 0.
    const int autosave = autosaveBox.GetSelectedValue().GetInt();
    options.autosave_song = autosave > 0;
    options.autosave_interval_time = autosave;
    // Under ReWire this toggle was never given the stored value and is still off, so copying it
    // would overwrite the user's setting.
    if (audioPagesBuilt)
        options.maximize_thread_use = multiCoreToggle.getToggleState();

    CallServer (DT_GLOBAL, DF_ONSCREEN_QWERTY_MODE, Bool (qwertyToggle.getToggleState()));

    // Rendering is switched only when the choice differs from the record, so an ordinary Ok leaves
    // the window's renderer alone.
    if (openGlToggle.getToggleState() != options.use_open_gl.load())
    {
        options.use_open_gl = openGlToggle.getToggleState();
        if (auto* window = MainWindow::GetPrimary())
            window->SetOpenGLRendering (openGlToggle.getToggleState());
    }
    options.play_notes_in_midi_editor = playNotesToggle.getToggleState();
    if (alienwareToggle != nullptr && alienwareToggle->getToggleState() != options.use_alienware_fx.load())
        options.use_alienware_fx = alienwareToggle->getToggleState();
    CallServer (DT_GLOBAL, DF_FOLLOW_PLAY_CURSOR, {}, Bool (followCursorToggle.getToggleState()));

    options.scan_plugins_on_startup = scanOnStartupToggle.getToggleState();
    options.load_plugins_into_separate_process = separateProcessToggle.getToggleState();
    options.use_delay_compensation = delayCompensationToggle.getToggleState();

    ApplyAudioAndMidi();

    // The store's package list is not part of this program yet: the method is kept for it.
    if (automaticDownloadToggle.getToggleState())
        options.download_content_method = 1;
    else if (manualDownloadToggle.getToggleState())
        options.download_content_method = 2;

    const auto deviceName = deviceNameEditor->GetText().trim();
    // The request is queued only for a changed name, and the record is updated even when there is
    // no client to tell.
    if (deviceName != options.device_name.Get())
    {
        options.device_name = deviceName;
        if (auto* client = ClientServer::GetInstance())
            client->QueueRequest (deviceNameRequest, {}, {}, {}, {});
    }

    // The folders go to the server before the two saves, and the options save comes last so that
    // it follows all the changes made above.
    StoreVstFolders();
    CallServer (DT_VST_DIRECTORY, DF_SAVE);
    CallServer (DT_OPTIONS, DF_SAVE);
}

void OptionsDialog::ApplyAudioAndMidi()
{
    // Loaded as a ReWire device the dialog has no device pages, and so nothing of them to apply.
    if (! audioPagesBuilt)
        return;
    auto& options = GetOptions();
    // The device, channels and buffer size were already sent by ApplyAudioDevice as they were
    // chosen; what remains on Ok is to commit them.
    CallServer (DT_AUDIO_OUTPUT_DEVICE, DF_COMMIT_CHANGE);
    // Writes only the slots that have a box, which is as many as there were devices when the
    // dialog was built. Names stored for higher slots are not touched.
    for (int slot = 0; slot < (int) midiInputBoxes.size(); ++slot)
        CallServer (DT_GLOBAL, DF_MIDI_INPUT_DEVICE_NAME, Int (slot),
                    ServerValue::FromString (midiInputBoxes[(size_t) slot]->GetSelectedText()));
    options.invert_expression = invertExpressionToggle.getToggleState();
    options.listen_to_midi_beat_clock = beatClockToggle.getToggleState();
    options.block_expression = blockExpressionToggle.getToggleState();
    options.listen_to_midi_song_position = songPositionToggle.getToggleState();
    options.invert_sustain = invertSustainToggle.getToggleState();
    options.output_input_notes = notesThroughToggle.getToggleState();
    options.output_input_ccs = ccsThroughToggle.getToggleState();
    for (int slot = 0; slot < (int) midiOutputBoxes.size(); ++slot)
        CallServer (DT_GLOBAL, DF_MIDI_OUTPUT_DEVICE_NAME, Int (slot),
                    ServerValue::FromString (midiOutputBoxes[(size_t) slot]->GetSelectedText()));
}
