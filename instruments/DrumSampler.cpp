/*
 * Runs a drum kit as an instrument: a list of pads, each answering the note baseNote plus its
 * index, mixed into one stereo output. One lock guards the pad list and is shared with the audio
 * thread, so pads are built, loaded and freed outside it and enter or leave the list in short
 * locked steps. Loading and previewing files goes through a request queue that a single worker job
 * drains, under its own lock. A third lock guards the kit's file, name and report. Kits and song
 * states share one XML form, written by CreateStateXml and read by ReadKit.
 */
#include "instruments/DrumSampler.h"

#include "app/EngineGlobals.h"
#include "app/FileHelpers.h"
#include "app/OptionsData.h"
#include "app/WorkerThreadPool.h"
#include "app/XmlFileHelpers.h"
#include "instruments/DrumKitNames.h"
#include "instruments/DrumLimits.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

// The pool's handle on the request queue: one job serves requests until the queue is empty, not
// one each. It refers to the sampler without owning it, which is why the sampler's destructor
// waits for jobsDone.
class DrumSampler::Job : public juce::ThreadPoolJob
{
public:
    explicit Job (DrumSampler& s) : juce::ThreadPoolJob ("DrumSamplerJob"), sampler (s) {}

    JobStatus runJob() override
    {
        sampler.ServeJobRequests();
        return jobHasFinished;
    }

private:
    DrumSampler& sampler;
};

DrumSampler::DrumSampler()
    : InternalPlugin (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo()))
{
    jobsDone.signal();   // no job yet
}

DrumSampler::~DrumSampler()
{
    StopListeningToParameters();
    {
        // Setting closing under jobLock leaves no gap: a request has either been counted in
        // jobsRunning already, and is waited for, or is turned away by QueueRequest.
        const juce::ScopedLock sl (jobLock);
        closing = true;
        requests.clear();
    }
    jobsDone.wait (-1);   // a request being served ends before the pads go

    RemoveAllSounds();
    auditionPad = nullptr;
    savedPad = nullptr;
}

void DrumSampler::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = d.descriptiveName = d.fileOrIdentifier = "Drums";
    d.pluginFormatName = "TinderBolt";
    d.category = "Native";
    d.manufacturerName = "Quorvale";
    d.version = "1.0";
    d.uniqueId = d.deprecatedUid = 0;
    d.isInstrument = true;
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
}

void DrumSampler::releaseResources()
{
    RemoveAllSounds();
}

void DrumSampler::PrepareInternal (double sampleRate, int blockSize)
{
    setPlayConfigDetails (0, 2, sampleRate, blockSize);
    // Kept for pads made later, which are prepared with these values before they join the list.
    preparedRate = sampleRate;
    preparedBlock = blockSize;
    for (int i = 0;; ++i)
    {
        // The lock is taken afresh for each pad, so the audio thread can get in between two of
        // them. The list may change in those gaps, hence the size test on every turn.
        const juce::ScopedLock sl (lock);
        if (i >= pads.size())
            break;
        pads.getObjectPointerUnchecked (i)->Prepare (sampleRate, blockSize);
    }
}

//==============================================================================
void DrumSampler::ProcessBlockInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    // The choke pad is settled over all the pads before any of them is processed: pad 0 must
    // already know that pad 3 was struck in this block. Pads are searched in list order, so if
    // choke pads 2 and 5 are both struck, 5 ends up as currentChokePad. Muted pads are skipped, as
    // a hit that is not heard must not silence others.
    bool chokeStarted = false;
    for (int i = 0;; ++i)
    {
        // The plain pad pointer below is good only while this lock is held; another thread may
        // remove the pad as soon as it is released.
        const juce::ScopedLock sl (lock);
        if (i >= pads.size())
            break;
        auto* pad = pads.getObjectPointerUnchecked (i);
        if (! pad->IsChoke() || pad->IsMuted() || pad->IsMutedBySolo())
            continue;
        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            if (m.isNoteOn() && m.getNoteNumber() == baseNote + i)
            {
                chokeStarted = false;
                if (currentChokePad != i)
                {
                    currentChokePad = i;
                    chokeStarted = true;
                }
            }
        }
    }

    auto* head = getPlayHead();
    for (int i = 0;; ++i)
    {
        const juce::ScopedLock sl (lock);
        if (i >= pads.size())
            break;
        auto* pad = pads.getObjectPointerUnchecked (i);
        pad->SetPlayHeadInfo (head);
        // Only choke pads can be choked, and only by a different one; currentChokePad is below 0
        // until a first choke hit.
        const bool choked = pad->IsChoke() && currentChokePad >= 0 && currentChokePad != i;
        // A muted pad keeps ringing but starts no new hit: it hears none of its note-ons.
        const bool heard = ! pad->IsMuted() && ! pad->IsMutedBySolo();
        pad->Process (buffer, heard ? midi : noMidi, n, choked, chokeStarted);
    }
}

