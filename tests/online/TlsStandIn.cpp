/*
 * Gives the online tests a local HTTPS server to talk to. Before the first test, Start makes keys
 * and certificates with openssl in a temporary folder, then launches three python services, one
 * per leaf certificate, and puts the trusted one's address in an environment variable. From then
 * on tests and services exchange files in that folder: SetScript replaces the replies, and ReadLog
 * reads back what was requested. The services vector is filled in the order of the Listener enum,
 * because Base and ReadLog use the enum value as an index.
 */
#include "tests/online/TlsStandIn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// GoogleTest runs SetUp once before the first test and TearDown once after the last. A fatal
// failure inside Start keeps the tests from running at all.
class StandInEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { TlsStandIn::Get().Start(); }
    void TearDown() override { TlsStandIn::Get().Stop(); }
};

// Initialised before main, so the environment is registered by the time the tests are run.
// GoogleTest takes ownership of the object and deletes it.
const auto* const registered = ::testing::AddGlobalTestEnvironment (new StandInEnvironment());
} // namespace

TlsStandIn& TlsStandIn::Get()
{
    static TlsStandIn service;
    return service;
}

bool TlsStandIn::Run (const juce::StringArray& command, juce::String* output)
{
    juce::ChildProcess child;
    // Both streams are captured, so error messages land in the same text as normal output.
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    // The output is drained before waiting. The other way round, a child that fills the pipe would
    // block on writing while this side waits for it to end.
    const auto text = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (60000))
        return false;
    // Set before the exit code is looked at, so a program that ran and failed still leaves its
    // messages here. If it could not start or did not end in time, the caller's string stays
    // untouched.
    if (output != nullptr)
        *output = text;
    return child.getExitCode() == 0;
}

