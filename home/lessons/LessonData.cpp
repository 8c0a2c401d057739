/*
 * Keeps a lesson's ordered steps, reads and writes them as XML, and plays them by restoring one
 * step's interface at a time on a thread of its own. Edits and the thread meet at the step list,
 * which stepLock guards, while runLock guards the decision to start, repeat or end the thread.
 * Moving through the lesson comes down to GoToStep, whether a button or an awaited notification
 * asks for it. A save can also be split: the XML is made first and queued in a list shared by all
 * lessons, and a later call writes the queue to disk.
 */
#include "home/lessons/LessonData.h"

#include "app/XmlFileHelpers.h"
#include "home/lessons/LessonThumbnail.h"
#include "home/lessons/LessonXmlNames.h"
#include "platform/Log.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNames.h"

#include <mutex>
#include <vector>

namespace
{
bool IsWindowStep (int dataType, int dataFunction) noexcept
{
    return dataType == DT_GLOBAL && dataFunction == DF_PROPERTIES;
}
} // namespace

LessonData::LessonData() : GuiCallback (underServerLock), juce::Thread ("LessonThread")
{
    // Window steps are appended without touching currentIndex, which is still -1 here, so these
    // two calls fix the order and the index is set by hand afterwards.
    auto* first = AddStep (DT_GLOBAL, DF_PROPERTIES, -1);
    first->SetFirstStep (true);
    first->SetName (TRANS ("Welcome to this lesson"));
    first->SetDescription (TRANS ("Type whatever you want here. This step cannot be removed."));

    auto* last = AddStep (DT_GLOBAL, DF_PROPERTIES, -1);
    last->SetLastStep (true);
    last->SetName (TRANS ("Lesson Finished"));
    last->SetDescription ({});

    currentIndex = 0;
    RegisterGuiCallback (this); // complete from here on
}

LessonData::~LessonData()
{
    // Leaving the broadcaster comes first, because a notification could otherwise reach NextStep
    // and start the thread again after it was stopped. The timeout of -1 waits without limit, so
    // the thread is not killed in the middle of a restore.
    UnregisterGuiCallback (this); // waits for a delivery in progress
    stopThread (-1);              // a running restore holds its own reference to its step
}

//==================================================================================================
// The lesson file.

bool LessonData::Fail (const juce::String& path, const juce::String& reason)
{
    // Returning false lets Load record, log and leave in one statement.
    lastError = "The lesson file \"" + path + "\" was not read: " + reason;
    LogLine (lastError);
    return false;
}

bool LessonData::Load (const juce::String& path)
{
    lastError = {};
    const juce::File file (path);
    juce::String reason;
    const auto root = ParseWholeXmlFile (file, &reason);
    if (root == nullptr)
        return Fail (path, reason);
    if (! root->hasTagName (LessonXml::lesson))
        return Fail (path, "its root is \"" + root->getTagName() + "\", not \"" + LessonXml::lesson + "\"");
    // A missing version reads as 0 and so fails here, with "its version is 0, not 2" as the
    // reason.
    if (const int found = GetIntAttributeSafely (*root, LessonXml::version, 0); found != version)
        return Fail (path, "its version is " + juce::String (found) + ", not " + juce::String (version));
    if (! ReadXml (*root))
        return Fail (path, "the read was stopped");

    // The image is not part of the XML, so it is fetched only once the new steps are in place. A
    // file without steps gives a null first step.
    const auto image = LoadLessonThumbnail (file.getParentDirectory().getChildFile (LessonXml::thumbnailFile));
    if (auto* first = GetStep (0); first != nullptr && image.isValid())
        first->SetImage (image);
    return true;
}

bool LessonData::Save (const juce::String& path) const
{
    if (GetNumSteps() < 2)
        return false;
    juce::XmlElement element (LessonXml::lesson);
    WriteXml (element);
    return SaveXmlFileSafely (element, juce::File (path), false);
}

namespace
{
struct PreparedSaves
{
    std::mutex lock;
    std::vector<std::pair<std::unique_ptr<juce::XmlElement>, juce::File>> queued;
};

// The function-local static is made on first use, and the language makes that safe when several
// threads arrive together.
PreparedSaves& preparedSaves()
{
    static PreparedSaves saves;
    return saves;
}
} // namespace

