/*
 * Turns a "key=value;key=value" text into a settings struct that starts from the defaults.
 * FromString splits the text, picks a branch by key and hands the value to small parsers, which
 * check the range and write their target only on success. Items are handled from left to right, so
 * a later item for the same key replaces an earlier one. An item that fails is reported as a whole
 * and the rest still apply.
 */
#include "engine/OfflineDeviceSettings.h"

#include <limits>

namespace
{
bool parseInt (const juce::String& v, int low, int high, int& out)
{
    const auto t = v.trim();
    // The characters are checked first because the conversion below stops quietly at the first one
    // it can't use: "12abc" would otherwise pass as 12.
    if (t.isEmpty() || ! t.containsOnly ("-0123456789"))
        return false;
    // Read as 64 bits so that the range check sees the real value: 4294967297 is refused, where a
    // 32-bit read could wrap it to 1.
    const auto n = t.getLargeIntValue();
    if (n < low || n > high)
        return false;
    out = (int) n;
    return true;
}

bool parseDouble (const juce::String& v, double low, double high, double& out)
{
    const auto t = v.trim();
    if (t.isEmpty() || ! t.containsOnly ("-+.0123456789eE"))
        return false;
    const auto d = t.getDoubleValue();
    // The negated form also refuses NaN, for which both comparisons are false.
    if (! (d >= low && d <= high))
        return false;
    out = d;
    return true;
}

bool parseBool (const juce::String& v, bool& out)
{
    const auto t = v.trim().toLowerCase();
    if (t == "1" || t == "true" || t == "yes") { out = true; return true; }
    if (t == "0" || t == "false" || t == "no") { out = false; return true; }
    return false;
}
}

int OfflineDeviceSettings::GetMaxBlockSize() const
{
    // The plain buffer size counts even when a pattern is set: buffer 512 with pattern 64,128
    // gives 512, with pattern 256,8192 it gives 8192.
    auto m = juce::jmax (1, bufferSize);
    for (auto n : blockPattern)
        m = juce::jmax (m, n);
    return m;
}

