/*
 * Redirects descriptor 2 itself, so output written past the stdio stream is caught too.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

/** The stderr of the process, captured into a file while the object lives. */
class CapturedStderr
{
public:
    explicit CapturedStderr (const juce::File& f) : file (f)
    {
        /* Text still buffered belongs to the old stderr. */
        std::fflush (stderr);
        saved = ::dup (2);
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, 2);
        ::close (fd);
    }
    ~CapturedStderr() { Restore(); }
    juce::String Restore()
    {
        /* saved is -1 after the first call, so the destructor's later call only rereads the file. */
        if (saved >= 0)
        {
            std::fflush (stderr);
            ::dup2 (saved, 2);
            ::close (saved);
            saved = -1;
        }
        return file.loadFileAsString();
    }

private:
    juce::File file;
    int saved = -1;
};