//==============================================================================
void DrumSampler::RenoteLocked()
{
    // A pad's note is its place in the list, so each insert, removal or move must end here. With a
    // baseNote of 36 the pad at index 2 answers 38. The caller holds the lock.
    for (int i = 0; i < pads.size(); ++i)
        pads.getObjectPointerUnchecked (i)->SetNote (baseNote + i);
}

void DrumSampler::PassMetersLocked()
{
    // Pads joining the list do not know the current meter setting, so it is passed to all of them
    // again. The caller holds the lock.
    for (auto* pad : pads)
        pad->SetMetersActive (metersActive);
}

int DrumSampler::GetNumSounds() const
{
    const juce::ScopedLock sl (lock);
    return pads.size();
}

DrumSound::Ptr DrumSampler::GetSound (int index) const
{
    // A negative index means the selected pad, and an index outside the list gives null. The
    // returned reference keeps the pad alive after the lock is gone, even if it is removed from
    // the list meanwhile.
    const juce::ScopedLock sl (lock);
    return pads[index < 0 ? selected : index];
}

int DrumSampler::GetSelectedSoundIndex() const
{
    const juce::ScopedLock sl (lock);
    return selected;
}

void DrumSampler::SetSelectedSoundIndex (int index)
{
    const juce::ScopedLock sl (lock);
    // Stored without a range check, so code that uses selected either tests it or reads it through
    // the array's checked access, which gives null outside the list.
    selected = index;
}

DrumSound::Ptr DrumSampler::AddSound()
{
    // The pad is built and prepared before the lock is taken. It is also declared before the lock,
    // so one refused for a full list is destroyed after the lock is released. Without a positive
    // prepared rate the engine's rate is used.
    DrumSound::Ptr pad (new DrumSound());
    pad->Prepare (preparedRate > 0.0 ? preparedRate : GetEngineSampleRate(), juce::jmax (preparedBlock, GetEngineBlockSize()));

    const juce::ScopedLock sl (lock);
    if (pads.size() >= DrumLimits::maxPads)
        return nullptr;
    // The size before the add is the index the new pad gets, so the other notes need no change.
    pad->SetNote (baseNote + pads.size());
    pads.add (pad);
    selected = pads.size() - 1;
    PassMetersLocked();
    return pad;
}

void DrumSampler::InsertSound (DrumSound::Ptr pad, int index)
{
    if (pad == nullptr)
        return;
    pad->Prepare (preparedRate > 0.0 ? preparedRate : GetEngineSampleRate(), juce::jmax (preparedBlock, GetEngineBlockSize()));

    const juce::ScopedLock sl (lock);
    if (pads.size() >= DrumLimits::maxPads)
        return;
    // Negative or too large indices append: with 5 pads, -1 and 9 both give 5. Index 2 pushes the
    // former pads 2 to 4 up by one, and RenoteLocked then moves their notes up with them.
    const int i = index < 0 ? pads.size() : juce::jmin (index, pads.size());
    pads.insert (i, pad);
    selected = i;
    RenoteLocked();
    modified = true;
    PassMetersLocked();
}

