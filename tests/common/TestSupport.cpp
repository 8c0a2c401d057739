/*
 * Gives tests their ways to wait, scoped changes to the process environment, and audio and raw
 * files on disk. PumpMessagesUntil runs queued messages between checks, while WaitUntil only
 * sleeps and so suits conditions that another thread fulfils. The scoped classes save the old
 * state in the constructor and put it back in the destructor. Environment variables belong to the
 * whole process, so objects that change the same one must end in the reverse order of their
 * making.
 */
#include "tests/common/TestSupport.h"

#include "platform/FolderListing.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
// JUCE's Linux message loop step; the program never calls it, tests drive the loop with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

bool PumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (predicate())
            return true;

        // One last look after the deadline, so a condition met by the message just dispatched
        // still counts.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return predicate();

        // Sleeps only when the queue was empty; waiting messages run one after another, with the
        // predicate checked between them.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

void PumpMessagesFor (int milliseconds)
{
    // The predicate never holds, so the pump always uses the full time.
    PumpMessagesUntil ([] { return false; }, milliseconds);
}

bool WaitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        // The clock is read only after the condition has failed, so a condition that already holds
        // succeeds even with a time-out of 0.
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

juce::String ReadChildOutputUntil (juce::ChildProcess& process, const juce::String& word)
{
    juce::String output;
    char c = 0;
    // The word is tested before each read, so nothing after it is consumed and a later call goes
    // on from there. The cast through unsigned char keeps bytes from 128 up positive: 0xC3 becomes
    // character 195. UTF-8 is not decoded, so the word should be plain ASCII.
    while (! output.endsWith (word) && process.readProcessOutput (&c, 1) == 1)
        output += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);
    return output;
}

// The random Uuid keeps tests running at the same time out of each other's folders.
TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("tinderbolt-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    FolderListing::DeleteRecursively (folder);
}

// The folder member is built before this body runs, so UserFile() and MachineFile() can already be
// used. Only the paths are set here; neither file is created.
ScopedSettingsStore::ScopedSettingsStore()
    : previousUser (juce::SystemStats::getEnvironmentVariable ("TINDERBOLT_USER_SETTINGS", {})),
      previousMachine (juce::SystemStats::getEnvironmentVariable ("TINDERBOLT_MACHINE_SETTINGS", {}))
{
    ::setenv ("TINDERBOLT_USER_SETTINGS", UserFile().getFullPathName().toRawUTF8(), 1);
    ::setenv ("TINDERBOLT_MACHINE_SETTINGS", MachineFile().getFullPathName().toRawUTF8(), 1);
}

ScopedSettingsStore::~ScopedSettingsStore()
{
    const auto restore = [] (const char* name, const juce::String& value)
    {
        // A variable that was not set was saved as empty text, so empty means removing it again.
        if (value.isEmpty())
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
    };
    restore ("TINDERBOLT_USER_SETTINGS", previousUser);
    restore ("TINDERBOLT_MACHINE_SETTINGS", previousMachine);
}

juce::File ScopedSettingsStore::UserFile() const    { return folder / "user/settings.xml"; }
juce::File ScopedSettingsStore::MachineFile() const { return folder / "etc/settings.xml"; }

// An inherited XDG_DOCUMENTS_DIR could still name a folder outside the new home, so it is removed
// for the object's lifetime.
ScopedHome::ScopedHome (const juce::File& home)
    : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
      previousDocuments (juce::SystemStats::getEnvironmentVariable ("XDG_DOCUMENTS_DIR", {}))
{
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_DOCUMENTS_DIR");
}

ScopedHome::~ScopedHome()
{
    ::setenv ("HOME", previous.toRawUTF8(), 1);
    if (previousDocuments.isNotEmpty())
        ::setenv ("XDG_DOCUMENTS_DIR", previousDocuments.toRawUTF8(), 1);
}

// hadValue tells a variable set to empty text from one that was not set, which the saved text
// alone could not.
ScopedEnvironment::ScopedEnvironment (const char* variable, const juce::String& value)
    : name (variable), hadValue (std::getenv (variable) != nullptr)
{
    // Copied before the change below, because setenv may invalidate the pointer getenv returned.
    if (hadValue)
        previous = std::getenv (variable);
    if (value.isEmpty())
        ::unsetenv (variable);
    else
        ::setenv (variable, value.toRawUTF8(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadValue)
        ::setenv (name.toRawUTF8(), previous.toRawUTF8(), 1);
    else
        ::unsetenv (name.toRawUTF8());
}

juce::File GetSourceDirectory()
{
    return juce::File (TINDERBOLT_SOURCE_DIR);
}

juce::File GetBinaryDirectory()
{
    return juce::File (TINDERBOLT_BINARY_DIR);
}

juce::AudioBuffer<float> MakeBuffer (int channels, int frames, const std::function<float (int, int)>& value)
{
    // The buffer's memory starts uninitialised; the loops set every sample.
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, value (c, i));
    return b;
}

void WriteAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits, bool flac)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so without this the new audio would
    // follow the old bytes.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    jassert (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer;
    // The FLAC branch passes a fixed 16 and ignores bits.
    if (flac)
        writer.reset (juce::FlacAudioFormat().createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), 16, {}, 0));
    else
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    jassert (writer != nullptr);
    // The writer now owns the stream and deletes it; keeping it here too would delete it twice.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void PrepareXlibAsInTheProgram()
{
    // A function's static is initialised once, even when threads race here, and a failed load is
    // not tried again.
    static const bool prepared = []
    {
        // The handle is never closed, so the library stays loaded with the settings made below.
        void* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr)
            return false;
        using ErrorHandler = int (*) (void*, void*);
        if (auto* initThreads = reinterpret_cast<int (*)()> (::dlsym (x11, "XInitThreads")))
            initThreads();
        if (auto* setHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (::dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (prepared);
}

void MakeRawFile (const juce::File& folder, const std::string& name)
{
    const auto path = folder.getFullPathName().toStdString() + "/" + name;
    // O_EXCL makes an existing name a failure instead of reusing that file. The name goes to the
    // system as raw bytes.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
    {
        ADD_FAILURE() << "cannot make a file in " << folder.getFullPathName();
        return;
    }
    if (::write (fd, "x", 1) != 1)
        ADD_FAILURE() << "cannot write a file in " << folder.getFullPathName();
    ::close (fd);
}

void MakeRawFolder (const juce::File& folder, const std::string& name)
{
    const auto path = folder.getFullPathName().toStdString() + "/" + name;
    if (::mkdir (path.c_str(), 0700) != 0)
        ADD_FAILURE() << "cannot make a folder in " << folder.getFullPathName();
}
