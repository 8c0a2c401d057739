#pragma once

#include <juce_core/juce_core.h>

namespace Companions
{
/** The crash report the reporter sends for the crash handler's query: the seven fields to the
    web service's "/ReportCrash", then the dump's zip to "/UploadMiniDumpFile" under a name that
    carries the crash id the service gave. Message thread; the requests block it. */
namespace CrashReport
{
/** The value of one key of the query: its "&"-separated pairs are matched by exact key (the
    first such pair) and the value is percent-decoded. Empty when the key is absent. */
juce::String GetCommandLineValue (const juce::String& commandLine, const juce::String& key);

/** The crash id in the service's reply: the text of the root's first "CrashID" child, trimmed
    and read like the C library's atol. 0 when the reply is not XML or has no such child. */
long ReadCrashId (const juce::String& reply);

/** The dump to upload, or none: it must be a regular file (not a symbolic link) lying directly
    in the folder (both canonicalised) and be named "<program>_<n>.zip". */
juce::File FindUploadableDump (const juce::String& dumpFile, const juce::File& dumpFolder);

/** The file name the dump is uploaded under: its name up to and including the last "_", the
    crash id and ".zip". */
juce::String MakeUploadName (const juce::File& dump, long crashId);

/** The service bases of the deployment settings (empty unless configured); a test's 127.0.0.1
    override takes their place. */
struct ServiceBases
{
    juce::String production, development;
    int timeoutMs = 30000;
    bool allowed = true; // false when an override is set but not honoured: nothing is sent
};
ServiceBases GetServiceBases();

/** The whole report for the query (nothing when its Command is not "ReportCrash"). The dump
    folder is the library's "DumpFiles". Logs each step on stderr. */
void SendCrashReport (const juce::String& commandLine, const ServiceBases& bases, const juce::File& dumpFolder);
} // namespace CrashReport
} // namespace Companions
