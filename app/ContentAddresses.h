#pragma once

#include <juce_core/juce_core.h>

/** The vendor id and the web addresses the program trusts for downloaded content. The
    addresses are settings (the machine-wide hive of the settings store, where an installer
    puts them), with the maker's addresses as defaults. Any thread. */

/** The default value of "HKEY_LOCAL_MACHINE\Software\Quorvale\VendorID\" when it exists, else
    "Quorvale". */
juce::String GetRegistryVendorId();

/** The signed-in user's vendor id once a user record exists; until then GetRegistryVendorId. */
juce::String GetVendorId();

/** The parts of a web address that trust is decided on: the scheme and host in lower case, the
    port (as given, or the scheme's default) and the path. Invalid with a user part ("host@"),
    blanks or back-slashes, a port that is not a number, or no host. */
struct WebAddress
{
    juce::String scheme, host, path, port;
    bool valid = false;
};
WebAddress ParseWebAddress (const juce::String& url);

/** One trusted form: a scheme, a host, a path prefix that the URL's path must begin with, and
    a port (empty: the scheme's default). */
struct TrustedAddress
{
    juce::String scheme, host, pathPrefix, port;
};

/** The trusted forms: the production web site over http and https, for the maker's host and
    the product's host; the development service over http only; the content storage's product
    bucket and sound-pack bucket, each as a host and as a path. */
juce::Array<TrustedAddress> GetTrustedContentAddresses();

/** True when the URL parses, its scheme and host equal one trusted form's exactly (the host
    without case; no user part; the form's port, by default the scheme's) and its path begins with that form's
    path prefix. Empty texts and look-alike hosts are not trusted. */
bool IsTrustedContentUrl (const juce::String& url);
