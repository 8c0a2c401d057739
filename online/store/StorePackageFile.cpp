/*
 * Turns one row of the catalogue's file table into a StorePackageFile, converting the text of each
 * column; values are not checked here, so names and sizes come through as given.
 */
#include "online/store/StorePackageFile.h"

#include "app/XmlFileHelpers.h"

std::unique_ptr<StorePackageFile> StorePackageFile::FromRow (const juce::XmlElement& row)
{
    auto file = std::make_unique<StorePackageFile>();
    const auto text = [&row] (const char* name) { return GetXmlChildText (&row, name); };
    file->fileId = text ("FileID").getIntValue();
    file->fileName = text ("FileName");
    file->fileDescription = text ("FileDescription");
    file->fileUrl = text ("FileURL");
    file->fileDirectory = text ("FileDirectory");
    file->fileSubdirectory = text ("FileSubdirectory");
    file->fileSize = text ("FileSize").getLargeIntValue();
    file->downloadSize = text ("DownloadSize").getLargeIntValue();
    // Only the number 1 sets the flag; a text such as "true" reads as 0.
    file->compressed = text ("Compressed").getIntValue() == 1;
    file->installer = text ("Installer").getIntValue() == 1;
    file->fileDate = text ("FileDate");
    return file;
}
