#pragma once

#include "online/client/FormPairs.h"

#include <juce_core/juce_core.h>

#include <functional>

/** One blocking HTTPS exchange: a form POST, a multipart upload or a GET into a stream.

    Only https is spoken; the certificate chain, host name and validity are checked (against the
    stand-in's CA file in tests). Redirects are not followed by the library: each hop is checked
    here (https, and the caller's acceptance), at most five. Connecting may take 30 s, and a
    transfer that moves less than one byte a second for 30 s ends (shorter for the stand-in).
    An abort check ends a transfer at once. */
class HttpExchange
{
public:
    struct Options
    {
        /** Polled during the transfer; true ends it at once. */
        std::function<bool()> shouldAbort;
        /** Decides whether a redirect target may be followed (after the https check). */
        std::function<bool (const juce::String& url)> acceptRedirect;
        /** Download progress: bytes so far and the announced total (0 when unknown). */
        std::function<void (juce::int64 done, juce::int64 total)> progress;
        /** Upload progress: body bytes sent and the body's total (0 when unknown). */
        std::function<void (juce::int64 sent, juce::int64 total)> uploadProgress;
    };

    struct Result
    {
        bool transferred = false;    // a complete reply arrived (any status)
        int status = 0;
        juce::MemoryBlock body;
        juce::String error;          // the failure, for the log (never holds the request's values)
    };

    /** POSTs the pairs as application/x-www-form-urlencoded. */
    static Result PostForm (const juce::String& url, const FormPairs& pairs, const Options& options);

    /** POSTs multipart/form-data with one file part. */
    static Result PostFile (const juce::String& url, const juce::String& partName, const juce::File& file,
                            const juce::String& fileName, const Options& options);

    /** POSTs multipart/form-data: one part per field in order, then the file part with the
        content type. */
    static Result PostFields (const juce::String& url, const FormPairs& fields, const juce::String& partName,
                              const juce::File& file, const juce::String& fileName, const juce::String& contentType,
                              const Options& options);

    /** GETs into the stream (not into the result's body). */
    static Result Get (const juce::String& url, juce::OutputStream& destination, const Options& options);

    /** The reply body as an XML document: null for a failed exchange, an empty or a non-XML body. */
    static std::unique_ptr<juce::XmlElement> ParseXmlReply (const Result& result);

    static constexpr int maxRedirects = 5;
};
