/*
 * Shows one plug-in slot: a header of controls above either the plug-in's editor or a list of its
 * parameters. ShowProcessor picks the slot, points the header controls at its type and enters one
 * of the two modes; the slot's stored preference decides which, and ToggleEditorAndParameters
 * flips it. UpdateGui feeds server notifications to the controls and hides or empties the view
 * when the selection moves on or something is removed. The editor and the list both work on the
 * slot held in processor, so they are torn down before it is released.
 */
#include "views/song/PluginView.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "plugins/InternalPlugin.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/CustomKnob.h"
#include "ui/UiScheme.h"
#include "views/song/PluginEditorViewport.h"
#include "ui/BarSlider.h"
#include "plugins/gui/ExternalPluginEditor.h"

namespace
{
constexpr double initialGain = 0.8, initialMix = 1.0;

// Tells only that something of these kinds was removed, not which one, so UpdateGui lets go of its
// slot on any such removal, even of another track.
bool IsRemoval (const ServerNotification& n)
{
    switch (n.target)
    {
        case DT_TRACK:
        case DT_RACK:
        case DT_SIGNAL_CHAIN:
        case DT_STREAM_PROCESSOR:
        case DT_DRUM_SOUND_STREAM_PROCESSOR:
            return n.function == DF_REMOVE;
        default:
            return false;
    }
}
}

PluginView::PluginView()
{
    setName ("PluginView");
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();

    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    nameLabel.setFont (GetSchemeFont (2));
    nameLabel.setColour (juce::Label::textColourId, roles.text);
    nameLabel.setSize (juce::roundToInt (300 * m.scale), m.labelHeight);
    addAndMakeVisible (nameLabel);

    menuButton.setSize (m.controlWidth, m.controlHeight);
    menuButton.SetImage (GetSchemeImage ("menu_icon.svg"), 0, 0);
    // A first target only: ShowProcessor sets it again for the type it shows.
    menuButton.SetTarget (DT_STREAM_PROCESSOR, DF_MENU, -1);
    addAndMakeVisible (menuButton);

    active.SetToggleTexts ("Active", "Active");
    active.SetSendsServerValue (true);
    active.SetMidiLearn (true, true);
    active.setSize (m.controlWidth, m.controlHeight);
    addAndMakeVisible (active);

    presets.SetBackgroundColour (juce::Colours::transparentBlack);
    presets.setSize (m.dropDownWidth, m.controlHeight);
    addAndMakeVisible (presets);

    // Holds each slider by reference, so the loop sets up the members themselves and not copies.
    struct Slider { HorizontalFillSlider& s; const char* label; double value; };
    for (auto s : { Slider { preGain, "Pre-Gain", initialGain }, Slider { volume, "Volume", initialGain }, Slider { fxMix, "FX Mix", initialMix } })
    {
        s.s.SetLabelText (s.label);
        s.s.SetValue (s.value);
        s.s.SetServerControlled();
        s.s.SetMidiLearn (true, true);
        s.s.setSize (GetSliderSlot(), m.controlHeight);
        // Added without being shown: resized decides by the slot's role which of the three appear.
        addChildComponent (s.s);
    }

    close.setSize (m.controlWidth, m.controlHeight);
    close.SetTarget (DT_GLOBAL, DF_HIDE_PLUGIN_EDITOR, -1);
    close.SetSendsServerValue (true);
    addAndMakeVisible (close);

    addAndMakeVisible (parameterViewport);
    setVisible (false);
}

PluginView::~PluginView()
{
    editorComponent.reset();
    // The viewport was given ownership of the list in ShowParametersMode, so taking the list out
    // deletes it.
    parameterViewport.setViewedComponent (nullptr, true);
}

int PluginView::GetSliderSlot()
{
    return juce::roundToInt (1.8 * GetDrawingMetrics().controlWidth);
}

// With controlHeight 24 and border 4 this is 40. The panel drawn by paint is 32 high, which leaves
// two borders free above the editor or list.
int PluginView::GetHeaderHeight()
{
    const auto& m = GetDrawingMetrics();
    return m.controlHeight + 4 * m.border;
}

// The viewport is the one holder of the list, so asking it each time leaves no second pointer to
// go stale. Null while no list exists, as in editor mode.
PluginParameterView* PluginView::GetParameterList() const
{
    return dynamic_cast<PluginParameterView*> (parameterViewport.getViewedComponent());
}

