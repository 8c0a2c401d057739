// tb_ui_gallery: every control of the toolkit in one window on the real server, for a person
// to look at and for the smoke test that drives it with real X events. It reports on stdout,
// one line each: "control NAME x y w h" (screen bounds) and "ready" once shown; then
// "list shown x y w h" with "row I cx cy" per row, "list hidden", "selected I TEXT",
// "menu shown x y w h", "menu hidden", "menu result ID", and "dialog shown x y w h" and
// "dialog hidden" for the file browser its "Files" button opens on a fixture tree and for the
// question its "Ask" button opens ("dialog result N" when answered). A right click on the track
// panel opens the track menu of the song's first track, whose rows it lists as
// "menu row ID cx cy TEXT"; "track force mono N" follows that track's mono switch; "songs
// offset N kinetic K" follows the scrolling song list. It quits when stdin closes. The
// engine runs the offline device with a sine input all along, so the meters show live levels.

#include "tests/ui/FileFixture.h"
#include "tests/ui/UiHarness.h"

#include "app/DrawingHelpers.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "model/ClipSceneListData.h"
#include "model/SongData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ButtonControl.h"
#include "ui/ButtonFamily.h"
#include "ui/CustomKnob.h"
#include "ui/DialogStack.h"
#include "ui/DropDownListBox.h"
#include "ui/FileDialogs.h"
#include "ui/FloatingWindow.h"
#include "ui/KnobControl.h"
#include "ui/KnobFamily.h"
#include "ui/MainWindowContent.h"
#include "ui/ModalDialogListener.h"
#include "ui/PopupWindow.h"
#include "ui/RowScrollBar.h"
#include "ui/ScrollBarControl.h"
#include "ui/ScrollableCollection.h"
#include "ui/ScrollableListItem.h"
#include "ui/TrackMenus.h"
#include "ui/UiClock.h"
#include "ui/VUMeter.h"
#include "ui/ZoomButton.h"

#include <iostream>
#include <string>

namespace
{
// The flush matters: stdout on a pipe is block buffered, so without std::endl a driver waiting for
// the next line could hang while it sits in the buffer.
void Say (const juce::String& line)
{
    std::cout << line << std::endl;
}

// Gives four integers separated by spaces, so a rectangle at 10, 70 of size 300 by 60 becomes "10
// 70 300 60".
juce::String Bounds (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " "
         + juce::String (r.getHeight());
}

/** A panel whose right click opens a menu in the shared popup window. */
class MenuArea : public juce::Component,
                 public MenuResultCallback
{
public:
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::grey);
        g.drawRect (getLocalBounds());
        g.drawText ("Right-click for a menu", getLocalBounds(), juce::Justification::centred);
    }
    // Other mouse buttons are ignored. The choice is not a return value here: it arrives in
    // modalStateFinished, because the panel passes itself as the callback.
    void mouseDown (const juce::MouseEvent& event) override
    {
        if (! event.mods.isPopupMenu())
            return;
        // One row of each kind the popup window draws.
        juce::PopupMenu sub, menu;
        // Each item needs its own non-zero id, since JUCE reserves 0 for a menu closed without a
        // choice. 21 keeps the nested row distinct from 1 to 4 in the "menu result" line.
        sub.addItem (21, "Nested");
        struct Row { int id; const char* text; bool enabled, ticked; };
        for (const auto& row : { Row { 1, "Cut", true, false }, Row { 2, "Copy", true, true }, Row { 3, "Paste", false, false } })
            menu.addItem (row.id, row.text, row.enabled, row.ticked);
        menu.addSeparator();
        menu.addColouredItem (4, "Clip colour", juce::Colours::orange);
        menu.addSubMenu ("Options", sub);
        PopupWindow::GetShared()->ShowMenu (menu, this, nullptr, PopupWindow::placeAtMouse);
    }
    void modalStateFinished (int result) override { Say ("menu result " + juce::String (result)); }
};

