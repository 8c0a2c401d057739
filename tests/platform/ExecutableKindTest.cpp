/*
 * Checks which machine an executable is reported to be for, with headers built byte by byte and
 * with a real installed plug-in. The two header builders make small ELF and PE images in memory,
 * and a table pairs them with the expected code or with nullopt where no machine can be read. The
 * second test takes a VST2 plug-in from the system and places it inside a VST3 bundle, so that the
 * same binary is read both directly and through the bundle's folder.
 */
#include "platform/ExecutableKind.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The full 64 bytes are filled first and cut afterwards, so the fixed offsets can be written
// whatever the size. A size of 12 keeps the magic, class and encoding but loses the machine field
// at offset 18.
juce::MemoryBlock elfHeader (uint8_t elfClass, uint8_t encoding, uint16_t machine, size_t size = 64)
{
    juce::MemoryBlock m (64, true);
    auto* b = static_cast<uint8_t*> (m.getData());
    b[0] = 0x7F; b[1] = 'E'; b[2] = 'L'; b[3] = 'F';
    b[4] = elfClass; b[5] = encoding; b[6] = 1;
    b[16] = 3; // ET_DYN
    // The machine field follows the header's own byte order: 20 is stored as 00 14 with encoding 2
    // and as 14 00 otherwise.
    if (encoding == 2) { b[18] = (uint8_t) (machine >> 8); b[19] = (uint8_t) machine; }
    else               { b[18] = (uint8_t) machine; b[19] = (uint8_t) (machine >> 8); }
    m.setSize (size); // truncated headers end early
    return m;
}

// The size must be at least 0x40, because the offset field at 0x3C to 0x3F is written without a
// check.
juce::MemoryBlock peHeader (uint16_t machine, uint32_t peOffset = 0x80, size_t size = 0x100)
{
    juce::MemoryBlock m (size, true);
    auto* b = static_cast<uint8_t*> (m.getData());
    b[0] = 'M'; b[1] = 'Z';
    b[0x3C] = (uint8_t) peOffset; b[0x3D] = (uint8_t) (peOffset >> 8);
    b[0x3E] = (uint8_t) (peOffset >> 16); b[0x3F] = (uint8_t) (peOffset >> 24);
    // The signature and machine are written only where they fit. With offset 0x80 and size 0x82,
    // 0x86 is past the end, so the block keeps an offset that leads to no signature. The two zero
    // bytes that complete the signature come from the zero-filled block.
    if (peOffset + 6 <= size)
    {
        b[peOffset] = 'P'; b[peOffset + 1] = 'E';
        b[peOffset + 4] = (uint8_t) machine; b[peOffset + 5] = (uint8_t) (machine >> 8);
    }
    return m;
}

juce::File write (const TempFolder& t, const char* name, const juce::MemoryBlock& data)
{
    auto f = t / name;
    f.replaceWithData (data.getData(), data.getSize());
    return f;
}

// Returns the first match in directory order, so which plug-in it is may differ between systems.
// Without a match the null File fails the caller's existsAsFile check.
juce::File anyInstalledVst2()
{
    for (const auto& e : juce::RangedDirectoryIterator (juce::File ("/usr/lib/vst"), true, "*.so"))
        return e.getFile();
    return {};
}
} // namespace

TEST (ExecutableKind, MachineOfHeaders)
{
    TempFolder t;
    juce::MemoryBlock garbage (4096);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random r (1);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) r.nextInt (256);

    // Machines other than the two named ones are expected as their header value with bit 16 set:
    // 62 in a 32-bit container becomes 0x1003E and is thus not taken for amd64.
    struct Case { const char* name; juce::MemoryBlock data; std::optional<uint32_t> expected; };
    const Case cases[] = {
        { "elf64.so", elfHeader (2, 1, 62), MachineCode::amd64 },
        { "elf32.so", elfHeader (1, 1, 3), MachineCode::i386 },
        { "x32.so", elfHeader (1, 1, 62), 0x10000u | 62 },               // x86-64 code in a 32-bit container
        { "arm64.so", elfHeader (2, 1, 183), 0x10000u | 183 },
        { "ppc.so", elfHeader (1, 2, 20), 0x10000u | 20 },                 // big-endian header
        { "elf-short.so", elfHeader (2, 1, 62, 12), std::nullopt },         // ends inside e_ident
        { "elf-badclass.so", elfHeader (7, 1, 62), std::nullopt },
        { "pe32.dll", peHeader (0x14C), MachineCode::i386 },
        { "pe64.dll", peHeader (0x8664), MachineCode::amd64 },
        { "pe-offset-past-end.dll", peHeader (0x8664, 0x7FFFFFF0), std::nullopt },
        { "pe-truncated.dll", peHeader (0x8664, 0x80, 0x82), std::nullopt },
        { "mz-only.dll", juce::MemoryBlock ("MZ", 2), std::nullopt },
        { "empty.so", juce::MemoryBlock(), std::nullopt },
        { "garbage.so", garbage, std::nullopt },
        { "text.so", juce::MemoryBlock ("just some text\n", 15), std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReadExecutableMachine (write (t, c.name, c.data)), c.expected) << c.name;

    EXPECT_EQ (ReadExecutableMachine (t / "does-not-exist.so"), std::nullopt);
}

TEST (ExecutableKind, InstalledLinuxPluginAndVst3BundleAre64Bit)
{
    const auto plugin = anyInstalledVst2();
    ASSERT_TRUE (plugin.existsAsFile()) << "the dpf-plugins-vst package provides /usr/lib/vst";
    EXPECT_EQ (ReadExecutableMachine (plugin), MachineCode::amd64);

    TempFolder t;
    // The bundle's binary sits in the architecture folder and carries the bundle's own name, Test.
    // The reader is given only the outer folder and has to find it from there.
    auto binary = t.Get().getChildFile ("Test.vst3/Contents/x86_64-linux/Test.so");
    binary.getParentDirectory().createDirectory();
    ASSERT_TRUE (plugin.copyFileTo (binary));
    EXPECT_EQ (ReadExecutableMachine (t / "Test.vst3"), MachineCode::amd64);

    // A bundle with a Contents folder but no binary has no machine to report.
    auto emptyBundle = t.Get().getChildFile ("Empty.vst3/Contents");
    emptyBundle.createDirectory();
    EXPECT_EQ (ReadExecutableMachine (t / "Empty.vst3"), std::nullopt);
}