// False as well when there is no slot, or when the slot holds no plug-in.
bool PluginView::HasEditor() const
{
    auto* plugin = processor != nullptr ? processor->GetPlugin() : nullptr;
    return plugin != nullptr && plugin->hasEditor();
}

// DT_TRACK counts as the track's stream processor; any type other than the two slot types returns
// early and leaves the view as it was.
void PluginView::ShowProcessor (int type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (type == DT_TRACK)
        type = DT_STREAM_PROCESSOR;
    if (type != DT_STREAM_PROCESSOR && type != DT_DRUM_SOUND_STREAM_PROCESSOR)
        return;
    dataType = type;
    // UpdateGui compares these with the server's current selection to tell a real change of track
    // or pad from a repeated select. The pad is -1 when a normal slot is shown.
    rememberedTrack = CallServerDirect (DT_TRACK, DF_SELECT).GetInt();
    rememberedPad = type == DT_DRUM_SOUND_STREAM_PROCESSOR ? CallServerDirect (DT_DRUM_SOUND, DF_SELECT).GetInt() : -1;

    menuButton.SetTarget (type, DF_STATE_SELECT, -1);
    presets.SetTarget (type, DF_STATE_SELECT, -1);
    preGain.SetTarget (type, DF_PRE_GAIN, -1);
    volume.SetTarget (type, DF_POST_GAIN, -1);
    fxMix.SetTarget (type, DF_WET_DRY_MIX, -1);
    active.SetTarget (type, DF_ACTIVE, -1);

    auto* slot = type == DT_STREAM_PROCESSOR ? GetStreamProcessor (-1) : GetDrumSoundStreamProcessor (-1);
    setVisible (false);
    if (slot == nullptr)
        return;
    // The old editor belongs to the old slot's plug-in, so it goes while processor still holds
    // that slot. ShowEditor also creates an editor only when this pointer is null, so without the
    // reset the new slot would show the old editor.
    editorComponent.reset();
    processor = slot;
    role = processor->GetProcessorType();
    // Preference 0 asks for the editor. A plug-in without one gets the list whatever the
    // preference says.
    if (HasEditor() && processor->GetShowEditorPreference() == 0)
        ShowEditorMode();
    else
        ShowParametersMode();
    // No server notification set off this call, so one is made up to pass the header controls,
    // which now have new targets.
    RefreshHeader ({ type, DF_SELECT, {}, {}, {} });
    presets.SetServerTarget (type == DT_STREAM_PROCESSOR ? DT_PLUGIN_PROGRAM : DT_DRUM_SOUND_PLUGIN_PROGRAM);
    presets.RefreshSoon();
    // The width only grows: at 200, a menu that needs 150 leaves it alone, and one that needs 260
    // widens it for later slots too.
    presets.setSize (juce::jmax (presets.getWidth(), presets.GetMenuWidth()), presets.getHeight());
    presets.setVisible (processor != nullptr);
    setVisible (true);
    // The mode methods have already laid the view out, but before the preset box got its width.
    resized();
}

// Gives up the editor but keeps the slot and the parameter list, unlike DropSlot.
void PluginView::Hide()
{
    JUCE_ASSERT_MESSAGE_THREAD
    setVisible (false);
    editorComponent.reset();
}

// For a slot that may be gone from the song. The editor and the list, which holds its own
// reference to the slot, go first and the view's reference last.
void PluginView::DropSlot()
{
    editorComponent.reset();
    parameterViewport.setViewedComponent (nullptr, true);
    processor = nullptr;
    setVisible (false);
}

void PluginView::ShowEditorMode()
{
    if (! HasEditor())
        return;
    parameterViewport.setVisible (false);
    // Deletes the list, so the next change to parameter mode makes a new one.
    parameterViewport.setViewedComponent (nullptr, true);
    editorShown = true;
    ShowEditor();
}

// Needs a slot in processor, which ShowEditorMode has checked through HasEditor. An editor that
// already exists is shown again, not rebuilt.
void PluginView::ShowEditor()
{
    nameLabel.setText (processor->GetName(), juce::dontSendNotification);
    if (editorComponent == nullptr)
    {
        if (processor->IsBuiltInPlugin())
            editorComponent = std::make_unique<PluginEditorViewport> (processor.get());
        else
            editorComponent = std::make_unique<ExternalPluginEditor> (processor.get());
        addAndMakeVisible (*editorComponent);
    }
    editorComponent->setVisible (true);
    BindEditorControls();
    resized();
}

