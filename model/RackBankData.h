#pragma once

#include "model/RackData.h"

/** The song's mixer: its racks in order, with exactly one master rack, always last. It owns the
    solo logic across racks (solo, mute by solo, and the solo memory that the master rack's solo
    toggles), decides where a new rack goes, keeps the selected rack and its metering, and reads
    and writes the "bank" element of the song file.

    Threads: changed under the command server's lock; the audio thread reads it under the same
    lock. Racks are counted. */
class RackBankData : public ChildListData
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackBankData>;

    /** An empty bank with its master rack. */
    RackBankData();
    ~RackBankData() override;

    /** Also selects the rack and switches the metering of its first chain. */
    void SetSelectedChild (int index) override;
    /** The master rack stays; a removed rack is un-soloed first. */
    void RemoveChildAt (int index, bool keepSlot) override;

    RackData* GetRack (int index) const { return dynamic_cast<RackData*> (GetChild (index)); }
    RackData* GetMasterRack() const;

    RackData* CreateMasterRack();
    RackData* AddNewRack (SoundData* item, int index);
    /** -1 (or beyond) puts an ordinary rack just before the master rack; a master rack goes
        last. The rack is selected and mute by solo recomputed. */
    RackData* InsertRack (RackData* rack, int index);

    // Solo.
    void SetRackSolo (RackData* rack, bool on);
    void SetRackSoloAt (int index, bool on) { SetRackSolo (GetRack (index), on); }
    void RecomputeMuteBySolo();
    void ToggleSoloMemory();
    bool AnyRackSoloed() const;
    bool AnyRackMuted() const;
    bool IsSoloActive() const { return ! soloMemory.isEmpty() || AnyRackSoloed(); }
    int GetSoloMemorySize() const noexcept { return soloMemory.size(); }

    using ChildListData::CopyFrom;
    void CopyFrom (const RackBankData* other);
    void CopyChainSettingsFrom (const RackBankData* other);

    // Block helpers (audio thread).
    void PlayAutomation (double position);
    void SetRampOffset (int samples);

    /** The largest latency of the ordinary racks plus the largest of the send racks. */
    int GetMaxLatency() const;

    bool ReadXml (const juce::XmlElement* element, const juce::String& directory,
                  juce::ReferenceCountedArray<StreamProcessorData>* loaded);
    using ChildListData::ReadXml;
    void WriteXml (juce::XmlElement* element, const juce::String& directory) const;
    using ChildListData::WriteXml;

private:
    /** Puts a rack that is no child yet in its place: before the master rack unless it is it. */
    void placeRack (RackData* rack, int index);

    juce::Array<juce::Uuid> soloMemory;
    bool reading = false;   // a read selects once, after the last rack

    JUCE_DECLARE_NON_COPYABLE (RackBankData)
};
