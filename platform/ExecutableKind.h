#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** Machine codes in the PE header's numbering, which the plug-in layer's checks use. */
namespace MachineCode
{
constexpr uint16_t i386 = 0x014C;
constexpr uint16_t amd64 = 0x8664;
}

/** The machine a plug-in binary is built for, in PE numbering.
    Linux plug-ins are ELF shared objects: ELFCLASS32 + EM_386 reads as i386, ELFCLASS64 +
    EM_X86_64 as amd64, other ELF machines as their e_machine value with bit 16 set so they
    match neither. PE files answer from their COFF header. A VST 3 bundle folder answers for
    the binary inside its Contents folder. Every read is bounds-checked; a file that is
    empty, truncated or not an executable gives nothing. */
std::optional<uint32_t> ReadExecutableMachine (const juce::File& file);