void PluginView::ShowParametersMode()
{
    // Only hidden, so that a toggle back finds the same editor.
    if (editorComponent != nullptr)
        editorComponent->setVisible (false);
    editorShown = false;
    // An existing list is refilled in place, which also covers a change of slot while in parameter
    // mode.
    if (auto* list = GetParameterList())
        list->Rebuild (processor.get());
    else
    {
        auto* made = new PluginParameterView();
        parameterViewport.setViewedComponent (made, true);
        made->Rebuild (processor.get());
    }
    resized();
}

void PluginView::ToggleEditorAndParameters()
{
    if (processor == nullptr)
        return;
    // The preference is stored in the slot, so ShowProcessor brings the same mode back when the
    // slot is shown again.
    if (processor->GetShowEditorPreference() != 0)
    {
        processor->SetShowEditorPreference (0);
        ShowEditorMode();
    }
    else
    {
        processor->SetShowEditorPreference (1);
        ShowParametersMode();
    }
}

// Gives the bar sliders inside a built-in plug-in's editor a server target, found by matching each
// slider's parameter object with the plug-in's managed ones. Hosted plug-ins have no internal
// plug-in and return at once.
void PluginView::BindEditorControls()
{
    auto* builtIn = processor != nullptr ? processor->GetInternalPlugin() : nullptr;
    if (builtIn == nullptr || editorComponent == nullptr)
        return;
    // Compares by identity, not by name or value; -1 means the parameter is not managed, and bind
    // then leaves that slider untouched.
    const auto indexOf = [builtIn] (const ParameterValueObject* parameter) {
        for (int i = 0; i < builtIn->GetNumManagedParameters(); ++i)
            if (builtIn->GetManagedParameter (i) == parameter)
                return i;
        return -1;
    };
    const auto bind = [&] (juce::Component* c) {
        if (auto* bar = dynamic_cast<BarSlider*> (c))
        {
            if (const int i = indexOf (bar->GetParameter()); i >= 0)
            {
                bar->SetOwnerComponent (bar);
                bar->SetMidiLearn (true, false);
                bar->SetTarget (DT_STREAM_PROCESSOR, DF_PLUGIN_PARAMETER, i);
            }
        }
    };
    // Two levels of the editor's children, no deeper.
    auto* root = dynamic_cast<PluginEditorViewport*> (editorComponent.get());
    auto* editor = root != nullptr ? root->GetEditor() : nullptr;
    if (editor == nullptr)
        return;
    for (auto* child : editor->getChildren())
    {
        bind (child);
        for (auto* grandChild : child->getChildren())
            bind (grandChild);
    }
}

void PluginView::RefreshHeader (const ServerNotification& n)
{
    active.ServerValueChanged (n);
    preGain.ServerValueChanged (n);
    volume.ServerValueChanged (n);
    fxMix.ServerValueChanged (n);
    // The label is as wide as its text, so a new name needs a new layout; an unchanged name skips
    // it, since notifications come through here often.
    if (processor != nullptr && processor->GetName() != nameLabel.getText())
    {
        nameLabel.setText (processor->GetName(), juce::dontSendNotification);
        resized();
    }
}