int DrumSampler::RemoveSound (int index)
{
    // Declared before the lock and holding a reference, so that taking the pad out of the list
    // does not destroy it there and then.
    DrumSound::Ptr removed;
    const juce::ScopedLock sl (lock);
    const int i = index < 0 ? selected : index;
    if (! juce::isPositiveAndBelow (i, pads.size()))
        return -1;

    removed = pads[i];
    // Read from the removed pad, which RenoteLocked no longer reaches; this is the note it had
    // while it was in the list.
    const int note = removed->GetNote();
    pads.remove (i);
    RenoteLocked();
    // Removing the only pad leaves selected at -1, for which GetSound gives null.
    if (selected >= pads.size())
        selected = pads.size() - 1;
    const juce::ScopedUnlock su (lock);
    removed = nullptr;   // released outside the lock
    return note;
}

void DrumSampler::MoveSound (int from, int to)
{
    const juce::ScopedLock sl (lock);
    if (from == to || ! juce::isPositiveAndBelow (from, pads.size()))
        return;
    // A target outside the list means the last place.
    if (to < 0 || to >= pads.size())
        to = pads.size() - 1;
    pads.move (from, to);
    RenoteLocked();
    modified = true;
}

DrumSound::Ptr DrumSampler::DuplicateSound (int index)
{
    auto source = GetSound (index);
    if (source == nullptr)
        return nullptr;

    // The index is looked up from the pad itself, since the caller may have passed a negative one
    // and the list may have changed since GetSound. If the source has left the list, indexOf gives
    // -1 and the copy goes to index 0.
    int at = -1;
    {
        const juce::ScopedLock sl (lock);
        at = pads.indexOf (source.get());
    }

    DrumSound::Ptr copy (new DrumSound());
    copy->CopyFrom (*source);
    // The copied slots share the source's processors until each gets its own, in that state.
    if (auto* chain = copy->GetSignalChain(); chain != nullptr && source->GetSignalChain() != nullptr)
        chain->CopyPadPluginsFrom (*source->GetSignalChain(), true);
    InsertSound (copy, at + 1);
    return copy;
}

void DrumSampler::RemoveAllSounds()
{
    juce::ReferenceCountedArray<DrumSound> released;
    {
        const juce::ScopedLock sl (lock);
        // Swapping with an empty array takes the same short time for any number of pads. The choke
        // index is reset with it, as it would otherwise point at an unrelated pad of the next kit.
        released.swapWith (pads);
        currentChokePad = -1;
    }
    // The pads (and their layers) are released here, outside the lock.
}

int DrumSampler::GetSoundNote (int index) const
{
    auto pad = GetSound (index);
    return pad != nullptr ? pad->GetNote() : -1;
}

void DrumSampler::SetNotePan (int index, double pan)
{
    const juce::ScopedLock sl (lock);
    // Here a negative index is refused and does not stand for the selected pad.
    if (! juce::isPositiveAndBelow (index, pads.size()))
        return;
    // An unchanged pan does not take the pad's lock.
    auto* pad = pads.getObjectPointerUnchecked (index);
    if (pad->GetPan() != pan)
        pad->SetPan (pan);
}

void DrumSampler::SetMetersActive (bool on)
{
    const juce::ScopedLock sl (lock);
    metersActive = on;
    PassMetersLocked();
}

//==============================================================================
#define TB_SELECTED_SETTER(Name, Call) \
    void DrumSampler::Name (double x) \
    { \
        if (auto pad = GetSound (-1)) \
        { \
            pad->Call (x); \
            modified = true; \
        } \
    }

#define TB_SELECTED_GETTER(Name, Call) \
    double DrumSampler::Name() const \
    { \
        auto pad = GetSound (-1); \
        return pad != nullptr ? pad->Call() : 0.0; \
    }

// These act on the selected pad through a counted reference, so the list's lock is not held while
// the pad does its work. With no pad selected, a setter does nothing and leaves modified as it
// was, and a getter returns 0.0.
TB_SELECTED_SETTER (SetSoundGain, SetGain)
TB_SELECTED_GETTER (GetSoundGain, GetGain)
TB_SELECTED_SETTER (SetSoundPan, SetPan)
TB_SELECTED_GETTER (GetSoundPan, GetPan)
TB_SELECTED_SETTER (SetSoundPitch, SetPitch)
TB_SELECTED_GETTER (GetSoundPitch, GetPitch)
TB_SELECTED_SETTER (SetSoundLowCut, SetFilterLowCut)
TB_SELECTED_GETTER (GetSoundLowCut, GetFilterLowCut)
TB_SELECTED_SETTER (SetSoundHighCut, SetFilterHighCut)
TB_SELECTED_GETTER (GetSoundHighCut, GetFilterHighCut)
TB_SELECTED_SETTER (SetSoundStart, SetStartPosition)
TB_SELECTED_GETTER (GetSoundStart, GetStartPosition)
TB_SELECTED_SETTER (SetSoundEnd, SetEndPosition)
TB_SELECTED_GETTER (GetSoundEnd, GetEndPosition)

