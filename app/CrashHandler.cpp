/*
 * Writes a text dump from inside the signal handler of a crashed process, packs it into a zip,
 * starts a reporter and a message program, then lets the process die by the same signal. Paths and
 * flags are copied into static storage before a crash, since the handler must neither allocate nor
 * wait for a lock. The dump is written first while its CRC and size are counted, the zip needs
 * both for its headers and reads the dump file again, and the zip's path then goes to both
 * programs. The alternate stack belongs to one thread, so each further thread has to call
 * PrepareThread itself.
 */
#include "app/CrashHandler.h"

#include "app/BuildInfo.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace
{
//==================================================================================================
// Everything the handler reads is prepared here before a crash; the handler only reads it.

constexpr size_t pathSize = 2048;
// An empty text switches its step off: without a folder no dump is written, and without a path the
// reporter or the message program is not started.
char dumpFolder[pathSize] = {};
char reporterPath[pathSize] = {};
char messageProgram[pathSize] = {};
std::atomic<int> sessionId { 0 };
std::atomic<bool> useDevServer { false };
// Set by the first thread that crashes and not reset, as the process does not outlive the handler.
std::atomic<int> handling { 0 };
std::atomic<bool> installed { false };

// The handler's own buffers: static, so that a crash on a full stack needs little of it.
char dumpPath[pathSize + 64], zipPath[pathSize + 64], entryName[64];
// Encoding can triple a byte: a zip path of at most 2111 characters grows to 6333, which leaves
// 2371 of these 8704 bytes for the other fields.
char query[4 * pathSize + 512];
char copyBuffer[4096];
juce::uint32 dumpCrc = 0, dumpSize = 0;

constexpr int handledSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
constexpr size_t alternateStackSize = 64 * 1024;
// After a stack overflow the thread's own stack has no room for the handler, which therefore runs
// on this one.
alignas (16) char mainAlternateStack[alternateStackSize];

constexpr const char* dumpBaseName = "Tinderbolt";
constexpr const char* moduleName = "Tinderbolt";
constexpr const char* logPrefix = "TINDERBOLT : ";

// The CRC-32 table of the zip format, made at compile time.
struct CrcTable
{
    juce::uint32 values[256] {};
    constexpr CrcTable()
    {
        for (juce::uint32 i = 0; i < 256; ++i)
        {
            juce::uint32 c = i;
            // Eight shifts take one byte through the reflected polynomial. For i = 128, seven of
            // them bring the set bit down to 1 and the eighth gives 0xedb88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            values[i] = c;
        }
    }
};
constexpr CrcTable crcTable;

void CopyText (char* destination, size_t size, const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    const size_t n = std::strlen (utf8);
    // A text that does not fit is dropped whole, because a path cut short would name some other
    // file.
    if (n + 1 > size)
    {
        destination[0] = 0;
        return;
    }
    std::memcpy (destination, utf8, n + 1);
}

//==================================================================================================
// Async-signal-safe text building.

struct Text
{
    char* out;
    size_t size, length = 0;
    bool overflow = false;

    void Add (const char* s) noexcept
    {
        while (*s != 0)
            AddChar (*s++);
    }
    void AddChar (char c) noexcept
    {
        // One byte is kept for the terminator, so a buffer of 64 takes 63 characters. Later text
        // is dropped and overflow stays set, which lets a caller add everything and check once at
        // the end.
        if (length + 1 >= size)
        {
            overflow = true;
            return;
        }
        out[length++] = c;
        out[length] = 0;
    }
    void AddUnsigned (unsigned long long v, unsigned base) noexcept
    {
        char digits[32];
        int n = 0;
        // The digits come out lowest first and are added in reverse: 6114 is stored as 4, 1, 1, 6.
        // The do loop gives 0 its one digit.
        do
        {
            digits[n++] = "0123456789abcdef"[v % base];
            v /= base;
        } while (v != 0);
        while (n > 0)
            AddChar (digits[--n]);
    }
    void AddSigned (long long v) noexcept
    {
        if (v < 0)
        {
            AddChar ('-');
            // Adding 1 before the sign is turned keeps the lowest value in range, which has no
            // positive counterpart: -5 becomes 4, then 5.
            AddUnsigned ((unsigned long long) (-(v + 1)) + 1u, 10);
        }
        else
        {
            AddUnsigned ((unsigned long long) v, 10);
        }
    }
    // Unreserved characters stay; every other byte becomes %XX.
    void AddEncoded (const char* s) noexcept
    {
        for (; *s != 0; ++s)
        {
            // Unsigned, so that a byte above 0x7f gives a table index from 8 to 15 and not a
            // negative one. A slash, 0x2f, becomes %2F.
            const auto c = (unsigned char) *s;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~')
            {
                AddChar ((char) c);
            }
            else
            {
                AddChar ('%');
                AddChar ("0123456789ABCDEF"[c >> 4]);
                AddChar ("0123456789ABCDEF"[c & 15]);
            }
        }
    }
};

bool WriteAll (int fd, const void* data, size_t size) noexcept
{
    auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const ssize_t n = ::write (fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A write may take only part of the data; the loop goes on with the rest.
        p += n;
        size -= (size_t) n;
    }
    return true;
}

void WriteText (int fd, const char* s) noexcept { WriteAll (fd, s, std::strlen (s)); }

void Log (const char* a, const char* b = "", const char* c = "") noexcept
{
    WriteText (2, logPrefix);
    WriteText (2, a);
    WriteText (2, b);
    WriteText (2, c);
    WriteText (2, "\n");
}

// The dump's writes go through here, which keeps its CRC and size for the zip.
bool DumpWrite (int fd, const void* data, size_t size) noexcept
{
    // Counted before the write, so after a failed write the size is ahead of the file. WriteZip
    // notices the difference.
    dumpCrc = CrashHandler::UpdateCrc (dumpCrc, data, size);
    dumpSize += (juce::uint32) size;
    return WriteAll (fd, data, size);
}

bool DumpText (int fd, const char* s) noexcept { return DumpWrite (fd, s, std::strlen (s)); }

bool DumpLine (int fd, const char* label, unsigned long long value, unsigned base) noexcept
{
    char buffer[128];
    Text t { buffer, sizeof (buffer) };
    t.Add (label);
    if (base == 16)
        t.Add ("0x");
    t.AddUnsigned (value, base);
    t.AddChar ('\n');
    return DumpText (fd, buffer);
}

void DumpRegisters (int fd, const ucontext_t* uc) noexcept
{
    DumpText (fd, "Registers:\n");
    // Without a context, or on a processor other than x86-64, the section has only its heading.
    if (uc == nullptr)
        return;
#if defined(__x86_64__)
    static const struct { const char* name; int index; } registers[] = {
        { "rip ", REG_RIP }, { "rsp ", REG_RSP }, { "rbp ", REG_RBP }, { "rax ", REG_RAX }, { "rbx ", REG_RBX },
        { "rcx ", REG_RCX }, { "rdx ", REG_RDX }, { "rsi ", REG_RSI }, { "rdi ", REG_RDI }, { "r8  ", REG_R8 },
        { "r9  ", REG_R9 },  { "r10 ", REG_R10 }, { "r11 ", REG_R11 }, { "r12 ", REG_R12 }, { "r13 ", REG_R13 },
        { "r14 ", REG_R14 }, { "r15 ", REG_R15 }, { "efl ", REG_EFL }, { "err ", REG_ERR }, { "trap ", REG_TRAPNO },
        { "cr2 ", REG_CR2 },
    };
    for (auto& r : registers)
        DumpLine (fd, r.name, (unsigned long long) uc->uc_mcontext.gregs[r.index], 16);
#endif
}

void DumpBacktrace (int fd) noexcept
{
    DumpText (fd, "Backtrace:\n");
    void* frames[64];
    // At most the 64 innermost frames are kept, so a runaway recursion does not show its
    // beginning.
    const int count = ::backtrace (frames, 64);
    // The symbols go to the file directly; they are read back for the CRC below.
    const off_t before = ::lseek (fd, 0, SEEK_CUR);
    ::backtrace_symbols_fd (frames, count, fd);
    const off_t after = ::lseek (fd, 0, SEEK_CUR);
    if (before < 0 || after < before)
        return;
    ::lseek (fd, before, SEEK_SET);
    // Reading back moves the file position, which is put at the end again afterwards; otherwise
    // the maps would overwrite the backtrace.
    off_t left = after - before;
    while (left > 0)
    {
        const ssize_t n = ::read (fd, copyBuffer, (size_t) juce::jmin<off_t> (left, (off_t) sizeof (copyBuffer)));
        if (n <= 0)
            break;
        dumpCrc = CrashHandler::UpdateCrc (dumpCrc, copyBuffer, (size_t) n);
        dumpSize += (juce::uint32) n;
        left -= n;
    }
    ::lseek (fd, after, SEEK_SET);
}

// Reads the file from its current place to its end in chunks, handing each to the sink.
template <typename Sink>
bool CopyFrom (int fd, Sink sink) noexcept
{
    // The chunks lie in the shared copyBuffer, so a sink must be done with its data when it
    // returns and must not use that buffer for anything else.
    for (;;)
    {
        const ssize_t n = ::read (fd, copyBuffer, sizeof (copyBuffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (! sink (copyBuffer, (size_t) n))
            return false;
    }
}

void DumpMaps (int fd) noexcept
{
    DumpText (fd, "Maps:\n");
    // The mappings tell which module an address from the backtrace lies in and at what offset,
    // which is needed because modules load at changing addresses.
    const int maps = ::open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    CopyFrom (maps, [fd] (const char* data, size_t n) { return DumpWrite (fd, data, n); });
    ::close (maps);
}

bool WriteDump (int fd, int signal, const siginfo_t* info, const ucontext_t* uc) noexcept
{
    // Both start from 0 here, and from now on whatever goes into the file must be counted, or the
    // zip is refused.
    dumpCrc = 0;
    dumpSize = 0;
    bool ok = DumpText (fd, "Tinderbolt crash dump\nModule: ") && DumpText (fd, moduleName) && DumpText (fd, "\n");
    ok = ok && DumpLine (fd, "BuildNumber: ", (unsigned long long) BuildInfo::buildNumber, 10);
    ok = ok && DumpLine (fd, "Signal: ", (unsigned long long) signal, 10);
    // A negative code, as a signal sent by a process has, is shown as its unsigned 32-bit value:
    // -6 becomes 4294967290.
    ok = ok && DumpLine (fd, "Code: ", (unsigned long long) (unsigned) (info != nullptr ? info->si_code : 0), 10);
    ok = ok && DumpLine (fd, "Address: ", (unsigned long long) (info != nullptr ? (uintptr_t) info->si_addr : 0), 16);
    ok = ok && DumpLine (fd, "Thread: ", (unsigned long long) ::syscall (SYS_gettid), 10);
    // The lines above must all be written for the dump to count. The sections below add what they
    // can and report no failure.
    if (! ok)
        return false;
    DumpRegisters (fd, uc);
    DumpBacktrace (fd);
    DumpMaps (fd);
    return true;
}

// Little-endian fields of the zip records.
struct Record
{
    // There is no bounds check when fields are added. The records built here take 30, 46 and 22
    // bytes; a longer one needs a larger array.
    unsigned char bytes[64];
    size_t length = 0;
    // The low byte goes first whatever the processor's byte order: 0x04034b50 is written as 50 4b
    // 03 04.
    void U16 (unsigned v) noexcept { bytes[length++] = (unsigned char) v; bytes[length++] = (unsigned char) (v >> 8); }
    void U32 (juce::uint32 v) noexcept { U16 (v & 0xffffu); U16 (v >> 16); }
};

// A stored (uncompressed) zip of one entry, read back from the dump file.
bool WriteZip (int zip, int dump, const char* name) noexcept
{
    const auto nameLength = (unsigned) std::strlen (name);
    // A zip date packs the years since 1980, the month and the day: 0 << 9 | 1 << 5 | 1 = 0x21,
    // the first of January 1980.
    constexpr unsigned date1980 = 0x21;

    Record local;
    local.U32 (0x04034b50u);
    local.U16 (10); local.U16 (0); local.U16 (0); local.U16 (0); local.U16 (date1980);
    // The packed and the plain size are the same for stored data. They stand before the data, so
    // the dump must be complete by now.
    local.U32 (dumpCrc); local.U32 (dumpSize); local.U32 (dumpSize);
    local.U16 (nameLength); local.U16 (0);
    if (! (WriteAll (zip, local.bytes, local.length) && WriteAll (zip, name, nameLength)))
        return false;

    if (::lseek (dump, 0, SEEK_SET) != 0)
        return false;
    juce::uint32 copied = 0;
    const bool read = CopyFrom (dump, [zip, &copied] (const char* data, size_t n)
    {
        copied += (juce::uint32) n;
        return WriteAll (zip, data, n);
    });
    // The failed writes that the dump's later sections do not report show up here, as fewer bytes
    // in the file than were counted.
    if (! read || copied != dumpSize)
        return false;

    // The directory follows the local header, the name and the data: for "Tinderbolt_0.dmp" and a
    // dump of 1000 bytes that is 30 + 16 + 1000 = 1046.
    const juce::uint32 centralOffset = (juce::uint32) local.length + nameLength + dumpSize;
    Record central;
    central.U32 (0x02014b50u);
    central.U16 (20); central.U16 (10); central.U16 (0); central.U16 (0); central.U16 (0); central.U16 (date1980);
    central.U32 (dumpCrc); central.U32 (dumpSize); central.U32 (dumpSize);
    central.U16 (nameLength); central.U16 (0); central.U16 (0); central.U16 (0); central.U16 (0);
    // The second of these is the local header's offset, 0 because the only entry starts the file.
    central.U32 (0); central.U32 (0);
    if (! (WriteAll (zip, central.bytes, central.length) && WriteAll (zip, name, nameLength)))
        return false;

    Record end;
    end.U32 (0x06054b50u);
    end.U16 (0); end.U16 (0); end.U16 (1); end.U16 (1);
    end.U32 ((juce::uint32) central.length + nameLength); end.U32 (centralOffset); end.U16 (0);
    return WriteAll (zip, end.bytes, end.length);
}

// The dump and its zip; false (with the zip path empty) when no dump could be written.
bool WriteDumpAndZip (int signal, const siginfo_t* info, const ucontext_t* uc) noexcept
{
    // Cleared first, so that each early return leaves no path for the programs started later.
    zipPath[0] = 0;
    if (dumpFolder[0] == 0)
        return false;
    ::mkdir (dumpFolder, 0755);

    // "<base>_<n><extension>", in the dump folder when asked.
    auto serialName = [] (char* out, size_t size, bool inFolder, int n, const char* extension)
    {
        Text t { out, size };
        if (inFolder)
        {
            t.Add (dumpFolder);
            t.AddChar ('/');
        }
        t.Add (dumpBaseName);
        t.AddChar ('_');
        t.AddUnsigned ((unsigned) n, 10);
        t.Add (extension);
        return ! t.overflow;
    };

    int fd = -1;
    // Takes the first free number from 0 to 999. O_EXCL makes an existing dump fail with EEXIST
    // and the loop move on, so old dumps are kept; when all the numbers are taken, no dump is
    // written.
    for (int i = 0; i < 1000 && fd < 0; ++i)
    {
        if (! serialName (dumpPath, sizeof (dumpPath), true, i, ".dmp"))
            return false;
        fd = ::open (dumpPath, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST && errno != EINTR)
            return false;
        if (fd >= 0 && ! (serialName (zipPath, sizeof (zipPath), true, i, ".zip") && serialName (entryName, sizeof (entryName), false, i, ".dmp")))
        {
            ::close (fd);
            return false;
        }
    }
    if (fd < 0)
        return false;

    bool ok = WriteDump (fd, signal, info, uc);
    if (ok)
    {
        ::unlink (zipPath);
        const int zip = ::open (zipPath, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
        // The zip reads the dump through the descriptor it was written with, which is why that one
        // is opened for reading too and closed only afterwards.
        ok = zip >= 0 && WriteZip (zip, fd, entryName);
        if (zip >= 0)
            ::close (zip);
    }
    ::close (fd);
    // Neither program may be pointed at an incomplete zip. The files themselves are left in the
    // folder.
    if (! ok)
        zipPath[0] = 0;
    return ok;
}

// A child that leaves the crashed process's session; vfork runs no fork handlers and takes no
// allocator locks, which the crashed thread may hold.
pid_t Spawn (char* const argv[]) noexcept
{
    // The parent stands still until the child has called execve or _exit, and both share memory
    // until then, so the child must do nothing but such plain system calls. A program that cannot
    // be started ends the child with 127, which the parent does not see; -1 means that no child
    // was made.
    const pid_t pid = ::vfork();
    if (pid == 0)
    {
        ::setsid();
        ::execve (argv[0], argv, environ);
        ::_exit (127);
    }
    return pid;
}

extern "C" void HandleFatalSignal (int signal, siginfo_t* info, void* context)
{
    // The exchange lets exactly one thread through, even when several crash at once, so the static
    // buffers have one writer.
    if (handling.exchange (1) != 0)
    {
        // Another thread is already writing the dump; it ends the process.
        for (;;)
            ::pause();
    }

    Log (CrashHandler::firstMessage);
    const bool written = WriteDumpAndZip (signal, info, static_cast<const ucontext_t*> (context));

    // The report is sent even without a dump, with an empty DumpFile field. A length of 0 means
    // that the query did not fit, and the reporter is then not started.
    const size_t length = CrashHandler::FormatQuery (query, sizeof (query), signal, info != nullptr ? info->si_code : 0,
                                                     info != nullptr ? info->si_addr : nullptr, zipPath, sessionId.load(),
                                                     useDevServer.load());
    if (length > 0 && reporterPath[0] != 0)
    {
        char* const argv[] = { reporterPath, query, nullptr };
        Spawn (argv);
    }

    if (written)
        Log ("Tinderbolt has encountered a problem. A diagnostic file has been saved to '", zipPath, "'.");
    else
        Log (CrashHandler::failureMessage);

    if (messageProgram[0] != 0)
    {
        static char messageSwitch[] = "-ShowCrashMessage";
        // The path is passed even when it is empty, so the number of arguments stays the same.
        char* const argv[] = { messageProgram, messageSwitch, zipPath, nullptr };
        const pid_t pid = Spawn (argv);
        char buffer[64];
        Text t { buffer, sizeof (buffer) };
        t.AddSigned ((long long) pid);
        Log ("crash message process ", buffer);
    }

    // Die by the signal: the default action once the handler returns (a fault repeats itself,
    // a sent signal is raised again).
    struct sigaction defaultAction {};
    // The signal is blocked while its own handler runs, so the raise below stays pending and ends
    // the process when the handler returns. Without the default action set first, it would enter
    // this handler again and wait forever.
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);
    ::sigaction (signal, &defaultAction, nullptr);
    ::raise (signal);
}

struct ThreadStack
{
    char* memory = nullptr;
    ~ThreadStack()
    {
        if (memory == nullptr)
            return;
        // The stack must be switched off before its memory is freed, or a late signal in this
        // thread would run on freed memory.
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack (&off, nullptr);
        delete[] memory;
    }
};

void UseAlternateStack (char* memory, size_t size)
{
    // This holds for the calling thread only, and the memory must stay valid for as long as it is
    // in use.
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = size;
    stack.ss_flags = 0;
    ::sigaltstack (&stack, nullptr);
}
} // namespace

namespace CrashHandler
{
void Install()
{
    if (installed.exchange (true))
        return;

    UseAlternateStack (mainAlternateStack, sizeof (mainAlternateStack));

    // The first backtrace loads the unwinder, which allocates: done here, not in the handler.
    void* frames[4];
    ::backtrace (frames, 4);

    // A path set before Install is kept; otherwise the reporter is looked for beside the running
    // program.
    if (reporterPath[0] == 0)
    {
        char self[pathSize] = {};
        const ssize_t n = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
        if (n > 0)
        {
            // readlink writes no terminator, and one byte was held back for it above.
            self[n] = 0;
            const auto folder = juce::File (juce::String::fromUTF8 (self)).getParentDirectory();
            SetReporterPath (folder.getChildFile (juce::String ("Tinderbolt") + " Reporter").getFullPathName());
        }
    }

    struct sigaction action {};
    action.sa_sigaction = HandleFatalSignal;
    // A thread that has no alternate stack still enters the handler, but on its own stack.
    // SA_SIGINFO brings the fault's address and the registers.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&action.sa_mask);
    for (int signal : handledSignals)
        ::sigaction (signal, &action, nullptr);
}

void PrepareThread()
{
    // The destructor runs when the thread ends and releases the stack. A second call in the same
    // thread keeps the first one.
    thread_local ThreadStack stack;
    if (stack.memory != nullptr)
        return;
    stack.memory = new char[alternateStackSize];
    UseAlternateStack (stack.memory, alternateStackSize);
}

void SetDumpFolder (const juce::String& folder) { CopyText (dumpFolder, sizeof (dumpFolder), folder); }
void SetReporterPath (const juce::String& path) { CopyText (reporterPath, sizeof (reporterPath), path); }
void SetMessageProgram (const juce::String& path) { CopyText (messageProgram, sizeof (messageProgram), path); }
void SetSessionId (int id) noexcept { sessionId = id; }
void SetUseDevServer (bool dev) noexcept { useDevServer = dev; }
bool IsHandling() noexcept { return handling.load() != 0; }

juce::String GetSuccessMessage (const juce::String& zip)
{
    return "Tinderbolt has encountered a problem. A diagnostic file has been saved to '" + zip + "'.";
}

juce::uint32 UpdateCrc (juce::uint32 crc, const void* data, size_t size) noexcept
{
    auto* p = static_cast<const unsigned char*> (data);
    // Inverting on the way in and out lets calls be chained: starting from 0, the result for one
    // block passed in with the next gives the CRC of both together.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = crcTable.values[(crc ^ p[i]) & 0xffu] ^ (crc >> 8);
    return ~crc;
}

size_t FormatQuery (char* out, size_t size, int signal, int code, const void* address, const char* zip, int session,
                    bool dev) noexcept
{
    if (out == nullptr || size == 0)
        return 0;
    out[0] = 0;
    Text t { out, size };
    char number[32];
    auto encodedNumber = [&] (unsigned long long v, unsigned base)
    {
        // Each number starts again at the beginning of the shared buffer and is copied into the
        // query before the next one overwrites it.
        Text n { number, sizeof (number) };
        n.AddUnsigned (v, base);
        t.AddEncoded (number);
    };
    t.Add ("Command=");
    t.AddEncoded ("ReportCrash");
    t.Add ("&Module=");
    t.AddEncoded (moduleName);
    t.Add ("&ExceptionCode=");
    // Hexadecimal without a prefix: SIGSEGV, 11 on Linux, is sent as "b".
    encodedNumber ((unsigned) signal, 16);
    t.Add ("&ExceptionFlags=");
    encodedNumber ((unsigned) code, 10);
    t.Add ("&Address=");
    encodedNumber ((unsigned long long) (uintptr_t) address, 16);
    t.Add ("&DumpFile=");
    t.AddEncoded (zip != nullptr ? zip : "");
    t.Add ("&BuildNumber=");
    encodedNumber ((unsigned long long) BuildInfo::buildNumber, 10);
    t.Add ("&SessionID=");
    {
        Text n { number, sizeof (number) };
        // The id is signed, and its minus sign passes through the encoding unchanged.
        n.AddSigned (session);
        t.AddEncoded (number);
    }
    t.Add ("&UseDevServer=");
    t.AddEncoded (dev ? "1" : "0");
    // A query cut short could end inside a field or a %XX, so it is withdrawn whole.
    if (t.overflow)
    {
        out[0] = 0;
        return 0;
    }
    return t.length;
}
}