void TlsStandIn::Start()
{
    for (auto* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "no_proxy", "NO_PROXY" })
        ::unsetenv (name);

    const auto dir = folder.Get().getFullPathName();
    const auto path = [&] (const char* name) { return (folder / name).getFullPathName(); };
    const juce::String ec = "ec", curve = "ec_paramgen_curve:prime256v1";

    // Makes a self-signed CA in one openssl call. The key is left unencrypted (-nodes), so nothing
    // prompts for a pass phrase, and keyCertSign is the usage that lets the CA sign the leaves.
    const auto makeCa = [&] (const char* key, const char* cert, const char* cn)
    {
        return Run ({ "openssl", "req", "-x509", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", path (key),
                      "-out", path (cert), "-days", "3", "-subj", juce::String ("/CN=") + cn,
                      "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign" });
    };
    const auto makeLeaf = [&] (const char* name, const char* caKey, const char* caCert, const char* altName)
    {
        const auto ext = folder / (juce::String (name) + ".ext");
        ext.replaceWithText (juce::String ("subjectAltName=") + altName + "\nbasicConstraints=CA:FALSE\n"
                             "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
        const auto key = path ((juce::String (name) + ".key").toRawUTF8());
        const auto csr = path ((juce::String (name) + ".csr").toRawUTF8());
        const auto pem = path ((juce::String (name) + ".pem").toRawUTF8());
        return Run ({ "openssl", "req", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=leaf" })
            && Run ({ "openssl", "x509", "-req", "-in", csr, "-CA", path (caCert), "-CAkey", path (caKey), "-CAcreateserial",
                      "-out", pem, "-days", "2", "-extfile", ext.getFullPathName() });
    };

    // Both CAs come first, since the leaves are signed with their keys. Each ASSERT leaves Start
    // on failure, so later steps can rely on the earlier files.
    ASSERT_TRUE (makeCa ("ca.key", "ca.pem", "Stand-in CA"));
    ASSERT_TRUE (makeCa ("other-ca.key", "other-ca.pem", "Untrusted CA"));
    ASSERT_TRUE (makeLeaf ("leaf", "ca.key", "ca.pem", "IP:127.0.0.1"));
    ASSERT_TRUE (makeLeaf ("localhost", "ca.key", "ca.pem", "DNS:localhost"));
    ASSERT_TRUE (makeLeaf ("untrusted", "other-ca.key", "other-ca.pem", "IP:127.0.0.1"));
    ASSERT_TRUE (Run ({ "openssl", "genpkey", "-algorithm", "ed25519", "-out", path ("sign.key") }));
    ASSERT_TRUE (Run ({ "openssl", "pkey", "-in", path ("sign.key"), "-pubout", "-out", path ("sign.pub") }));
    (folder / "script.json").replaceWithText ("{}");

    const auto script = GetSourceDirectory().getChildFile ("tests/online/standin/service.py");
    const auto fixtures = GetSourceDirectory().getChildFile ("tests/online/fixtures");
    // Quotes a path for the shell that popen starts: it's becomes 'it'\''s'.
    const auto quoted = [] (const juce::String& text) { return "'" + text.replace ("'", "'\\''") + "'"; };
    // This order must match Listener: trusted is 0, localhostOnly 1, untrusted 2.
    for (auto* name : { "leaf", "localhost", "untrusted" })
    {
        Service service;
        service.log = folder / (juce::String (name) + ".log");
        service.log.replaceWithText ({});
        const auto portFile = folder / (juce::String (name) + ".port");
        const auto command = "exec python3 " + quoted (script.getFullPathName()) + " --port-file " + quoted (portFile.getFullPathName())
                             + " --log " + quoted (service.log.getFullPathName()) + " --script " + quoted (path ("script.json"))
                             + " --fixtures " + quoted (fixtures.getFullPathName())
                             + " --default-body " + quoted ("<Reply><Result>1</Result></Reply>")
                             + " --cert " + quoted (path ((juce::String (name) + ".pem").toRawUTF8()))
                             + " --key " + quoted (path ((juce::String (name) + ".key").toRawUTF8()));
        // A pipe to its stdin: closing it, or this process ending, ends the service.
        service.input = ::popen (command.toRawUTF8(), "w");
        ASSERT_NE (service.input, nullptr) << name;
        // The command names no port; the service reports its own through this file, so the file's
        // appearance is the sign to read on.
        ASSERT_TRUE (WaitUntil ([&] { return portFile.existsAsFile(); }, 20000)) << name;
        service.port = portFile.loadFileAsString().getIntValue();
        services.push_back (std::move (service));
    }
    ::setenv ("TINDERBOLT_TEST_SERVICE", OverrideText().toRawUTF8(), 1);
    (void) dir;
}

// pclose closes the pipe, which ends the service, and then waits for that process to exit. Once
// the vector is cleared, Base returns an empty string again.
void TlsStandIn::Stop()
{
    for (auto& service : services)
        if (service.input != nullptr)
        {
            ::pclose (service.input);
            service.input = nullptr;
        }
    services.clear();
}

juce::String TlsStandIn::OverrideText() const
{
    return "prod=" + Base() + ";dev=" + DevelopmentBase() + ";ca=" + CaFile().getFullPathName() + ";short=1";
}

juce::String TlsStandIn::Base (Listener listener) const
{
    const auto index = (size_t) listener;
    // Covers calls before Start, after Stop, or after a Start that failed part of the way.
    if (index >= services.size())
        return {};
    return "https://127.0.0.1:" + juce::String (services[index].port) + "/prod/";
}

void TlsStandIn::SetScript (const juce::var& script)
{
    SetScriptText (juce::JSON::toString (script, true));
}

void TlsStandIn::SetScriptText (const juce::String& json)
{
    // Written whole and renamed, so that the service never reads half a script.
    const auto part = folder / "script.json.part";
    part.replaceWithText (json);
    part.moveFileTo (folder / "script.json");
}

// Each line of the log is one JSON object. The file is read afresh on every call, so a test can
// poll it while the service is still writing.
std::vector<juce::var> TlsStandIn::ReadLog (Listener listener) const
{
    std::vector<juce::var> requests;
    const auto index = (size_t) listener;
    if (index >= services.size())
        return requests;
    juce::StringArray lines;
    services[index].log.readLines (lines);
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            requests.push_back (juce::JSON::parse (line));
    return requests;
}

std::vector<juce::var> TlsStandIn::RequestsTo (const juce::String& pathEnd, Listener listener) const
{
    std::vector<juce::var> matching;
    // An entry without a path yields an empty string here, which matches no non-empty ending.
    for (auto& request : ReadLog (listener))
        if (request["path"].toString().endsWith (pathEnd))
            matching.push_back (request);
    return matching;
}

void TlsStandIn::ClearLog()
{
    for (auto& service : services)
        service.log.replaceWithText ({});
}

juce::StringArray LoggedKeys (const juce::var& request, const char* field)
{
    juce::StringArray keys;
    // A missing field or one that is not a list gives no keys. Repeated keys are kept:
    // [["a","1"],["a","2"]] gives a, a.
    if (auto* pairs = request[field].getArray())
        for (auto& pair : *pairs)
            keys.add (pair[0].toString());
    return keys;
}

// Returns the value of the first pair with this key, so "1" for a in [["a","1"],["a","2"]]. A
// missing key and an empty value look the same to the caller.
juce::String LoggedValue (const juce::var& request, const juce::String& key, const char* field)
{
    if (auto* pairs = request[field].getArray())
        for (auto& pair : *pairs)
            if (pair[0].toString() == key)
                return pair[1].toString();
    return {};
}
