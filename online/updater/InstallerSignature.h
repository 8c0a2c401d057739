#pragma once

#include <juce_core/juce_core.h>

/** The check that a downloaded installer is the maker's: a detached Ed25519 signature
    ("<file>.sig", the 64 raw signature bytes) over the file's bytes, verified against the
    public key of the deployment setting (PEM text). No key, no valid signature: not trusted. */
class InstallerSignature
{
public:
    static bool Verify (const juce::File& file, const juce::File& signature, const juce::String& publicKeyPem);
};
