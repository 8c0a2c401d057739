/*
 * Tells which machine a binary is built for from a few header bytes. The first bytes choose the
 * format, 7F and "ELF" for the ELF reader or "MZ" for the PE reader. A folder is taken as a
 * bundle, whose binaries go back through the same entry function until one gives an answer.
 */
#include "platform/ExecutableKind.h"

#include "platform/FolderListing.h"

namespace
{
constexpr size_t kMaxHeaderProbe = 1 << 20; // PE headers sit in the first megabyte

uint16_t readLE16 (const uint8_t* p) { return (uint16_t) (p[0] | (p[1] << 8)); }
uint16_t readBE16 (const uint8_t* p) { return (uint16_t) ((p[0] << 8) | p[1]); }
uint32_t readLE32 (const uint8_t* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }

std::optional<uint32_t> machineOfElf (const uint8_t* data, size_t size)
{
    // The machine field takes bytes 18 and 19, so 20 bytes suffice.
    constexpr size_t kIdentAndMachine = 20;
    if (size < kIdentAndMachine)
        return std::nullopt;

    const uint8_t elfClass = data[4];
    const uint8_t encoding = data[5];
    if ((elfClass != 1 && elfClass != 2) || (encoding != 1 && encoding != 2))
        return std::nullopt;

    // The file states its own byte order: the bytes 3E 00 are 62 in little-endian but 0x3E00 in
    // big-endian.
    const uint16_t machine = encoding == 1 ? readLE16 (data + 18) : readBE16 (data + 18);

    constexpr uint16_t EM_386 = 3, EM_X86_64 = 62;
    if (machine == EM_386 && elfClass == 1)
        return MachineCode::i386;
    if (machine == EM_X86_64 && elfClass == 2)
        return MachineCode::amd64;

    // A known machine with the other class also ends here: EM_X86_64 in a 32-bit file gives
    // 0x1003E, which does not equal amd64.
    return 0x10000u | machine;
}

std::optional<uint32_t> machineOfPe (const juce::File& file, const uint8_t* data, size_t size)
{
    // The offset read next is the four bytes from 0x3C up to 0x40.
    if (size < 0x40)
        return std::nullopt;

    const uint32_t peOffset = readLE32 (data + 0x3C);
    const auto fileSize = (uint64_t) file.getSize();
    // The 6 bytes are the four of the signature and the two of the machine field, which must all
    // lie within the file.
    if (peOffset > kMaxHeaderProbe || (uint64_t) peOffset + 6 > fileSize)
        return std::nullopt;

    uint8_t header[6] = {};
    juce::FileInputStream in (file);
    if (! in.openedOk() || ! in.setPosition (peOffset) || in.read (header, sizeof (header)) != (int) sizeof (header))
        return std::nullopt;

    if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0)
        return std::nullopt;

    return readLE16 (header + 4);
}

std::optional<uint32_t> machineOfBundle (const juce::File& bundle)
{
    auto contents = bundle.getChildFile ("Contents");
    // The order matters: a bundle with readable binaries for both answers for the 64-bit one.
    const char* archFolders[] = { "x86_64-linux", "i386-linux" };

    for (auto* arch : archFolders)
        for (const auto& entry : FolderListing (contents.getChildFile (arch), false, "*.so", juce::File::findFiles))
            if (auto m = ReadExecutableMachine (entry.file))
                return m;

    return std::nullopt;
}
} // namespace

std::optional<uint32_t> ReadExecutableMachine (const juce::File& file)
{
    if (file.isDirectory())
        return machineOfBundle (file);

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    uint8_t head[0x40] = {};
    const auto got = in.read (head, sizeof (head));
    if (got <= 0)
        return std::nullopt;

    const auto size = (size_t) got;

    if (size >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return machineOfElf (head, size);

    if (size >= 2 && head[0] == 'M' && head[1] == 'Z')
        return machineOfPe (file, head, size);

    return std::nullopt;
}
