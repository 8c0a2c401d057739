// The scan record as a scanner leaves it for the main program, and as the main program leaves
// it for a scanner: both sides read the other's fields only within their bounds.

#include "FuzzTarget.h"

#include "plugins/PluginScanProcess.h"

#include <algorithm>
#include <cstring>

TINDERBOLT_FUZZ_TARGET (scan_record, "tests/fuzz/seeds/scan/*.record")
{
    ScanSharedRecord record;
    std::memset (&record, 0, sizeof (record));
    if (size > 0) // an empty input comes with no buffer at all
        std::memcpy (&record, data, std::min (size, sizeof (record)));

    // The main program's reading of a type.
    const auto entry = PluginScanProcess::ReadEntry (record, true);
    (void) entry->description.createIdentifierString();

    // The scanner's reading of the main program's fields.
    for (const auto& text : { ScanSharedRecord::ReadText (record.incomingName), ScanSharedRecord::ReadText (record.requestName),
                              ScanSharedRecord::ReadText (record.replyName), ScanSharedRecord::ReadText (record.path) })
        (void) juce::File::isAbsolutePath (text);
    (void) ScanSharedRecord::HeartbeatAge (record.heartbeat, juce::Time::getMillisecondCounter());
}