/** Stands in for a track header: a right click opens the track menu of track 0. */
class TrackArea : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::grey);
        g.drawRect (getLocalBounds());
        g.drawFittedText ("Track: right-click", getLocalBounds().reduced (4), juce::Justification::centred, 2);
    }
    void mouseDown (const juce::MouseEvent& event) override
    {
        // No callback is passed, so a choice in this menu prints no "menu result" from here. Its
        // effect shows through the gallery's timer, which lists the rows and polls the mono
        // switch.
        if (event.mods.isPopupMenu())
            ShowTrackMenu (0);
    }
};

/** Writes the answer of a question. */
class AnswerReporter : public ModalDialogListener
{
public:
    // The dialog pointer is ignored, so the line does not tell which dialog was answered. That is
    // enough while the "Ask" question is the one dialog given this listener.
    void DialogFinished (CommonDialog*, int result) override { Say ("dialog result " + juce::String (result)); }
};

// Owns the controls as members, places them at fixed coordinates in the constructor and then
// watches them from a timer. Choices in the scale list are reported by a listener call; lists,
// dialogs, menus, scrolling and the mono switch are polled and printed when they change.
class Gallery : public juce::Component,
                public DropDownListBoxListener,
                public juce::Timer
{
public:
    explicit Gallery (const juce::File& fileTree)
    {
        filesButton.setBounds (600, 300, 140, 40);
        // The file is captured by value because the lambda runs at some later click, when the
        // caller's fixture object, a local in main, is already gone.
        filesButton.onClick = [fileTree] {
            ShowDialog (new BigFileBrowserDialog ("Open a file", 1, fileTree, "*", "All Files", {}, false));
        };
        addAndMakeVisible (filesButton);
        askButton.setBounds (620, 430, 130, 40);
        askButton.onClick = [this] {
            auto* question = new OkCancelDialog ("Keep this take?\nThe last one is replaced.", "Recording");
            // The listener is attached before the dialog is shown, so no answer can come too early
            // to be reported.
            question->SetDialogListener (&answers);
            ShowDialog (question);
        };
        addAndMakeVisible (askButton);
        trackArea.setBounds (620, 360, 130, 50);
        addAndMakeVisible (trackArea);
        const auto& r = GetDrawingPalette().GetRoles();
        songs.SetItemHeight (GetDrawingMetrics().menuRowHeight);
        songs.SetFillColour (r.menuBackground);
        songs.SetFrameColour (r.menuBackground);
        // The label counts from 1 and the value from 0, so "Song 1" carries 0 and "Song 40"
        // carries 39.
        for (int i = 0; i < 40; ++i)
            songs.AddItem (new ScrollableListItem ("Song " + juce::String (i + 1), i, nullptr), false);
        songs.setBounds (620, 480, 170, 110);
        // One layout pass is made after all forty rows, the row height and the bounds are in
        // place, instead of one by hand for each row.
        songs.UpdateLayout();
        addAndMakeVisible (songs);

        const char* names[] = { "Off", "On", "Disabled" };
        // The three buttons start at x = 10, 130 and 250, each 110 wide, so the last ends at 360
        // and leaves a gap of 10 before the close button at 370.
        for (int i = 0; i < 3; ++i)
        {
            auto* b = buttons.add (new ButtonControl (names[i]));
            b->setBounds (10 + i * 120, 10, 110, 40);
            addAndMakeVisible (b);
        }
        buttons[1]->setClickingTogglesState (true);
        buttons[1]->setToggleState (true, juce::dontSendNotification);
        buttons[2]->setEnabled (false);
        // Only the position is set for this button and the next; their size is left to the
        // controls themselves.
        closeButton.setTopLeftPosition (370, 10);
        windowButton.setButtonText ("_");
        windowButton.setTopLeftPosition (480, 10);
        toolButton.setBounds (540, 10, 120, 40);
        toolButton.onClick = [this] { toolWindow.Show (&toolButton, FloatingWindow::placeBelow); };
        // The casts give the braced list a single element type. Pointers to different classes
        // would not let the loop deduce one.
        for (auto* c : { (juce::Component*) &closeButton, (juce::Component*) &windowButton, (juce::Component*) &toolButton })
            addAndMakeVisible (c);

        for (const char* text : { "Major", "Minor", "Dorian", "Lydian", "Phrygian" })
            scales.AddItem (text);
        // The first entry is selected before the listener is added, so startup prints no
        // "selected" line. The colours list gets no listener at all, and its choices are not
        // reported.
        scales.SetSelectedIndex (0, false);
        scales.AddListener (this);
        scales.setBounds (10, 70, 300, 60);
        colours.AddItemWithColour ("Orange", juce::Colours::orange);
        colours.AddItemWithColour ("Half blue", juce::Colours::blue.withAlpha (0.4f));
        colours.AddItem ("Dimmed");
        // Indices count from 0, so 2 is the "Dimmed" entry just added. Entries must exist before
        // they can be disabled by index.
        colours.SetItemEnabled (2, false);
        colours.SetSelectedIndex (0, false);
        colours.setBounds (330, 90, 250, 40);
        addAndMakeVisible (scales);
        addAndMakeVisible (colours);

        plainKnob.setBounds (10, 150, 60, 70);
        bipolarKnob.SetMinimum (-1.0);
        bipolarKnob.SetBipolar();
        bipolarKnob.SetValue (0.4);
        bipolarKnob.setBounds (80, 150, 60, 70);
        parameter = new ParameterValueObject ("Cutoff");
        parameter->SetRange (0.0, 1.0);
        parameter->SetValue (0.3, ParameterValueObject::notifyNobody);
        // The knob gets a plain pointer while the parameter member holds the counted reference, so
        // that member must stay set for as long as the knob exists.
        customKnob = std::make_unique<CustomKnob> (parameter.get());
        customKnob->setBounds (150, 150, 60, 80);
        addAndMakeVisible (plainKnob);
        addAndMakeVisible (bipolarKnob);
        addAndMakeVisible (*customKnob);

        menuArea.setBounds (330, 150, 250, 80);
        addAndMakeVisible (menuArea);
        rows.setBounds (760, 10, 24, 360);
        // The second call lays the buttons out: the first only moves the position.
        rows.SetRange (10.0, 20.0, 100, false);
        rows.SetRange (10.0, 20.0, 100, false);
        addAndMakeVisible (rows);

        songBar.setBounds (10, 400, 600, 40);
        patternBar.setBounds (10, 450, 600, 40);
        clipBar.setBounds (10, 500, 600, 40);
        for (auto* bar : { (juce::Component*) &songBar, (juce::Component*) &patternBar, (juce::Component*) &clipBar })
            addAndMakeVisible (bar);

        // The device's input, live through the engine and the meter master.
        for (auto* meter : { &inputMeter, &inputText })
        {
            // Both meters follow the same source, one as a bar and one as text, so their readings
            // can be compared. Main registers the meter master before it builds the gallery, so it
            // is in place when metering starts here.
            meter->SetTarget (DT_GLOBAL, DF_AUDIO_INPUT_VU, -1);
            meter->StartMetering();
            addAndMakeVisible (meter);
        }
        inputMeter.setBounds (620, 150, 20, 100);
        inputText.SetTextMode();
        inputText.setBounds (650, 150, 50, 20);
        // The labelled knobs, the sliders and the smaller buttons, between the knobs and the bars.
        labelledKnob.setBounds (10, 240, 60, 80);
        encoder.setBounds (80, 240, 60, 80);
        verticalSlider.setBounds (150, 240, 40, 140);
        verticalSlider.SetThumbText ("Vol");
        fillSlider.setBounds (200, 250, 150, 30);
        fillSlider.SetLabelText ("Fill");
        fillSlider.SetValue (0.6);
        pan.setBounds (360, 250, 60, 60);
        circular.setBounds (440, 250, 40, 40);
        arm.setBounds (490, 250, 40, 40);
        closeView.setBounds (540, 250, 40, 40);
        timeSignature.setBounds (440, 300, 80, 30);
        // The handler is called by hand with a pattern selection notice, so the button handles one
        // now although nothing changed on the server.
        timeSignature.ServerValueChanged (ServerNotification (DT_PATTERN, DF_SELECT, {}, {}, {}));
        // The image starts cleared to transparent. The 20 pixel disc drawn at 2, 2 leaves a margin
        // of 2 on each side of the 24 pixel square.
        juce::Image dot (juce::Image::ARGB, 24, 24, true);
        {
            // The block ends the graphics context before the image is handed on, so that all
            // drawing has reached the pixels.
            juce::Graphics g (dot);
            g.setColour (juce::Colours::white);
            g.fillEllipse (2.0f, 2.0f, 20.0f, 20.0f);
        }
        pulse.SetImage (dot);
        pulse.setBounds (540, 300, 40, 40);
        pulse.StartPulse();
        for (auto* c : std::initializer_list<juce::Component*> { &labelledKnob, &encoder, &verticalSlider, &fillSlider, &pan,
                                                              &circular, &arm, &closeView, &timeSignature, &pulse })
            addAndMakeVisible (c);
        // Started last, when the controls the callback reads are set up. At 50 ms it looks about
        // twenty times a second, so a state that comes and goes between two ticks is never
        // reported.
        startTimer (50);
    }

    ~Gallery() override
    {
        // Polling ends before anything it reads is taken down. The knob is then released while the
        // parameter it points to is still held.
        stopTimer();
        toolWindow.Hide();
        customKnob.reset();
    }

    // The bounds are in screen coordinates, so this is useful only once the gallery sits in its
    // window and has its final place. Main flushes the UI first for that reason.
    void Report()
    {
        Say ("control dropdown " + Bounds (scales.getScreenBounds()));
        Say ("control disabled " + Bounds (buttons[2]->getScreenBounds()));
        Say ("control menu-area " + Bounds (menuArea.getScreenBounds()));
        Say ("control meter " + Bounds (inputMeter.getScreenBounds()));
        Say ("control files " + Bounds (filesButton.getScreenBounds()));
        Say ("control ask " + Bounds (askButton.getScreenBounds()));
        Say ("control track " + Bounds (trackArea.getScreenBounds()));
        Say ("control songs " + Bounds (songs.getScreenBounds()));
    }

    void DropDownSelectionChanged (DropDownListBox* box) override
    {
        // The text goes last because it may contain spaces; a reader can split off the index and
        // take the rest whole.
        Say ("selected " + juce::String (box->GetSelectedIndex()) + " " + box->GetSelectedText());
    }

    // Each part compares the present state with the last one printed and writes only on a
    // difference. A list that stays open for a second gives one "list shown" line, not twenty.
    void timerCallback() override
    {
        auto& window = scales.GetListWindow();
        if (window.isVisible() != listShown)
        {
            listShown = window.isVisible();
            if (listShown)
            {
                Say ("list shown " + Bounds (window.getScreenBounds()));
                auto& list = window.GetList();
                for (int i = 0; i < list.getNumRows(); ++i)
                {
                    // The row position is relative to the list, so the list's screen position is
                    // added. A row at 2, 22 of size 296 by 20 in a list at 100, 200 lands at 102,
                    // 222 and reports its centre as 250 232.
                    const auto row = list.getRowPosition (i, true) + list.getScreenPosition();
                    Say ("row " + juce::String (i) + " " + juce::String (row.getCentreX()) + " "
                         + juce::String (row.getCentreY()));
                }
            }
            else
                Say ("list hidden");
        }
        // Content, stack and top dialog may each be missing; any of these counts as no dialog
        // shown.
        auto* stack = GetMainWindowContent() != nullptr ? GetMainWindowContent()->GetDialogStack() : nullptr;
        auto* top = stack != nullptr ? stack->GetTop() : nullptr;
        // Only the change between some dialog and none is seen. If one dialog replaces another
        // between two ticks, nothing is printed.
        if ((top != nullptr && top->isVisible()) != dialogShown)
        {
            dialogShown = ! dialogShown;
            // The top pointer is used only when the flag has just become true, which requires that
            // it was not null.
            Say (dialogShown ? "dialog shown " + Bounds (top->GetDialog().getScreenBounds()) : juce::String ("dialog hidden"));
        }
        auto* popup = PopupWindow::GetShared();
        if (popup != nullptr && popup->isVisible() != menuShown)
        {
            menuShown = popup->isVisible();
            Say (menuShown ? "menu shown " + Bounds (popup->getScreenBounds()) : juce::String ("menu hidden"));
            // The menuShown test in the loop condition skips the listing when the popup has just
            // closed. Separators are passed over, and rows are named by item id rather than by
            // index.
            for (int i = 0; menuShown && i < popup->GetNumRows(); ++i)
                if (auto* row = popup->GetRow (i); ! row->IsSeparator())
                {
                    const auto at = row->getScreenBounds().getCentre();
                    Say ("menu row " + juce::String (row->GetItemId()) + " " + juce::String (at.x) + " " + juce::String (at.y) + " "
                         + row->GetText());
                }
        }
        // A change in either value prints both, so a scroll that comes to rest gives a line with
        // the same offset and kinetic 0.
        if (songs.GetScrollOffset() != songsOffset || songs.IsKinetic() != songsKinetic)
        {
            songsOffset = songs.GetScrollOffset();
            songsKinetic = songs.IsKinetic();
            Say ("songs offset " + juce::String (songsOffset) + " kinetic " + juce::String (songsKinetic ? 1 : 0));
        }
        // Asks the server about track 0 on each tick rather than trusting the menu, so a change is
        // noticed whichever way it was made.
        const bool mono = CallServerDirect (DT_TRACK, DF_FORCE_MONO, ServerValue::FromInt (0)).GetBool();
        if (mono != forceMono)
        {
            forceMono = mono;
            Say ("track force mono " + juce::String (mono ? 1 : 0));
        }
    }

private:
    juce::OwnedArray<ButtonControl> buttons;
    CloseEditorButton closeButton;
    WindowButtonControl windowButton;
    ButtonControl toolButton { "Tool window" };
    FloatingWindow toolWindow { "Tool" };
    DropDownListBox scales { "Scale" }, colours;
    KnobControl plainKnob, bipolarKnob;
    // Declared before the knob, because members are destroyed in reverse order and the parameter
    // has to outlive it.
    ParameterValueObject::Ptr parameter;
    std::unique_ptr<CustomKnob> customKnob;
    MenuArea menuArea;
    RowScrollBar rows;
    SongScrollBar songBar;
    PatternScrollBar patternBar;
    ClipViewScrollBar clipBar;
    VUMeter inputMeter, inputText;
    KnobWithLabel labelledKnob { "Gain" };
    EncoderWithLabel encoder { "Enc" };
    VerticalSlider verticalSlider;
    HorizontalFillSlider fillSlider;
    PanControl pan;
    CircularButtonControl circular { "C" };
    ArmRecordButton arm;
    CloseViewButton closeView;
    TimeSignatureButton timeSignature;
    PulseControl pulse;
    ButtonControl filesButton { "Files" }, askButton { "Ask" };
    TrackArea trackArea;
    ScrollableCollection songs { true };
    // These and the flags below hold what was last reported. They start at the expected idle
    // state, and any other state on the first tick is printed as a change.
    int songsOffset = 0;
    bool songsKinetic = false;
    AnswerReporter answers;
    bool listShown = false, menuShown = false, dialogShown = false, forceMono = false;
};
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // Declared outside the harness block, so leaving that block would not destroy them. They have
    // to be reset by hand while the harness still runs.
    std::unique_ptr<Gallery> gallery;
    std::unique_ptr<VUMeterMaster> meters;
    {
        UiHarness ui;
        auto device = ServerHarness::SteppedDevice();
        device.input = OfflineDeviceSettings::Input::sine;   // 0.5: about 85 % of the meter
        ui.GetServer().OpenOfflineDevice (device);
        ui.Run ([&] {
            // The master must exist and be registered before the gallery, whose constructor starts
            // its meters.
            meters = std::make_unique<VUMeterMaster>();
            SetVUMeterMaster (meters.get());
            meters->Start();
        });
        ui.GetServer().StartPump();
        // The track's editing and the clipboard come with their handler families.
        ui.AddTestHandlers ({ DF_ZOOM_IN, DF_ZOOM_OUT, DF_TIME_SIGNATURE_NUMERATOR, DF_TIME_SIGNATURE_DENOMINATOR, DF_CAN_EDIT,
                              DF_CAN_PASTE, DF_CUT, DF_COPY, DF_PASTE });
        ui.SetState (DT_TRACK, DF_CAN_EDIT, ServerValue::FromBool (true));
        // Together with the next line this sets a 7/8 signature, after the handlers for both
        // fields were added and before the gallery is built.
        ui.SetState (DT_PATTERN, DF_TIME_SIGNATURE_NUMERATOR, ServerValue::FromInt (7));
        ui.SetState (DT_PATTERN, DF_TIME_SIGNATURE_DENOMINATOR, ServerValue::FromInt (8));
        ui.Run ([&] {
            auto& harness = ui.GetServer();
            auto* song = harness.AddSong ("Gallery");
            auto* track = harness.AddTrack (song, "Patterns");
            harness.AddPattern (track, 0.0, 16.0);
            // Held to the end of this lambda, so that other code taking the lock sees the current
            // song, grid, scenes and selection change as one step.
            const ServerLock::ScopedLockType sl (harness.GetServer().GetServerLock());
            harness.GetSet().SetCurrentSong (song);
            song->SetClipGridSize (100.0);
            for (int i = 0; i < 8; ++i)
                song->GetClipSceneList()->AddNewScene ("Scene", -1);
            song->SetSelectedChild (0);
            track->SetSelectedChild (0);
        });
        // The three viewports are in place before the gallery and its song, pattern and clip bars
        // are constructed.
        ui.SetViewport (DT_SONG, { 0.0, 100.0, 20.0, 40.0 });
        ui.SetViewport (DT_PATTERN, { 0.0, 16.0, 4.0, 12.0 });
        ui.SetViewport (DT_CLIP_SCENE, { 0.0, 11.0, 2.0, 5.0 });
        ui.Run ([&] {
            // Real time: the re-open block and the arrows' repeat block run on the real clock here.
            SetUiMillisecondClock ({});
            auto& harness = ui.GetServer();
            FileFixture files;
            files.Build (harness.GetLibrary().getChildFile ("Tree"));
            gallery = std::make_unique<Gallery> (files.root);
            gallery->setBounds (ui.GetContent().getLocalBounds());
            ui.GetContent().addAndMakeVisible (*gallery);
            // A component has a peer only while it is in a window on the desktop, hence the test.
            // The title lets the window be found by name.
            if (auto* peer = ui.GetContent().getPeer())
                peer->setTitle ("tb_ui_gallery");
        });
        ui.Flush();
        ui.Run ([&] { gallery->Report(); });
        // Comes after the flush and the report, so a driver that waits for this line already has
        // every "control" line.
        Say ("ready");

        std::string line;
        // Input lines are read and dropped. The loop ends when getline fails at end of file, which
        // makes closing stdin the signal to quit.
        while (std::getline (std::cin, line))
        {
        }
        ui.GetServer().StopPump();
        ui.Run ([&] {
            // The order counts: the gallery's meters go first, then the master is unregistered,
            // and only then deleted, so the registered pointer never refers to a dead object.
            gallery.reset();
            SetVUMeterMaster (nullptr);
            meters.reset();
        });
    }
    return 0;
}
