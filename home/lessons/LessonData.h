#pragma once

#include "home/lessons/LessonStepData.h"
#include "server/GuiCallback.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** A song's lesson: its ordered steps, the current step and whether the lesson is being played.
    The song owns it, loads it from and saves it to the lesson file beside the song file.

    Steps are added, removed, moved and edited on the message thread, through command server
    calls. GoToStep runs the "LessonThread", which restores the current step's interface; a
    start while it runs makes it restore the then current step after the one it has. The step list is guarded by its
    own lock so that the lesson thread can take its step while the message thread edits.
    UpdateGui is heard on the message thread under the server lock (a model object's kind of
    view), so a lesson may be made and released on any thread; releasing it waits for a
    running restore. */
class LessonData : public GuiCallback,
                   private juce::Thread
{
public:
    static constexpr int version = 2;

    /** The welcome and finished steps, centred, with the current index 0; inactive. */
    LessonData();
    /** Releases the steps, waits for a running step and leaves the notification broadcaster. */
    ~LessonData() override;

    /** Reads the file; unreadable, cut, foreign or other-version files, and a read that the
        progress watcher stops, leave the lesson as it was (false, the reason in
        GetLastError). After a good read, "lesson.png" beside the file becomes step 0's image. */
    bool Load (const juce::String& path);
    /** Writes the lesson through the safe writer; nothing for fewer than two steps. */
    bool Save (const juce::String& path) const;
    /** The song writer's half of a save under the server lock: the lesson's XML is made now and
        queued for the path (nothing for fewer than two steps); WritePreparedSaves writes it. */
    void PrepareSave (const juce::String& path) const;
    /** Writes every queued lesson through the safe writer, outside the server lock, so that no
        audio block waits for the disk. Any thread but the audio thread. */
    static void WritePreparedSaves();
    /** Test hook: told each file WritePreparedSaves writes, before it writes it. */
    static std::function<void (const juce::File&)> onWritePreparedSave;
    const juce::String& GetLastError() const noexcept { return lastError; }

    /** Refuses anything but a "lesson" element of version 2; otherwise its "step" children
        replace the steps as they stand. The current index is not changed. */
    bool ReadXml (const juce::XmlElement& element);
    void WriteXml (juce::XmlElement& element) const;

    /** A step for the address, recorded from the interface of this moment. A window step
        (DT_GLOBAL, DF_PROPERTIES) is appended; any other goes after the current step, between
        the first and the last, and becomes current without being applied. */
    LessonStepData* AddStep (int dataType, int dataFunction, int objectIndex);
    /** -1: the current step. Nothing when out of range; the current index stays below the count. */
    void RemoveStep (int index);
    /** Ignored when either index is 0 or below or not below the count, or they are equal;
        otherwise the destination becomes current. */
    void MoveStep (int from, int to);
    /** -1: the current step; null when out of range. */
    LessonStepData* GetStep (int index) const;
    int GetNumSteps() const;

    /** Makes the step current, activates the lesson and starts the lesson thread; while it is
        still restoring an earlier step, it restores the current one next. No bounds: an index
        off the list applies nothing. */
    void GoToStep (int index);
    /** Whether the lesson thread is restoring a step. */
    bool IsRestoring() const { return isThreadRunning(); }
    /** On, unless the current step waits for input and is still being applied. */
    void NextStep();
    /** Back, unless the current step is still being applied. */
    void PreviousStep();
    /** The current step's action-pending flag (its applying flag); nothing without a step. */
    void SetStepPending (bool pending);
    bool IsStepPending() const;

    bool IsActive() const noexcept { return active.load(); }
    void SetActive (bool on) noexcept { active = on; }
    int GetCurrentStep() const noexcept { return currentIndex.load(); }
    void SetCurrentStep (int index) noexcept { currentIndex = index; }

    /** A step waiting for input moves on when the awaited notification arrives. */
    void UpdateGui (const ServerNotification& notification) override;

private:
    void run() override;
    bool Fail (const juce::String& path, const juce::String& reason);

    mutable juce::CriticalSection stepLock;
    juce::CriticalSection runLock; // guards rerun and running, the lesson thread's start and end
    bool rerun = false, running = false;
    juce::ReferenceCountedArray<LessonStepData> steps;
    std::atomic<int> currentIndex { -1 };
    std::atomic<bool> active { false };
    juce::String lastError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LessonData)
};
