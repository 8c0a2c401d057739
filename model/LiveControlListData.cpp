/*
 * Keeps a song's live controls as an ordered child list and carries out edits, playback and
 * storage across all of them. Values that change elsewhere reach a control through
 * SetValueForTarget, while AdvanceOscillators turns audio blocks into a running beat and passes it
 * to RunOscillators. The list holds one flag for sending oscillator movements out, and copies of
 * it sit in the controls, so additions and changes have to pass it on. Reading from XML creates
 * the controls first and links their targets by uid afterwards. The current index and the
 * controls' own selected flags are separate state, and several methods have to keep both in order.
 */
#include "model/LiveControlListData.h"

#include "app/EngineGlobals.h"
#include "app/XmlFileHelpers.h"
#include "model/LiveControlXmlNames.h"
#include "model/ModelXmlNames.h"
#include "app/WindowScheme.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

LiveControlListData::LiveControlListData() : defaultColour (WindowScheme::GetCurrentLiveControlColour())
{
    SetOwnerKind (DT_LIVE_CONTROL_SURFACE);
}

LiveControlListData::~LiveControlListData() = default;

int LiveControlListData::GetDataType() const { return DT_LIVE_CONTROL_SURFACE; }

void LiveControlListData::SetColour (juce::Colour newColour)
{
    // Only selected controls are recoloured, but the default colour below changes even when none
    // is selected.
    for (int i = 0; i < GetCount(); ++i)
        if (LiveControlData::Ptr control = GetControl (i); control != nullptr && control->IsSelected())
            control->SetColour (newColour);

    defaultColour = newColour;
}

void LiveControlListData::SetSelectedChild (int index)
{
    // A negative index skips this block and goes straight to the base class. The comparison needs
    // the previous index, so it has to come before the base call; choosing the current control
    // again leaves the default colour alone.
    if (auto* control = index >= 0 ? GetControl (index) : nullptr)
    {
        control->SetSelected (true);
        if (index != selectedChild)
            defaultColour = control->GetColour();
    }

    ChildListData::SetSelectedChild (index);
}

void LiveControlListData::AddControl (LiveControlData* control)
{
    if (control == nullptr)
        return;

    // Written straight to the fields, since SetGridPosition would also tell the views.
    control->x = juce::jmax (0, control->x);
    control->y = juce::jmax (0, control->y);
    // A control added to a list whose flag is off must not send its oscillator out.
    control->SetSendOscillatorsOut (GetSendOscillatorsOut());
    InsertChild (control, -1);
}

void LiveControlListData::RemoveSelectedControls()
{
    // Runs backwards so that a removal shifts only controls already visited. With control 3
    // current, removing 1 makes the current index 2; removing 3 itself makes it -1, which later
    // removals leave unchanged.
    for (int i = GetCount(); --i >= 0;)
    {
        auto* control = GetControl (i);
        if (control == nullptr || ! control->IsSelected())
            continue;

        const int current = selectedChild;
        // This may drop the last reference, so the raw control pointer must not be used
        // afterwards.
        children.remove (i);
        // The current control stays current when another one goes.
        selectedChild = i == current ? -1 : (i < current ? current - 1 : current);
    }
}

void LiveControlListData::SetSendOscillatorsOut (bool flag)
{
    sendOscillatorsOut = flag ? 1 : 0;
    ApplySendOscillatorsOut (flag);
}

void LiveControlListData::ApplySendOscillatorsOut (bool flag)
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* control = GetControl (i))
            control->SetSendOscillatorsOut (flag);
}

// Only X targets are compared, by uid rather than by pointer, and the first match ends the search.
// The value is set without sending, so that a change coming from the target is not sent back to
// it.
void LiveControlListData::SetValueForTarget (ServerObject* object, int targetKind, int function, int parameter, double value)
{
    if (object == nullptr)
        return;

    for (int i = 0; i < GetCount(); ++i)
    {
        LiveControlData::Ptr control = GetControl (i);
        if (control == nullptr || control->targetKindX != targetKind || control->functionX != function
            || control->parameterX != parameter || control->targetX == nullptr
            || control->targetX->GetUid() != object->GetUid())
            continue;

        control->SetValueX ((float) value, false);
        return;
    }
}

void LiveControlListData::RemoveTargetsTo (const ServerObject* object)
{
    for (int i = 0; i < GetCount(); ++i)
        if (LiveControlData::Ptr control = GetControl (i))
            control->ClearTargetIf (object);
}

void LiveControlListData::ReapplyOscillatorTypes()
{
    for (int i = 0; i < GetCount(); ++i)
        if (LiveControlData::Ptr control = GetControl (i))
            control->ReapplyOscillatorType();
}