#undef TB_SELECTED_SETTER
#undef TB_SELECTED_GETTER

void DrumSampler::SetSoundName (int index, const juce::String& name)
{
    if (auto pad = GetSound (index))
        pad->SetName (name, true);
}

juce::String DrumSampler::GetSoundName (int index) const
{
    auto pad = GetSound (index);
    return pad != nullptr ? pad->GetName() : juce::String();
}

void DrumSampler::SetSoundSolo (int index, bool on)
{
    auto pad = GetSound (index);
    if (pad == nullptr)
        return;
    pad->SetSolo (on);
    modified = true;
    // Solo and mute exclude each other on a pad, and the latest request wins: soloing a muted pad
    // unmutes it here, and SetSoundMute does the reverse.
    if (on && pad->IsMuted())
        pad->SetMute (false);
    UpdateMuteBySolo();
}

bool DrumSampler::IsSoundSoloed (int index) const
{
    auto pad = GetSound (index);
    return pad != nullptr && pad->IsSoloed();
}

void DrumSampler::SetSoundMute (int index, bool on)
{
    auto pad = GetSound (index);
    if (pad == nullptr)
        return;
    pad->SetMute (on);
    modified = true;
    if (on && pad->IsSoloed())
        pad->SetSolo (false);
    // Muting may just have ended the last solo, in which case the other pads must be heard again.
    UpdateMuteBySolo();
}

bool DrumSampler::IsSoundMuted (int index) const
{
    auto pad = GetSound (index);
    return pad != nullptr && pad->IsMuted();
}

bool DrumSampler::IsSoundMutedBySolo (int index) const
{
    auto pad = GetSound (index);
    return pad != nullptr && pad->IsMutedBySolo();
}

void DrumSampler::UpdateMuteBySolo()
{
    // Whether any pad is soloed must be known before the first flag is set, hence two passes. With
    // pad 2 of four soloed, pads 0, 1 and 3 are flagged; once that solo ends, the flag is cleared
    // on all four.
    const juce::ScopedLock sl (lock);
    bool anySolo = false;
    for (auto* pad : pads)
        anySolo = anySolo || pad->IsSoloed();
    for (auto* pad : pads)
        if (! pad->IsSoloed())
            pad->SetMutedBySolo (anySolo);
}

//==============================================================================
void DrumSampler::QueueRequest (int mode, const juce::String& path, bool onNewPad, const juce::String& progressText)
{
    bool schedule = false;
    {
        const juce::ScopedLock sl (jobLock);
        if (closing)
            return;
        // The first request schedules a job; those that arrive while it is scheduled just join the
        // queue. Three quick clicks thus give one job that serves three requests in order. The
        // queue, the flag, the count and the event change under one lock, so the destructor cannot
        // find the event signalled with a request waiting.
        requests.push_back ({ mode, path, onNewPad });
        if (! jobScheduled)
        {
            jobScheduled = true;
            ++jobsRunning;
            jobsDone.reset();
            schedule = true;
        }
    }

    if (! schedule)
        return;
    // Without a pool the requests are served on the calling thread before this returns.
    if (auto* pool = GetWorkerThreadPool())
        pool->AddJob (new Job (*this), progressText, false, false, true);
    else
        ServeJobRequests();
}

void DrumSampler::ServeJobRequests()
{
    for (;;)
    {
        Request r;
        {
            const juce::ScopedLock sl (jobLock);
            // Finding the queue empty and clearing jobScheduled is one locked step. A request
            // pushed just before is still taken by this loop, and one pushed just after schedules
            // a new job, so none is left behind.
            if (requests.empty() || closing)
            {
                requests.clear();
                jobScheduled = false;
                if (--jobsRunning == 0)
                    jobsDone.signal();
                return;
            }
            r = requests.front();
            requests.pop_front();
        }

        // The file work runs without jobLock, so callers can queue more while a sample loads.
        if (r.mode == loadMode)
            LoadSoundIntoPad (r.path);
        else if (r.mode == previewMode)
            LoadPreview (r.path, r.onNewPad);
    }
}