std::function<void (const juce::File&)> LessonData::onWritePreparedSave;

void LessonData::PrepareSave (const juce::String& path) const
{
    if (GetNumSteps() < 2)
        return;
    auto element = std::make_unique<juce::XmlElement> (LessonXml::lesson);
    // The XML is a full copy of the steps at this moment, so later edits do not change what is
    // written, and the queue's lock is not held while it is built.
    WriteXml (*element);
    auto& saves = preparedSaves();
    const std::lock_guard<std::mutex> sl (saves.lock);
    const juce::File file (path);
    // A newer save of the same file replaces one not yet written.
    for (auto& [queuedElement, queuedFile] : saves.queued)
        if (queuedFile == file)
        {
            queuedElement = std::move (element);
            return;
        }
    saves.queued.emplace_back (std::move (element), file);
}

void LessonData::WritePreparedSaves()
{
    std::vector<std::pair<std::unique_ptr<juce::XmlElement>, juce::File>> taken;
    {
        auto& saves = preparedSaves();
        const std::lock_guard<std::mutex> sl (saves.lock);
        // Swapping empties the queue in one short locked section, so PrepareSave does not wait for
        // the disk. A lesson queued during the writing below stays for the next call.
        std::swap (taken, saves.queued);
    }
    for (const auto& [element, file] : taken)
    {
        // Calling an empty std::function throws, hence the test.
        if (onWritePreparedSave)
            onWritePreparedSave (file);
        // A failed write is logged and the remaining files still get their turn; the failed one is
        // not queued again.
        if (! SaveXmlFileSafely (*element, file, false))
            LogLine ("The lesson " + file.getFullPathName() + " could not be written");
    }
}

bool LessonData::ReadXml (const juce::XmlElement& element)
{
    if (! element.hasTagName (LessonXml::lesson) || GetIntAttributeSafely (element, LessonXml::version, 0) != version)
        return false;

    // The new list is built apart, so that a read the progress watcher stops keeps the old one.
    juce::ReferenceCountedArray<LessonStepData> read;
    for (auto* child : element.getChildIterator())
    {
        if (GetProgressWatcherStatus())
            return false;
        if (! child->hasTagName (LessonXml::step))
            continue;
        LessonStepData::Ptr step (new LessonStepData());
        step->ReadXml (*child);
        read.add (step);
    }

    const juce::ScopedLock sl (stepLock);
    // After the swap, read holds the old steps. It was declared before the lock, so it is
    // destroyed after the lock is released, and the old steps are let go outside it.
    steps.swapWith (read);
    return true;
}

void LessonData::WriteXml (juce::XmlElement& element) const
{
    element.setAttribute (LessonXml::version, version);
    const juce::ScopedLock sl (stepLock);
    for (auto* step : steps)
        step->WriteXml (element);
}

//==================================================================================================
// Steps.

LessonStepData* LessonData::AddStep (int dataType, int dataFunction, int objectIndex)
{
    LessonStepData::Ptr step (new LessonStepData());
    step->SetTarget (dataType, dataFunction, objectIndex);
    if (IsWindowStep (dataType, dataFunction))
        step->SetJustification (LessonStepData::justificationCenter);
    // The interface is recorded before stepLock is taken, so the lesson thread is not held up by
    // it.
    step->CaptureUiState();
    step->SetDefaultName();

    const juce::ScopedLock sl (stepLock);
    if (IsWindowStep (dataType, dataFunction))
    {
        steps.add (step);
        return step.get();
    }

    const int count = steps.size();
    int position = currentIndex + 1;
    // Only a negative current index gets here, and the new step then goes just before the last
    // one.
    if (position <= 0)
        position = count - 1;
    // Between the opening and the closing step; a list emptied by removals takes it at its end.
    position = juce::jmax (1, juce::jmin (position, count - 1));
    // With five steps and the closing one current, position 5 becomes 4, just before the closing
    // step. With an empty list the line above gives 1 and this one brings it to 0.
    position = juce::jmin (position, count);
    steps.insert (position, step);
    currentIndex = position;
    return step.get();
}

