/*
 * Performs one blocking HTTPS request with libcurl and returns its outcome as a Result. The public
 * calls differ in the body they prepare and in where the reply goes; all of them pass through Run,
 * which makes a fresh handle for each hop and follows redirects itself. During a transfer libcurl
 * calls back into WriteBody and Progress, which share the hop's Transfer. A caller must look at
 * the status as well as at transferred, since an error page also counts as a complete reply.
 */
#include "online/client/HttpExchange.h"

#include "app/ServiceSettings.h"
#include "platform/Utf8Text.h"
#include "platform/XmlReader.h"

#include <curl/curl.h>

#include <mutex>

namespace
{
// Global initialisation has to finish before the first handle is made; call_once makes other
// threads wait for it when several start a first request together.
void InitialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

// State of one hop, reached by the callbacks through their user pointer. Each hop gets a new one,
// so the page sent with a redirect never mixes into the final body held in memory.
struct Transfer
{
    const HttpExchange::Options* options = nullptr;
    juce::OutputStream* sink = nullptr;
    juce::MemoryOutputStream memory;
    bool sinkFailed = false;
};

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error. The
// flag lets Run report a failed destination instead of libcurl's general text.
size_t WriteBody (char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*> (user);
    const auto bytes = size * count;
    auto& out = transfer.sink != nullptr ? *transfer.sink : static_cast<juce::OutputStream&> (transfer.memory);
    if (! out.write (data, bytes))
    {
        transfer.sinkFailed = true;
        return 0;
    }
    return bytes;
}

// A non-zero return makes curl_easy_perform fail, which is how an abort request ends the transfer.
// Libcurl also calls this while no data moves, so an abort is noticed during a stall. The byte
// counts start again on each hop.
int Progress (void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*> (user);
    if (transfer.options->shouldAbort && transfer.options->shouldAbort())
        return 1;
    if (transfer.options->progress)
        transfer.options->progress ((juce::int64) downloaded, (juce::int64) downloadTotal);
    if (transfer.options->uploadProgress)
        transfer.options->uploadProgress ((juce::int64) uploaded, (juce::int64) uploadTotal);
    return 0;
}

struct CurlHandle
{
    CURL* handle = curl_easy_init();
    ~CurlHandle() { if (handle != nullptr) curl_easy_cleanup (handle); }
};

// Setting CURLOPT_MIMEPOST does not hand the form over to the easy handle, so it is freed here, at
// the end of the hop and after the transfer.
struct MimeHandle
{
    curl_mime* mime = nullptr;
    ~MimeHandle() { if (mime != nullptr) curl_mime_free (mime); }
};

enum class Body { form, file, none };

struct FilePart
{
    // Borrowed from the caller and used until Run returns; null means the form holds the file part
    // alone.
    const FormPairs* fields = nullptr;
    juce::String partName;
    juce::File file;
    juce::String fileName, contentType = "application/octet-stream";
};

// Sends the request, and sends it again for each accepted redirect. A null sink collects the reply
// in the result's body; otherwise the bytes go straight to the sink. Every failure returns with
// transferred still false and a text in error.
HttpExchange::Result Run (const juce::String& firstUrl, Body kind, const juce::String& formText,
                          const FilePart& filePart, juce::OutputStream* sink, const HttpExchange::Options& options)
{
    InitialiseCurlOnce();
    HttpExchange::Result result;
    auto url = firstUrl;
    const auto caFile = ServiceSettings::GetCertificateAuthorityFile();
    const bool shortTimeouts = ServiceSettings::UseShortTimeouts();

    // Hop 0 is the first address, so a limit of 5 allows six requests in all; a redirect in answer
    // to the sixth ends the loop with an error.
    for (int hop = 0; hop <= HttpExchange::maxRedirects; ++hop)
    {
        if (! ServiceSettings::IsAllowedAddress (url))
        {
            result.error = hop == 0 ? "the address is not an allowed https address" : "a redirect leaves the allowed addresses";
            return result;
        }

        CurlHandle curl;
        if (curl.handle == nullptr)
        {
            result.error = "no transfer handle";
            return result;
        }
        auto* h = curl.handle;
        Transfer transfer;
        transfer.options = &options;
        transfer.sink = sink;

        const auto urlText = url.toStdString();
        curl_easy_setopt (h, CURLOPT_URL, urlText.c_str());
        curl_easy_setopt (h, CURLOPT_PROTOCOLS_STR, "https");
        // Redirects must come back to this loop; if libcurl followed them, the address check and
        // acceptRedirect would be bypassed.
        curl_easy_setopt (h, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for timeouts, which matters when transfers run on
        // several threads.
        curl_easy_setopt (h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt (h, CURLOPT_CONNECTTIMEOUT_MS, shortTimeouts ? 3000L : 30000L);
        // Together with the next limit this ends a stalled transfer, while a long download that
        // keeps moving has no overall time limit.
        curl_easy_setopt (h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt (h, CURLOPT_LOW_SPEED_TIME, shortTimeouts ? 2L : 30L);
        curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt (h, CURLOPT_WRITEDATA, &transfer);
        // Progress reporting is off by default; without this line Progress would not run and
        // shouldAbort would never be asked.
        curl_easy_setopt (h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt (h, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt (h, CURLOPT_XFERINFODATA, &transfer);
        std::string caText;
        if (caFile != juce::File())
        {
            caText = caFile.getFullPathName().toStdString();
            curl_easy_setopt (h, CURLOPT_CAINFO, caText.c_str());
            curl_easy_setopt (h, CURLOPT_NOPROXY, "127.0.0.1");
        }

        // Declared outside the branches because CURLOPT_POSTFIELDS stores the pointer without
        // copying: the text has to live until curl_easy_perform returns.
        std::string formBody;
        MimeHandle mime;
        std::string fileText, fileNameText, partText, typeText;
        if (kind == Body::form)
        {
            formBody = formText.toStdString();
            curl_easy_setopt (h, CURLOPT_POST, 1L);
            curl_easy_setopt (h, CURLOPT_POSTFIELDS, formBody.c_str());
            curl_easy_setopt (h, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) formBody.size());
        }
        else if (kind == Body::file)
        {
            fileText = filePart.file.getFullPathName().toStdString();
            fileNameText = filePart.fileName.toStdString();
            partText = filePart.partName.toStdString();
            typeText = filePart.contentType.toStdString();
            mime.mime = curl_mime_init (h);
            if (filePart.fields != nullptr)
                for (int i = 0; i < filePart.fields->Size(); ++i)
                {
                    // Each value is copied by the library, byte for byte (no encoding in a part).
                    auto* field = curl_mime_addpart (mime.mime);
                    curl_mime_name (field, filePart.fields->Key (i).toRawUTF8());
                    const auto value = filePart.fields->Value (i).toStdString();
                    curl_mime_data (field, value.data(), value.size());
                }
            auto* part = curl_mime_addpart (mime.mime);
            curl_mime_name (part, partText.c_str());
            curl_mime_filedata (part, fileText.c_str());
            // Must follow curl_mime_filedata, which sets the part's file name to the local file's
            // own name; this replaces it with the name the caller chose.
            curl_mime_filename (part, fileNameText.c_str());
            curl_mime_type (part, typeText.c_str());
            curl_easy_setopt (h, CURLOPT_MIMEPOST, mime.mime);
        }
        else
            curl_easy_setopt (h, CURLOPT_HTTPGET, 1L);

        const auto code = curl_easy_perform (h);
        if (code != CURLE_OK)
        {
            result.error = transfer.sinkFailed ? juce::String ("the destination could not be written")
                                               : juce::String (curl_easy_strerror (code));
            return result;
        }

        // An HTTP error status is not a libcurl error here, so a 404 also reaches this point.
        long status = 0;
        curl_easy_getinfo (h, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400)
        {
            char* location = nullptr;
            // Libcurl gives the target as an absolute address, even for a relative Location
            // header. The text belongs to the handle, so it is copied into a String before the hop
            // ends.
            curl_easy_getinfo (h, CURLINFO_REDIRECT_URL, &location);
            if (location == nullptr)
            {
                result.error = "a redirect without a location";
                return result;
            }
            const juce::String next (location);
            if (! ServiceSettings::IsAllowedAddress (next) || (options.acceptRedirect && ! options.acceptRedirect (next)))
            {
                result.error = "a redirect leaves the allowed addresses";
                return result;
            }
            // Bytes of the redirect's own page may already be in the stream, and the next reply
            // would be appended to them. The test reads the stream's position, so a destination
            // that does not start at 0 cannot be redirected at all.
            if (sink != nullptr && sink->getPosition() > 0)
            {
                result.error = "a redirect after the body began";
                return result;
            }
            // The next hop repeats the same kind of request with the same body, so a POST stays a
            // POST whatever the 3xx status.
            url = next;
            continue;
        }

        result.status = (int) status;
        result.transferred = true;
        if (sink == nullptr)
            result.body = transfer.memory.getMemoryBlock();
        return result;
    }
    result.error = "too many redirects";
    return result;
}
} // namespace

HttpExchange::Result HttpExchange::PostForm (const juce::String& url, const FormPairs& pairs, const Options& options)
{
    return Run (url, Body::form, pairs.Encode(), {}, nullptr, options);
}

HttpExchange::Result HttpExchange::PostFile (const juce::String& url, const juce::String& partName, const juce::File& file,
                                             const juce::String& fileName, const Options& options)
{
    // The content type keeps its default of application/octet-stream.
    FilePart part;
    part.partName = partName;
    part.file = file;
    part.fileName = fileName;
    return Run (url, Body::file, {}, part, nullptr, options);
}

HttpExchange::Result HttpExchange::PostFields (const juce::String& url, const FormPairs& fields, const juce::String& partName,
                                               const juce::File& file, const juce::String& fileName,
                                               const juce::String& contentType, const Options& options)
{
    FilePart part { &fields, partName, file, fileName, contentType };
    return Run (url, Body::file, {}, part, nullptr, options);
}

HttpExchange::Result HttpExchange::Get (const juce::String& url, juce::OutputStream& destination, const Options& options)
{
    return Run (url, Body::none, {}, {}, &destination, options);
}

std::unique_ptr<juce::XmlElement> HttpExchange::ParseXmlReply (const Result& result)
{
    // An error status is no answer, whatever page it carries.
    if (! result.transferred || result.status < 200 || result.status >= 300 || result.body.getSize() == 0)
        return nullptr;
    const auto text = Utf8Text::Decode (result.body);
    if (! text.has_value() || text->trim().isEmpty())
        return nullptr;
    return ParseWholeXmlText (*text);
}