OfflineDeviceSettings OfflineDeviceSettings::FromString (const juce::String& text, juce::StringArray* errors)
{
    OfflineDeviceSettings s;

    const auto fail = [errors] (const juce::String& item) { if (errors != nullptr) errors->add (item); };

    juce::StringArray items;
    items.addTokens (text, ";", "");

    for (auto item : items)
    {
        item = item.trim();
        if (item.isEmpty())
            continue;

        // The cut is at the first "=", so a value may hold more of them: "open_error=code=5"
        // yields "code=5". Only the key is lower-cased here, since names and paths must keep their
        // case.
        const auto key = item.upToFirstOccurrenceOf ("=", false, false).trim().toLowerCase();
        const auto value = item.fromFirstOccurrenceOf ("=", false, false).trim();
        bool ok = item.containsChar ('=');

        // An item without "=" stops here, before a key such as open_error could store an empty
        // value, and is reported below.
        if (! ok)                               {}
        else if (key == "name")
        {
            ok = value.isNotEmpty();
            if (ok) s.name = value;
        }
        else if (key == "inputs")               ok = parseInt (value, 0, 256, s.numInputChannels);
        else if (key == "outputs")              ok = parseInt (value, 0, 256, s.numOutputChannels);
        else if (key == "rate")                 ok = parseDouble (value, 1000.0, 768000.0, s.sampleRate);
        else if (key == "input_rate")           ok = parseDouble (value, 1000.0, 768000.0, s.inputSampleRate);
        else if (key == "buffer")               ok = parseInt (value, 1, 65536, s.bufferSize);
        else if (key == "input_buffer")         ok = parseInt (value, 1, 65536, s.inputBufferSize);
        else if (key == "input_dropped")        ok = parseBool (value, s.inputDropped);
        else if (key == "capture_seconds")      ok = parseDouble (value, 0.0, 3600.0, s.captureSeconds);
        else if (key == "capture_input")        ok = parseBool (value, s.captureInput);
        else if (key == "open_error")           s.openError = value;
        else if (key == "input_latency")        ok = parseInt (value, 0, 1 << 20, s.inputLatency);
        else if (key == "output_latency")       ok = parseInt (value, 0, 1 << 20, s.outputLatency);
        else if (key == "loopback")             ok = parseInt (value, 0, 1 << 22, s.loopbackDelay);
        else if (key == "loopback_gain")        ok = parseDouble (value, 0.0, 1.0e3, s.loopbackGain);
        else if (key == "loopback_hum")         ok = parseDouble (value, 0.0, 1.0e3, s.loopbackHum);
        else if (key == "loopback_noise")       ok = parseDouble (value, 0.0, 1.0e3, s.loopbackNoise);
        else if (key == "blocks")
        {
            // Goes through an int because blockLimit is 64 bits wide and parseInt writes an int;
            // the largest limit is therefore 2147483647.
            int n = 0;
            ok = parseInt (value, 0, std::numeric_limits<int>::max(), n);
            if (ok) s.blockLimit = n;
        }
        else if (key == "pattern")
        {
            // Collected aside so that one bad part rejects the whole list: "512,0,256" stops at
            // the 0 and leaves blockPattern as it was.
            std::vector<int> pattern;
            for (auto& part : juce::StringArray::fromTokens (value, ",", ""))
            {
                int n = 0;
                if (! parseInt (part, 1, 65536, n)) { ok = false; break; }
                pattern.push_back (n);
            }
            if (ok) s.blockPattern = pattern;
        }
        else if (key == "pacing")
        {
            const auto v = value.toLowerCase();
            if (v == "realtime")      s.pacing = Pacing::realtime;
            else if (v == "fast")     s.pacing = Pacing::fast;
            else if (v == "stepped")  s.pacing = Pacing::stepped;
            else ok = false;
        }
        else if (key == "input")
        {
            // Only the kind is lower-cased. Cutting at the first colon keeps a drive letter in the
            // rest: "wav:C:\in.wav" gives "wav" and "C:\in.wav".
            const auto kind = value.upToFirstOccurrenceOf (":", false, false).toLowerCase();
            const auto rest = value.fromFirstOccurrenceOf (":", false, false);
            if (kind == "silence")
            {
                s.input = Input::silence;
            }
            else if (kind == "sine")
            {
                s.input = Input::sine;
                const auto freq = rest.upToFirstOccurrenceOf (":", false, false);
                const auto amp = rest.fromFirstOccurrenceOf (":", false, false);
                // Either number may be left out: "sine:440" keeps the amplitude, and "sine::0.25"
                // changes only the amplitude.
                if (freq.isNotEmpty()) ok = parseDouble (freq, 0.0, 1.0e6, s.inputFrequency);
                if (ok && amp.isNotEmpty()) ok = parseDouble (amp, 0.0, 1.0e3, s.inputAmplitude);
            }
            else if (kind == "noise")
            {
                s.input = Input::noise;
                // Shares inputAmplitude with the sine, so a bare "noise" keeps an amplitude set by
                // an earlier item.
                if (rest.isNotEmpty()) ok = parseDouble (rest, 0.0, 1.0e3, s.inputAmplitude);
            }
            else if (kind == "wav" && rest.isNotEmpty() && juce::File::isAbsolutePath (rest))
            {
                // Only the form of the path is checked here, not whether the file exists; a
                // relative path ends in the error branch.
                s.input = Input::wav;
                s.inputFile = juce::File (rest);
            }
            else ok = false;
        }
        else if (key == "capture")
        {
            const auto kind = value.upToFirstOccurrenceOf (":", false, false).toLowerCase();
            const auto rest = value.fromFirstOccurrenceOf (":", false, false);
            if (kind == "none")         s.capture = Capture::none;
            else if (kind == "memory")  s.capture = Capture::memory;
            else if (kind == "wav" && rest.isNotEmpty() && juce::File::isAbsolutePath (rest))
            {
                s.capture = Capture::wav;
                s.captureFile = juce::File (rest);
            }
            else ok = false;
        }
        else ok = false;

        if (! ok)
            fail (item);
    }

    return s;
}