void LiveControlListData::CopyFrom (const ServerObject* other)
{
    // The self check must precede ClearChildren, which would otherwise empty the source before it
    // is copied.
    auto* source = dynamic_cast<const LiveControlListData*> (other);
    if (source == nullptr || source == this)
        return;

    ClearChildren();
    ChildListData::CopyFrom (other);

    // Appended as they are: the copies keep the selected flags of their sources.
    for (int i = 0; i < source->GetCount(); ++i)
        if (auto* original = source->GetControl (i))
        {
            LiveControlData::Ptr copy = new LiveControlData();
            copy->CopyFrom (original);
            copy->SetParent (this);
            children.add (copy.get());
        }

    selectedChild = source->selectedChild;
}

void LiveControlListData::ClearModified()
{
    for (int i = 0; i < GetCount(); ++i)
        if (auto* control = GetControl (i))
            control->ClearModified();
}

//==============================================================================
void LiveControlListData::RunOscillators (bool restart, double bpm, double timeInSamples, double beat)
{
    // A restart sets the free clock to zero and lets synced oscillators through as well. They run
    // only once started, so Trigger has to come before RunOscillator.
    if (restart)
        freeClockSamples = 0.0;

    for (int i = 0; i < GetCount(); ++i)
    {
        LiveControlData::Ptr control = GetControl (i);
        if (control == nullptr || control->GetOscillatorType() == LiveControlData::oscillatorNone)
            continue;

        // Without a restart, oscillators that follow the sequencer are left out here; only the
        // free-running ones move.
        if (control->GetOscillatorUseSequencer() && ! restart)
            continue;
        if (restart)
            control->Trigger();

        control->SetOscillatorTempo (bpm);
        control->RunOscillator (timeInSamples, beat);
    }
}

void LiveControlListData::AdvanceOscillators (double bpm, int samples)
{
    freeClockSamples += samples;
    // Samples become seconds, then beats: at 48000 Hz and 120 bpm, 24000 samples are 0.5 s, which
    // is beat 1.
    const double beat = freeClockSamples / GetEngineSampleRate() * bpm / 60.0;
    RunOscillators (false, bpm, freeClockSamples, beat);
}

//==============================================================================
void LiveControlListData::WriteXml (juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    ChildListData::WriteXml (element);
    AddXmlChildWithText (element, LiveControlXml::sendOscillatorsOut, juce::String (sendOscillatorsOut));

    for (int i = 0; i < GetCount(); ++i)
    {
        // A true status ends the loop early, and the element then holds only the controls written
        // so far.
        if (GetProgressWatcherStatus())
            break;
        if (auto* control = GetControl (i))
            control->WriteXml (element->createNewChildElement (LiveControlXml::liveControl));
    }
}

bool LiveControlListData::ReadXml (const juce::XmlElement* element, SongData* song)
{
    if (! ChildListData::ReadXml (element))
        return false;

    // The controls' own selection is not kept; the list's current index is.
    const int currentRead = selectedChild;
    // Starts from the present setting, so XML without this entry leaves it unchanged. The value is
    // applied after the loop, which makes its place among the controls irrelevant.
    bool flag = GetSendOscillatorsOut();

    for (auto* child : element->getChildIterator())
    {
        if (GetProgressWatcherStatus())
            break;

        if (IsXmlTag (*child, LiveControlXml::sendOscillatorsOut))
        {
            // Text that gives no number counts as 0, so the flag is then off.
            flag = ParseIntSafely (child->getAllSubText(), 0) > 0;
        }
        else if (IsXmlTag (*child, LiveControlXml::liveControl))
        {
            LiveControlData::Ptr control = new LiveControlData();
            control->ReadXml (child, song);
            AddControl (control.get());
        }
    }

    if (song != nullptr)
        for (int i = 0; i < GetCount(); ++i)
            if (auto* control = GetControl (i))
                control->ResolveTargets (song);

    // AddControl gave each new control the list's earlier flag; this brings the list and all its
    // controls to the value read.
    SetSendOscillatorsOut (flag);
    ClearChildSelectedFlags();
    // An index beyond the controls present becomes -1: a stored 5 with three controls selects
    // none.
    selectedChild = currentRead < GetCount() ? currentRead : -1;
    return true;
}

// Adds the file's controls to those already in the list. A file that cannot be parsed or has
// another root tag returns false before the selection is touched.
bool LiveControlListData::LoadFile (const juce::File& file, SongData* song)
{
    auto root = ParseWholeXmlFile (file);
    if (root == nullptr || ! IsXmlTag (*root, LiveControlXml::liveControlList))
        return false;

    DeselectAll();
    // Files of every version read alike: the "version" attribute is not looked at.

    for (auto* child : root->getChildIterator())
    {
        if (! IsXmlTag (*child, LiveControlXml::liveControl))
            continue;

        LiveControlData::Ptr control = new LiveControlData();
        control->ReadXml (child, song);
        // New uids before and after the lookup: the copies must never take the uids of the
        // controls they were saved from, which may still be in the song.
        control->RenewUid();
        control->ResolveTargets (song);
        control->RenewUid();
        AddControl (control.get());
    }
    return true;
}
