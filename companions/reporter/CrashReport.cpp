/*
 * Sends a crash report to the web service and then, if the service answers with an id, the dump
 * that belongs to it. SendCrashReport runs the whole sequence: it takes the fields from the
 * command line, chooses the service, posts the report, reads the id from the XML reply and uploads
 * the dump under a name that carries this id. The dump's path comes from the command line too, so
 * it is checked against the given folder before the file is read. Nothing is returned to the
 * caller; the outcome goes to the log.
 */
#include "companions/reporter/CrashReport.h"

#include "app/SystemInfo.h"
#include "app/ServiceSettings.h"
#include "app/TestServiceOverride.h"
#include "platform/Log.h"
#include "platform/Utf8Text.h"
#include "platform/XmlReader.h"

#include <cstdlib>
#include <cstring>
#include <limits.h>

namespace Companions::CrashReport
{
namespace
{
// These names serve both as command-line keys and as the names of the posted parameters; a key
// missing from the command line is sent empty.
constexpr const char* sentKeys[] = { "Module", "ExceptionCode", "ExceptionFlags", "Address", "DumpFile", "BuildNumber", "SessionID" };

void log (const juce::String& text) { LogLineWithPrefix ("Reporter : ", text); }

juce::String join (const juce::String& base, const char* path)
{
    // The paths passed in start with a slash, so those at the end of the base are dropped first to
    // avoid a double one.
    auto b = base;
    while (b.endsWithChar ('/'))
        b = b.dropLastCharacters (1);
    return b + path;
}

juce::String canonicalPath (const juce::File& f)
{
    char resolved[PATH_MAX];
    if (::realpath (f.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};
    // A link may lead to any bytes; a name that is not well-formed UTF-8 resolves to nothing.
    return Utf8Text::Decode (resolved, std::strlen (resolved)).value_or (juce::String());
}

bool isDumpName (const juce::String& name)
{
    if (! name.endsWith (".zip"))
        return false;
    const auto stem = name.dropLastCharacters (4);
    const auto underscore = stem.lastIndexOfChar ('_');
    // Refuses a missing underscore (-1) as well as a leading one (0): "crash_12.zip" passes,
    // "_12.zip" and "crash_.zip" do not.
    if (underscore <= 0)
        return false;
    const auto number = stem.substring (underscore + 1);
    return number.isNotEmpty() && number.containsOnly ("0123456789");
}

// The reply's text, or empty when the request failed or the service answered with an error.
juce::String post (const juce::URL& url, int timeoutMs)
{
    int status = 0;
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                             .withConnectionTimeoutMs (timeoutMs)
                                             .withNumRedirectsToFollow (5)
                                             .withStatusCode (&status));
    if (stream == nullptr)
    {
        log ("no connection to " + url.toString (false));
        return {};
    }
    const auto reply = stream->readEntireStreamAsString();
    // The body of an error answer is dropped, so ReadCrashId never looks for an id in an error
    // page.
    if (status < 200 || status >= 300)
    {
        log ("HTTP " + juce::String (status) + " from " + url.toString (false));
        return {};
    }
    return reply;
}
} // namespace

juce::String GetCommandLineValue (const juce::String& commandLine, const juce::String& key)
{
    // The line is split before decoding, so "Address=a%26b" yields "a&b" and not two pairs. The
    // first matching key wins, and only the first equals sign separates, so a value may contain
    // more of them.
    for (const auto& pair : juce::StringArray::fromTokens (commandLine, "&", ""))
    {
        const auto equals = pair.indexOfChar ('=');
        if (equals >= 0 && pair.substring (0, equals) == key)
            return PercentDecode (pair.substring (equals + 1));
    }
    return {};
}

long ReadCrashId (const juce::String& reply)
{
    const auto xml = ParseWholeXmlText (reply);
    if (xml == nullptr)
        return 0;
    const auto* child = xml->getChildByName ("CrashID");
    if (child == nullptr || child->getFirstChildElement() == nullptr)
        return 0;
    // The parser keeps text as a child element, so <CrashID>42</CrashID> gives 42. A nested
    // element or text without a leading number gives 0, which the caller treats as no id.
    const auto text = child->getFirstChildElement()->isTextElement() ? child->getFirstChildElement()->getText() : juce::String();
    return std::atol (text.trim().toRawUTF8());
}

juce::File FindUploadableDump (const juce::String& dumpFile, const juce::File& dumpFolder)
{
    if (dumpFile.isEmpty() || ! juce::File::isAbsolutePath (dumpFile))
        return {};

    const juce::File dump (dumpFile);
    // The link test is needed because existsAsFile follows links, and below only the parent folder
    // is resolved, not the file itself.
    if (dump.isSymbolicLink() || ! dump.existsAsFile() || ! isDumpName (dump.getFileName()))
        return {};

    const auto folder = canonicalPath (dumpFolder);
    const auto parent = canonicalPath (dump.getParentDirectory());
    // Both sides are resolved, so a folder reached through a link still matches, while a dump in a
    // subfolder does not. The empty test matters because two failed lookups would otherwise
    // compare as equal.
    if (folder.isEmpty() || parent != folder)
        return {};

    return juce::File (parent).getChildFile (dump.getFileName());
}

juce::String MakeUploadName (const juce::File& dump, long crashId)
{
    // Replaces the digits after the last underscore: "crash_12.zip" with id 77 becomes
    // "crash_77.zip". The name check in FindUploadableDump ensures that the underscore is there.
    return dump.getFileName().upToLastOccurrenceOf ("_", true, false) + juce::String ((juce::int64) crashId) + ".zip";
}

ServiceBases GetServiceBases()
{
    // The program's own deployment settings; with none configured nothing is sent.
    ServiceBases bases { ServiceSettings::GetProductionBase().trimCharactersAtEnd ("/"),
                         ServiceSettings::GetDevelopmentBase().trimCharactersAtEnd ("/") };
    // Once the variable exists, even empty, the override replaces both bases. If it is not active,
    // allowed becomes false and SendCrashReport stops instead of falling back to the configured
    // service.
    if (std::getenv ("TINDERBOLT_TEST_SERVICE") != nullptr)
    {
        const auto o = GetTestServiceOverride();
        bases.allowed = o.active;
        bases.production = o.prod;
        bases.development = o.dev;
        if (o.shortTimeouts)
            bases.timeoutMs = 3000;
    }
    return bases;
}

void SendCrashReport (const juce::String& commandLine, const ServiceBases& bases, const juce::File& dumpFolder)
{
    if (GetCommandLineValue (commandLine, "Command") != "ReportCrash")
    {
        log ("not a crash report; nothing sent");
        return;
    }
    if (! bases.allowed)
    {
        log ("the test service override is not honoured; nothing sent");
        return;
    }

    const auto base = GetCommandLineValue (commandLine, "UseDevServer") == "1" ? bases.development : bases.production;
    if (base.isEmpty())
    {
        log ("no web service is configured; nothing sent");
        return;
    }

    juce::URL report (join (base, "/ReportCrash"));
    for (auto* key : sentKeys)
        report = report.withParameter (key, GetCommandLineValue (commandLine, key));

    const auto crashId = ReadCrashId (post (report, bases.timeoutMs));
    log ("report sent, crash id " + juce::String ((juce::int64) crashId));

    const auto dumpFile = GetCommandLineValue (commandLine, "DumpFile");
    // Without a positive id there is no name to upload under, so the dump stays where it is.
    if (crashId <= 0 || dumpFile.isEmpty())
        return;

    const auto dump = FindUploadableDump (dumpFile, dumpFolder);
    if (dump == juce::File())
    {
        log ("the dump is not a zip directly in " + dumpFolder.getFullPathName() + "; no upload");
        return;
    }

    // The original's bytes go up under the new name: no copy is made, so no file is replaced.
    juce::MemoryBlock bytes;
    if (! dump.loadFileAsData (bytes) || bytes.isEmpty())
    {
        log ("the dump cannot be read; no upload");
        return;
    }

    const auto name = MakeUploadName (dump, crashId);
    const auto upload = juce::URL (join (base, "/UploadMiniDumpFile"))
                            .withDataToUpload ("DumpFile", name, bytes, "application/octet-stream");
    post (upload, bases.timeoutMs);
    log ("uploaded " + name);
}
} // namespace Companions::CrashReport
