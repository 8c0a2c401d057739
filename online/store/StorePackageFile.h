#pragma once

#include <juce_core/juce_core.h>

/** One downloadable file of the store's catalogue. Written once while the catalogue is read,
    then only read. */
class StorePackageFile
{
public:
    /** A row of the "Store_Files" table; missing values read as empty or 0. */
    static std::unique_ptr<StorePackageFile> FromRow (const juce::XmlElement& row);

    int fileId = 0;
    juce::String fileName, fileDescription, fileUrl, fileDirectory, fileSubdirectory;
    juce::int64 fileSize = 0;
    juce::int64 downloadSize = 0;   // the exact download size; 0 when unknown
    bool compressed = false, installer = false;
    juce::String fileDate;
};