bool DrumSampler::IsJobPending() const
{
    const juce::ScopedLock sl (jobLock);
    // Stays true while the last request is being served, not just while some are queued.
    return jobScheduled;
}

void DrumSampler::LoadSoundFile (const juce::String& path)
{
    if (path.isEmpty())
        return;

    {
        // A set savedPad means the selected pad is a preview. If that preview already holds the
        // wanted file, letting go of the saved pad is enough to make it permanent: nothing is read
        // again, and EndPreview has nothing left to restore.
        DrumSound::Ptr confirmed;
        const juce::ScopedLock sl (lock);
        if (auto* pad = pads[selected].get(); pad != nullptr && savedPad != nullptr && pad->GetSampleFilePath() == path)
        {
            confirmed = savedPad;   // the previewed pad stays; the replaced one goes after the lock
            savedPad = nullptr;
            const juce::ScopedUnlock su (lock);
            confirmed = nullptr;
            return;
        }
    }

    QueueRequest (loadMode, path, false, "Load Drum Sound");
}

void DrumSampler::LoadSoundIntoPad (const juce::String& path)
{
    DrumSound::Ptr pad;
    int index = -1;
    {
        const juce::ScopedLock sl (lock);
        index = selected;
        // The reference keeps the pad alive through the load, even if it is removed from the list
        // meanwhile.
        pad = pads[index];
    }

    const bool isNew = pad == nullptr;
    if (isNew)
    {
        pad = new DrumSound();
        pad->Prepare (preparedRate > 0.0 ? preparedRate : GetEngineSampleRate(), juce::jmax (preparedBlock, GetEngineBlockSize()));
        // A provisional note: pads may come or go during the load, and RenoteLocked below sets the
        // final one.
        pad->SetNote (baseNote + GetNumSounds());
    }

    // The file is read and rendered outside the sampler's lock.
    pad->LoadSampleFile (path);

    // Declared outside the locked block so that the pads they take over are released after it.
    // Clearing both members ends a running preview without undoing it: an audition pad stays in
    // the list as an ordinary pad.
    DrumSound::Ptr dropSaved, dropAudition;
    {
        const juce::ScopedLock sl (lock);
        if (isNew && pads.size() < DrumLimits::maxPads)
        {
            pads.add (pad);
            PassMetersLocked();
        }
        RenoteLocked();
        modified = true;
        dropSaved = std::move (savedPad);
        dropAudition = std::move (auditionPad);
        savedPad = nullptr;
        auditionPad = nullptr;
    }

    UpdateMuteBySolo();
    NotifyGui (DT_DRUM_SOUND, DF_LOAD);
}

void DrumSampler::PreviewSoundFile (const juce::String& path, bool onNewPad)
{
    if (path.isEmpty())
        return;

    {
        const juce::ScopedLock sl (lock);
        // A repeated click on the file that is already loaded just plays it again, without a queue
        // entry or a second read.
        if (onNewPad && auditionPad != nullptr && auditionPad->GetSampleFilePath() == path)
        {
            auditionPad->TriggerAudition();
            return;
        }
        if (! onNewPad)
            if (auto* pad = pads[selected].get(); pad != nullptr && pad->GetSampleFilePath() == path)
            {
                pad->TriggerAudition();
                return;
            }
    }

    QueueRequest (previewMode, path, onNewPad, "Loading Sound");
}

