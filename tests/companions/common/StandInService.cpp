/*
 * Runs a Python service as a child process that tests reach over the loopback address. Start
 * writes the script, launches the service and waits until its port file appears; the service's log
 * then supplies GetRequests. Script, port and log share one temporary folder that Stop deletes, so
 * requests must be read before Stop.
 */
#include "tests/companions/common/StandInService.h"

#include "tests/common/TestSupport.h"

bool StandInService::Start (const juce::var& script)
{
    Stop();
    folder = juce::File::createTempFile ("standin");
    // createTempFile only picks an unused name, so the folder itself is made here.
    folder.createDirectory();
    const auto scriptFile = folder.getChildFile ("script.json");
    scriptFile.replaceWithText (juce::JSON::toString (script));
    const auto portFile = folder.getChildFile ("port");

    const auto service = GetSourceDirectory().getChildFile ("tests/online/standin/service.py");
    // Closes the quotes around each apostrophe, so it's becomes 'it'\''s' for the shell.
    const auto quoted = [] (const juce::File& f) { return "'" + f.getFullPathName().replace ("'", "'\\''") + "'"; };
    // exec replaces the shell with Python, so pclose waits for the service itself.
    const auto command = "exec python3 " + quoted (service) + " --port-file " + quoted (portFile) + " --log "
                         + quoted (folder.getChildFile ("log.jsonl")) + " --script " + quoted (scriptFile);

    // A pipe to its stdin: closing it, or this process ending, ends the service.
    pipe = ::popen (command.toRawUTF8(), "w");
    if (pipe == nullptr)
        return false;

    if (! WaitUntil ([&] { return portFile.existsAsFile(); }, 10000))
        return false;
    port = portFile.loadFileAsString().trim().getIntValue();
    return port > 0;
}

void StandInService::Stop()
{
    if (pipe != nullptr)
    {
        ::pclose (pipe);
        pipe = nullptr;
    }
    // An empty File means there is no folder, which makes a second Stop harmless.
    if (folder != juce::File())
        folder.deleteRecursively();
    folder = juce::File();
}

juce::String StandInService::GetBase (const char* which) const
{
    return "http://127.0.0.1:" + juce::String (port) + "/" + which + "/";
}

juce::String StandInService::GetOverride() const
{
    return "prod=" + GetBase ("prod") + ";dev=" + GetBase ("dev") + ";short=1";
}

juce::Array<juce::var> StandInService::GetRequests() const
{
    juce::StringArray lines;
    folder.getChildFile ("log.jsonl").readLines (lines);
    juce::Array<juce::var> requests;
    for (auto& line : lines)
        if (line.isNotEmpty())
            requests.add (juce::JSON::parse (line));
    return requests;
}

// Lets a service take a port and then stops it, which leaves a number where nothing was listening
// a moment ago; 0 means the service did not start.
int StandInService::FindClosedPort()
{
    StandInService service;
    if (! service.Start (juce::var (new juce::DynamicObject())))
        return 0;
    const auto closed = service.GetPort();
    service.Stop();
    return closed;
}
