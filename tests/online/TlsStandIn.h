#pragma once

#include "tests/common/TestSupport.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <memory>
#include <vector>

/** The stand-in web service (tests/online/standin/service.py) for the online suites, started
    once per test program as a GoogleTest environment. It makes, with the openssl program, a test
    CA with a leaf for 127.0.0.1, a leaf naming only "localhost", a second CA that nobody trusts
    with its own leaf for 127.0.0.1, and an Ed25519 key pair; it starts one service per leaf and
    points TINDERBOLT_TEST_SERVICE at the trusted one (short time-outs, the proxies cleared). */
class TlsStandIn
{
public:
    enum class Listener { trusted, localhostOnly, untrusted };

    static TlsStandIn& Get();

    /** "https://127.0.0.1:<port>/prod/" of a listener: the production base; the development base
        is "/dev/" beside it. */
    juce::String Base (Listener listener = Listener::trusted) const;
    juce::String DevelopmentBase() const { return Base().replace ("/prod/", "/dev/"); }

    /** Replaces the script of every listener (a JSON object of paths and reply lists). */
    void SetScript (const juce::var& script);
    void SetScriptText (const juce::String& json);

    /** The requests logged since the last ClearLog, oldest first. */
    std::vector<juce::var> ReadLog (Listener listener = Listener::trusted) const;
    /** The logged requests whose path ends with the text. */
    std::vector<juce::var> RequestsTo (const juce::String& pathEnd, Listener listener = Listener::trusted) const;
    void ClearLog();

    const juce::File& Folder() const { return folder.Get(); }
    juce::File CaFile() const { return folder / "ca.pem"; }
    juce::File SigningKey() const { return folder / "sign.key"; }
    juce::File SigningPublicKey() const { return folder / "sign.pub"; }

    /** The environment variable's value for these listeners. */
    juce::String OverrideText() const;

    void Start();
    void Stop();

    /** Runs a program to its end; its output, or empty on failure. */
    static bool Run (const juce::StringArray& command, juce::String* output = nullptr);

private:
    struct Service
    {
        std::FILE* input = nullptr;   // the service's stdin
        juce::File log;
        int port = 0;
    };
    TempFolder folder;
    std::vector<Service> services;
};

/** A decoded pair list of a logged request: [[key, value], ...] as juce::StringPairArray-like
    rows, in order. */
juce::StringArray LoggedKeys (const juce::var& request, const char* field = "form");
juce::String LoggedValue (const juce::var& request, const juce::String& key, const char* field = "form");