void DrumSampler::LoadPreview (const juce::String& path, bool onNewPad)
{
    if (path.isEmpty())
        return;

    const double rate = preparedRate > 0.0 ? preparedRate : GetEngineSampleRate();
    const int block = juce::jmax (preparedBlock, GetEngineBlockSize());

    if (onNewPad)
    {
        // Takes an earlier audition pad out first; otherwise each previewed file would leave one
        // more pad in the list.
        EndPreview();
        DrumSound::Ptr pad (new DrumSound());
        pad->Prepare (rate, block);
        pad->SetNote (baseNote + GetNumSounds());
        pad->LoadSampleFile (path);

        const juce::ScopedLock sl (lock);
        if (pads.size() >= DrumLimits::maxPads)
            return;
        auditionPad = pad;
        // Appended at the end because EndPreview takes out the last pad as the audition pad.
        pads.add (pad);
        selected = pads.size() - 1;
        RenoteLocked();
        PassMetersLocked();
        pad->TriggerAudition();
        return;
    }

    int note = -1;
    {
        const juce::ScopedLock sl (lock);
        if (! juce::isPositiveAndBelow (selected, pads.size()))
            return;
        // The original is saved on the first preview only. Previewing files A, B and C in turn
        // replaces the pad three times, yet EndPreview still brings back the pad from before A.
        // Its note goes to each preview, so the same key plays them.
        if (savedPad == nullptr)
            savedPad = pads[selected];
        note = savedPad->GetNote();
    }

    DrumSound::Ptr pad (new DrumSound());
    pad->Prepare (rate, block);
    pad->SetNote (note);
    pad->LoadSampleFile (path);

    DrumSound::Ptr replaced;
    const juce::ScopedLock sl (lock);
    // Tested again because the load ran without the lock and the list may have become shorter.
    if (! juce::isPositiveAndBelow (selected, pads.size()))
        return;
    replaced = pads[selected];
    pads.set (selected, pad);
    pad->TriggerAudition();
    // The lock is let go for the release. On a first preview savedPad still holds the replaced
    // pad, so it lives on; on later ones this drops the list's former reference to the previous
    // preview.
    const juce::ScopedUnlock su (lock);
    replaced = nullptr;
}

void DrumSampler::EndPreview()
{
    // These outlive the locked block below, so the preview pads are released without holding up
    // the audio thread.
    DrumSound::Ptr releasedAudition, releasedPreview;
    {
        const juce::ScopedLock sl (lock);
        if (auditionPad != nullptr)
        {
            releasedAudition = pads.getLast();
            pads.removeLast();
            auditionPad = nullptr;
            // The audition pad was usually the selected one: with it at index 4 of 5 pads, the
            // selection falls back to 3.
            if (selected >= pads.size())
                selected = pads.size() - 1;
        }
        if (savedPad != nullptr)
        {
            if (juce::isPositiveAndBelow (selected, pads.size()))
            {
                releasedPreview = pads[selected];
                pads.set (selected, savedPad);
            }
            savedPad = nullptr;
        }
    }
}

//==============================================================================
juce::File DrumSampler::GetKitFile() const
{
    // The audio thread does not take kitLock in its block processing, so reading kit details does
    // not hold it up. A copy is returned, as the member may change right after.
    const juce::ScopedLock sl (kitLock);
    return kitFile;
}

juce::String DrumSampler::GetKitName() const
{
    const juce::ScopedLock sl (kitLock);
    return kitName;
}

juce::String DrumSampler::GetLoadReport() const
{
    const juce::ScopedLock sl (kitLock);
    return lastReport;
}

void DrumSampler::SetReport (const SampleBankReport& report)
{
    const juce::ScopedLock sl (kitLock);
    lastReport = report.ToString();
}

std::unique_ptr<juce::XmlElement> DrumSampler::CreateStateXml()
{
    auto xml = std::make_unique<juce::XmlElement> (DrumKitNames::root);
    const juce::String state = GetStateFileName();
    // The state name may be empty or not a full path; an empty file then stands for no state file.
    const juce::File stateFile = juce::File::isAbsolutePath (state) ? juce::File (state) : juce::File();
    const auto kit = GetKitFile();

    xml->setAttribute (DrumKitNames::name, kit == juce::File() ? juce::String() : kit.getFileNameWithoutExtension());
    xml->setAttribute (DrumKitNames::version, kitVersion);
    // The kit's own path is written only when there is no state file name. ReadKit checks it again
    // before using it.
    if (state.isEmpty() && kit.existsAsFile())
        xml->setAttribute (DrumKitNames::kitFile, kit.getFullPathName());

    // The pads are taken under the lock and written outside it: copying samples must not hold
    // the audio thread.
    juce::ReferenceCountedArray<DrumSound> snapshot;
    {
        const juce::ScopedLock sl (lock);
        snapshot = pads;
    }

    SampleBankReport report;
    bool ok = true;
    // WriteXml comes before ok on purpose: the other way round, the first failure would stop the
    // remaining pads from being written.
    for (auto* pad : snapshot)
        ok = pad->WriteXml (*xml->createNewChildElement (DrumKitNames::sound), stateFile, report) && ok;

    // The XML is returned even after a failed sample copy; SaveKit reads this flag to decide
    // whether to write it.
    lastWriteOk = ok;
    SetReport (report);
    return xml;
}

