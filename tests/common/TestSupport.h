#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <string>

/** Runs the message loop of the test's main thread until the predicate holds or the time is up.
    Returns whether the predicate held. */
bool PumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMs);

/** Runs the message loop for a while. */
void PumpMessagesFor (int milliseconds);

/** Waits for the condition, polling; false after the time-out. The calling thread must not be
    the one the condition waits for. */
bool WaitUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** Reads a child's output a byte at a time (a longer read waits until its whole buffer is
    filled) until it ends with the word or the output ends; returns what was read. */
juce::String ReadChildOutputUntil (juce::ChildProcess& process, const juce::String& word);

/** A temporary folder deleted with the object. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& Get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& child) const { return folder.getChildFile (child); }

private:
    juce::File folder;
};

/** Points the settings store at files in a temporary folder for the object's lifetime. */
class ScopedSettingsStore
{
public:
    ScopedSettingsStore();
    ~ScopedSettingsStore();

    juce::File UserFile() const;
    juce::File MachineFile() const;

private:
    TempFolder folder;
    juce::String previousUser, previousMachine;
};

/** Points HOME (and with it the desktop trash and the documents folder) at a folder for the
    object's lifetime. */
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home);
    ~ScopedHome();

private:
    juce::String previous, previousDocuments;
};

/** A buffer of the given size whose samples are value (channel, frame). */
juce::AudioBuffer<float> MakeBuffer (int channels, int frames, const std::function<float (int channel, int frame)>& value);

/** Writes the audio as a WAV file of the given bit depth, or as a 16-bit FLAC file. */
void WriteAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 32, bool flac = false);

/** Sets (an empty value: unsets) an environment variable for the object's lifetime. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* name, const juce::String& value);
    ~ScopedEnvironment();

private:
    juce::String name, previous;
    bool hadValue;
};

/** The source tree, for fixtures, and the build tree, for the programs under test. */
juce::File GetSourceDirectory();
juce::File GetBinaryDirectory();

/** A program built on the framework's application class has Xlib's threads and the framework's
    X error handler set up; a test has neither. This does both, once, before the first display
    opens: other threads (a GL renderer, a harness's message thread) use the display too, and
    without a window manager the framework asks for properties of atoms that do not exist,
    which Xlib's default handler answers by ending the process. */
void PrepareXlibAsInTheProgram();

/** A file holding one byte, or a folder, under a raw name that need not be well-formed UTF-8 (no
    juce::File can name such a file). A refusal of the system fails the test. */
void MakeRawFile (const juce::File& folder, const std::string& name);
void MakeRawFolder (const juce::File& folder, const std::string& name);
