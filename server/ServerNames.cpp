/*
 * Builds two arrays of names, indexed by id, at compile time from the lists in DataTypes.h and
 * answers lookups from them. Going from id to name is a direct index, while going from name to id
 * scans upwards from slot 0. Ids may have gaps; their slots stay null and read as an empty name.
 */
#include "server/ServerNames.h"

#include <array>

namespace
{
template <size_t N>
struct NameTable
{
    std::array<const char*, N> names {};
};

struct Entry
{
    int id;
    const char* name;
};

// The text is the identifier as spelled in the list, so renaming an entry there also changes the
// name that lookups match.
#define TB_ENTRY(id, name) Entry { id, #name },
constexpr Entry dataTypeEntries[] = { TB_DATA_TYPES (TB_ENTRY) };
constexpr Entry dataFunctionEntries[] = { TB_DATA_FUNCTIONS (TB_ENTRY) };
#undef TB_ENTRY

// An id outside 0..N-1 stops the build, because the tables are constexpr. Of two entries with the
// same id, the later one stays.
template <size_t N, size_t M>
constexpr NameTable<N> MakeTable (const Entry (&entries)[M])
{
    NameTable<N> table;
    for (const auto& entry : entries)
        table.names[(size_t) entry.id] = entry.name;
    return table;
}

constexpr auto dataTypeTable = MakeTable<kNumDataTypeSlots> (dataTypeEntries);
constexpr auto dataFunctionTable = MakeTable<kNumDataFunctionSlots> (dataFunctionEntries);

// Pins some gaps and the last slot of both tables, so that an id shifted there fails the build.
static_assert (dataTypeTable.names[95] == nullptr && dataTypeTable.names[97] != nullptr);
static_assert (dataFunctionTable.names[310] == nullptr && dataFunctionTable.names[399] == nullptr
               && dataFunctionTable.names[434] != nullptr);

template <size_t N>
juce::String NameAt (const NameTable<N>& table, int id)
{
    if (id < 0 || id >= (int) N || table.names[(size_t) id] == nullptr)
        return {};

    return table.names[(size_t) id];
}

template <size_t N>
int FindByName (const NameTable<N>& table, const juce::String& name)
{
    for (size_t id = 0; id < N; ++id)
    {
        const char* slot = table.names[id];
        if (slot == nullptr ? name.isEmpty() : name == slot)
            return (int) id;
    }
    return 0;
}

// Cuts the three prefix characters: DF_SHOW_HOME_SCREEN becomes SHOW HOME SCREEN, which is then
// the key for the translation.
juce::String Words (const juce::String& name)
{
    return juce::translate (name.substring (3).replaceCharacter ('_', ' '));
}
}

void InitServerNameTables() noexcept {}

juce::String GetDataTypeName (int id)       { return NameAt (dataTypeTable, id); }
juce::String GetDataFunctionName (int id)   { return NameAt (dataFunctionTable, id); }

int FindDataTypeByName (const juce::String& name)      { return FindByName (dataTypeTable, name); }
int FindDataFunctionByName (const juce::String& name)  { return FindByName (dataFunctionTable, name); }

juce::String DescribeCall (int dataType, int dataFunction)
{
    return Words (GetDataTypeName (dataType)) + " " + Words (GetDataFunctionName (dataFunction));
}