void DrumSampler::LoadStateXml (const juce::XmlElement& element)
{
    SampleBankReport report;
    ReadKit (element, false, report);
    // The report is replaced and listeners are told even when the element was refused, unlike in
    // LoadKitFile, which notifies on success only.
    SetReport (report);
    sendChangeMessage();
}

bool DrumSampler::ReadKit (const juce::XmlElement& element, bool fromKitFile, SampleBankReport& report)
{
    const juce::String source = fromKitFile ? GetKitFile().getFullPathName() : GetStateFileName();
    // Refusals all come before RemoveAllSounds, so a rejected element leaves the current pads
    // playing.
    auto refuse = [&] (const juce::String& reason) {
        report.Add (source, DrumKitNames::root, {}, "refused: " + reason + "; the pads stay as they were");
        modified = false;
        return false;
    };

    if (! element.hasTagName (DrumKitNames::root))
        return refuse ("not a drum kit");
    if (GetIntAttributeSafely (element, DrumKitNames::version, 0) > kitVersion)
        return refuse ("a newer kit version");

    // Counted ahead of the load so that too large a kit is refused as a whole and not cut off
    // halfway; exactly maxPads sounds are still accepted.
    int sounds = 0;
    for (auto* child : element.getChildWithTagNameIterator (DrumKitNames::sound))
    {
        juce::ignoreUnused (child);
        ++sounds;
    }
    if (sounds > DrumLimits::maxPads)
        return refuse ("more than " + juce::String (DrumLimits::maxPads) + " sounds");

    RemoveAllSounds();

    const juce::String name = element.getStringAttribute (DrumKitNames::name);
    {
        const juce::ScopedLock sl (kitLock);
        kitName = name;
    }

    // A kit names its own file only inside the library's kits, and a kit file never moves
    // itself anywhere else.
    const juce::String named = element.getStringAttribute (DrumKitNames::kitFile);
    if (named.isNotEmpty() && fromKitFile && juce::File (named) != GetKitFile())
    {
        report.Add (source, DrumKitNames::kitFile, named, "ignored: an opened kit file stays the kit file");
    }
    else if (named.isNotEmpty() && ! fromKitFile)
    {
        const juce::File kits (GetOptions().GetLibraryFolderPath (LibraryFolder::DrumKits));
        // A path from a state must be absolute, lie below an absolute kits folder and have the kit
        // extension. Failing that, it is reported and ignored, and the pads still load.
        const bool allowed = juce::File::isAbsolutePath (named) && juce::File::isAbsolutePath (kits.getFullPathName())
                             && juce::File (named).isAChildOf (kits) && juce::File (named).hasFileExtension (DrumKitNames::extension);
        if (allowed)
        {
            const juce::ScopedLock sl (kitLock);
            kitFile = juce::File (named);
        }
        else
            report.Add (source, DrumKitNames::kitFile, named, "ignored: a kit file lies in the library's kit folder");
    }

    const juce::String state = GetStateFileName();
    const juce::File stateFile = juce::File::isAbsolutePath (state) ? juce::File (state) : juce::File();
    const juce::File samplerFolder = stateFile.existsAsFile() ? stateFile.getSiblingFile (DrumKitNames::samplerFolder) : juce::File();

    // Without a known kit file, a name is enough to form one in the sampler folder beside an
    // existing state file: "Funk" becomes Funk plus the kit extension there. The name turns into
    // part of a path, so it must pass as a plain file name.
    if (GetKitFile() == juce::File() && samplerFolder != juce::File() && name.isNotEmpty())
    {
        if (IsPlainFileName (name + DrumKitNames::extension))
        {
            const juce::ScopedLock sl (kitLock);
            kitFile = samplerFolder.getChildFile (name + DrumKitNames::extension);
        }
        else
            report.Add (source, DrumKitNames::name, name, "not a plain kit name, no kit file");
    }

    // Filled in only now because the kit folder depends on the kit file settled above.
    DrumSampleLookup lookup;
    lookup.samplerFolder = samplerFolder;
    lookup.kitFolder = GetKitFile().existsAsFile() ? GetKitFile().getParentDirectory() : juce::File();
    lookup.fromKitFile = fromKitFile;
    lookup.inSong = ! fromKitFile && state.isNotEmpty();
    lookup.reportFile = source;

    const double rate = preparedRate > 0.0 ? preparedRate : GetEngineSampleRate();
    const int block = juce::jmax (preparedBlock, GetEngineBlockSize());
    int n = 0;
    for (auto* child : element.getChildWithTagNameIterator (DrumKitNames::sound))
    {
        DrumSound::Ptr pad (new DrumSound());
        pad->Prepare (rate, block);
        // Samples are read outside the lock and pads join one by one, so the audio thread waits
        // for no file. Notes follow the order of the elements: the first gets baseNote, the second
        // baseNote + 1.
        pad->ReadXml (*child, lookup, baseNote + n++, report);

        const juce::ScopedLock sl (lock);
        pads.add (pad);
        pad->SetMetersActive (metersActive);
    }

    // Done after the last pad, as a solo on a late pad also mutes those read before it.
    UpdateMuteBySolo();
    {
        const juce::ScopedLock sl (lock);
        selected = 0;
    }
    modified = false;
    return true;
}