void PluginView::resized()
{
    // Placing the editor below calls childBoundsChanged, which calls resized again; the flag ends
    // that loop.
    if (laying)
        return;
    const juce::ScopedValueSetter<bool> guard (laying, true);
    const auto& m = GetDrawingMetrics();
    const int s = m.border, ds = 2 * m.border, outline = juce::jmax (1, juce::roundToInt (m.outlineThickness));
    const int w = getWidth(), h = getHeight(), slot = GetSliderSlot(), header = GetHeaderHeight();

    close.setTopLeftPosition (w - 2 * s - outline - close.getWidth(), s);
    const int labelWidth = juce::roundToInt (nameLabel.getFont().getStringWidthFloat (nameLabel.getText())) + 2 * ds;
    // A provisional place against the close button. Its left edge is the limit for the sliders,
    // and the label then moves next to the last control placed.
    nameLabel.setBounds (close.getX() - labelWidth, s, labelWidth, m.controlHeight);
    const int limit = nameLabel.getX();

    menuButton.setTopLeftPosition (2 * s, s);
    presets.setTopLeftPosition (menuButton.getRight() + ds, s);
    int x = presets.getRight() + ds;
    juce::Component* last = nullptr;
    // Does not advance x: the caller does that, and leaves x alone for a slider that is hidden, so
    // the next one takes its place.
    const auto place = [&] (juce::Component& c) { c.setVisible (true); c.setTopLeftPosition (x, s); last = &c; };
    switch (role)
    {
        case StreamProcessorData::audioEffect:
            place (active);
            x = active.getRight() + ds;
            // Pre-gain needs room for three sliders and volume for two, so pre-gain gives way
            // first; the mix slider is placed regardless. With slot 144, x 400 and limit 800,
            // pre-gain fails at 832, volume fits at 688 and takes x to 544, where the mix slider
            // goes.
            if (x + 3 * slot < limit) { place (preGain); x = preGain.getRight(); }
            else preGain.setVisible (false);
            if (x + 2 * slot < limit) { place (volume); x = volume.getRight(); }
            else volume.setVisible (false);
            place (fxMix);
            break;
        case StreamProcessorData::midiEffect:
            fxMix.setVisible (false);
            preGain.setVisible (false);
            volume.setVisible (false);
            place (active);
            break;
        // An instrument shows its volume alone, without the active button that both effect roles
        // have.
        case StreamProcessorData::instrument:
            fxMix.setVisible (false);
            preGain.setVisible (false);
            active.setVisible (false);
            place (volume);
            break;
        default:
            break;
    }
    // With a role that places nothing, the label stays beside the close button.
    if (last != nullptr)
        nameLabel.setTopLeftPosition (last->getRight(), s);

    if (auto* list = GetParameterList(); list != nullptr && ! editorShown)
    {
        parameterViewport.setBounds (ds, header, w - 2 * ds, h - outline - header - ds);
        // The list starts at the viewport's height; PluginParameterView::resized makes it taller
        // when its rows need more, and the viewport then scrolls.
        list->setBounds (0, 0, parameterViewport.getWidth() - m.controlWidth, parameterViewport.getHeight());
        parameterViewport.setVisible (editorComponent == nullptr || ! editorComponent->isVisible());
    }
    if (editorComponent != nullptr)
        editorComponent->setBounds (ds, header, w - ds, h - ds - header);
}

void PluginView::childBoundsChanged (juce::Component* child)
{
    // An editor that resizes itself is put back into the editor area.
    if (child != nullptr && child == editorComponent.get())
        resized();
}

void PluginView::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    g.fillAll (roles.background);
    DrawPanelInRect (g, { m.border, 0, getWidth() - 2 * m.border, m.controlHeight + 2 * m.border }, roles.menuBackground,
                     roles.menuOutline);
}

void PluginView::UpdateGui (const ServerNotification& n)
{
    JUCE_ASSERT_MESSAGE_THREAD
    presets.ServerValueChanged (n);
    if (auto* list = GetParameterList())
        list->UpdateGui (n);
    // Ends the call, because the header has no slot to refresh after DropSlot.
    if (IsRemoval (n))
    {
        DropSlot();
        return;
    }
    // Tests the function alone. The menu button sends it with DT_STREAM_PROCESSOR, so the same
    // notification goes on to RefreshHeader below.
    if (n.function == DF_SHOW_PLUGIN_PARAMETERS)
        ToggleEditorAndParameters();

    if (n.target == DT_TRACK && n.function == DF_SELECT)
    {
        // Selecting the remembered track again keeps the view open.
        if (CallServerDirect (DT_TRACK, DF_SELECT).GetInt() != rememberedTrack)
            Hide();
    }
    else if ((n.target == DT_SIGNAL_CHAIN
              && (n.function == DF_TRANSPOSE || n.function == DF_TRANSPOSE_OCTAVE_UP || n.function == DF_TRANSPOSE_OCTAVE_DOWN
                  || n.function == DF_TRANSPOSE_RESET))
             || n.target == DT_STREAM_PROCESSOR || n.target == DT_DRUM_SOUND_STREAM_PROCESSOR)
        RefreshHeader (n);
    else if (n.target == DT_GLOBAL && (n.function == DF_LEARN || n.function == DF_LIVE_MODE))
    {
        // Learn and live mode concern the whole view, so it is repainted as well as the header
        // controls being told.
        RefreshHeader (n);
        repaint();
    }
    else if (n.target == DT_DRUM_SOUND && n.function == DF_SELECT && dataType == DT_DRUM_SOUND_STREAM_PROCESSOR)
    {
        // Reached only while a drum sound's slot is shown; for a normal slot a change of pad does
        // not matter.
        if (CallServerDirect (DT_DRUM_SOUND, DF_SELECT).GetInt() != rememberedPad)
            Hide();
    }
}