void LessonData::RemoveStep (int index)
{
    const juce::ScopedLock sl (stepLock);
    if (index == -1)
        index = currentIndex;
    if (! juce::isPositiveAndBelow (index, steps.size()))
        return;
    steps.remove (index);
    // Removing the last of five steps while it is current moves the index from 4 to 3; removing
    // the only step leaves -1, which stands for no step.
    if (currentIndex >= steps.size())
        currentIndex = steps.size() - 1;
}

void LessonData::MoveStep (int from, int to)
{
    const juce::ScopedLock sl (stepLock);
    const int count = steps.size();
    // Refusing 0 on both sides keeps the opening step first: it can neither be moved nor pushed
    // down.
    if (from <= 0 || from >= count || to <= 0 || to >= count || from == to)
        return;
    steps.move (from, to);
    currentIndex = to;
}

LessonStepData* LessonData::GetStep (int index) const
{
    const juce::ScopedLock sl (stepLock);
    return steps.getObjectPointer (index == -1 ? currentIndex.load() : index);
}

int LessonData::GetNumSteps() const
{
    const juce::ScopedLock sl (stepLock);
    return steps.size();
}

//==================================================================================================
// Playing.

void LessonData::GoToStep (int index)
{
    // The index is set before rerun, so a thread that sees the request also sees the index that
    // belongs to it. Several calls during one restore lead to a single further restore, of the
    // last index set.
    currentIndex = index;
    active = true;
    const juce::ScopedLock sl (runLock);
    rerun = true;
    if (running)
        return; // the running restore goes on with the newly current step when it ends
    running = true;
    // Waiting with runLock held cannot deadlock: run clears running in its last locked section and
    // does not take the lock again.
    waitForThreadToExit (-1); // a run that has just ended returns at once
    startThread();
}

void LessonData::NextStep()
{
    const LessonStepData::Ptr step (GetStep (-1));
    // A step waiting for input ignores Next, and its own restored notifications, while applied.
    if (step == nullptr || ! step->GetWaitForInput() || ! step->IsApplying())
        GoToStep (currentIndex + 1);
}

void LessonData::PreviousStep()
{
    // Unlike NextStep, this holds back for a step being applied even when it awaits no input. From
    // index 0 it goes to -1, where run finds nothing to restore.
    if (! IsStepPending())
        GoToStep (currentIndex - 1);
}

void LessonData::SetStepPending (bool pending)
{
    if (const LessonStepData::Ptr step (GetStep (-1)); step != nullptr)
        step->SetApplying (pending);
}

bool LessonData::IsStepPending() const
{
    const LessonStepData::Ptr step (GetStep (-1));
    return step != nullptr && step->IsApplying();
}

void LessonData::UpdateGui (const ServerNotification& notification)
{
    if (! IsActive())
        return;
    const LessonStepData::Ptr step (GetStep (-1));
    if (step == nullptr || ! step->GetWaitForInput())
        return;
    LogLine ("LessonData::UpdateGui " + GetDataTypeName (notification.target) + " " + GetDataFunctionName (notification.function));
    // Both halves of the address must match. NextStep still decides, so a match that arrives while
    // the step is being applied does not move the lesson on.
    if (notification.target == step->GetInputTarget() && notification.function == step->GetInputFunction())
        NextStep();
}

void LessonData::run()
{
    // One restore per pass; a step made current while one ran is restored after it, so that the
    // step shown is always the current one.
    for (;;)
    {
        {
            const juce::ScopedLock sl (runLock);
            // Testing rerun and clearing running under one lock means a GoToStep call either is
            // seen here or finds running false and starts the thread anew. A pending request is
            // dropped when the thread is told to exit.
            if (! rerun || threadShouldExit())
            {
                running = false;
                return;
            }
            rerun = false;
        }
        LessonStepData::Ptr step;
        {
            const juce::ScopedLock sl (stepLock);
            // The counted pointer keeps the step alive if it is removed meanwhile, so the restore
            // can run without stepLock. An index off the list gives null.
            step = steps[currentIndex];
        }
        if (step != nullptr)
            step->ApplyUiState();
    }
}