bool DrumSampler::LoadKitFile (const juce::String& path)
{
    SampleBankReport report;
    const juce::File f = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    bool ok = false;
    std::unique_ptr<juce::XmlElement> xml;
    if (! f.existsAsFile())
        report.Add (path, DrumKitNames::root, path, "missing kit file");
    else if (f.getSize() > DrumLimits::maxKitFileBytes)
        report.Add (path, DrumKitNames::root, path, "refused: larger than " + juce::String (DrumLimits::maxKitFileBytes) + " bytes");
    else if (juce::String reason; (xml = ParseWholeXmlFile (f, &reason, DrumLimits::maxKitFileBytes)) == nullptr)
        report.Add (path, DrumKitNames::root, path, "refused: " + reason);
    else
    {
        // The new file is set before the read because ReadKit takes its report source, its kit
        // folder and its check of a named kit file from GetKitFile. A refusal puts the previous
        // one back.
        juce::File previous;
        {
            const juce::ScopedLock sl (kitLock);
            previous = kitFile;
            kitFile = f;
        }
        ok = ReadKit (*xml, true, report);
        if (! ok)
        {
            const juce::ScopedLock sl (kitLock);
            kitFile = previous;
        }
    }

    SetReport (report);
    if (ok)
        sendChangeMessage();
    return ok;
}

bool DrumSampler::SaveKit (const juce::String& path)
{
    if (path.isNotEmpty())
    {
        if (! juce::File::isAbsolutePath (path))
            return false;
        const juce::ScopedLock sl (kitLock);
        // Set before the XML is made, since CreateStateXml takes the kit's name from this file. An
        // empty path saves to the current kit file, and fails if there is none.
        kitFile = juce::File (path);
    }

    const auto file = GetKitFile();
    if (file == juce::File())
        return false;

    auto xml = CreateStateXml();
    if (! lastWriteOk)
        return false;   // a sample that could not be copied: the kit stays modified

    if (! SaveXmlFileSafely (*xml, file, false))
    {
        // This report takes the place of the one CreateStateXml has just set.
        SampleBankReport report;
        report.Add (file.getFullPathName(), DrumKitNames::root, file.getFullPathName(), "could not be written");
        SetReport (report);
        return false;
    }

    // Cleared only after the file has been written, so a failed save leaves the kit marked as
    // changed if it was.
    modified = false;
    return true;
}
