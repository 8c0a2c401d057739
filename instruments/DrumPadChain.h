#pragma once

#include <juce_core/juce_core.h>

class IOBox;
class ServerObject;

/** The signal chain behind a drum pad, as the pad sees it. The song model's signal chains
    implement it and supply new ones through SetDrumPadChainCreator, so that the instruments do
    not link the model; a pad made while no creator is set has no chain and passes its sound
    through. The threads are those of the pad's own calls (DrumSound). */
class DrumPadChain
{
public:
    virtual ~DrumPadChain() = default;

    /** The chain as a counted model object: the pad's reference keeps it alive. */
    virtual ServerObject& GetPadChainObject() noexcept = 0;

    /** Audio thread: the chain's jacks, and one block through its processors. */
    virtual IOBox& GetPadChainIOBox() noexcept = 0;
    virtual void ProcessPadBlock() = 0;

    /** Audio thread: the play head's transport for every processor of the chain. */
    virtual void SetPadTransport (bool playing, double bpm, double seconds, double ppq, double barStart) = 0;

    virtual bool HasPadProcessors() const = 0;
    virtual void SetPadMetering (bool on) noexcept = 0;

    /** The other chain's values and processors. */
    virtual void CopyPadChainFrom (const DrumPadChain& other) = 0;

    /** Copies of the other chain's processors (new instances when create is true). */
    virtual void CopyPadPluginsFrom (const DrumPadChain& other, bool create) = 0;

    /** The chain's element of a drum kit; processor states resolve against the folder. */
    virtual void ReadPadChainXml (const juce::XmlElement& element, const juce::String& folder) = 0;
    virtual void WritePadChainXml (juce::XmlElement& element) const = 0;

    /** Hands the particles the chain's jacks hold back to their pools. */
    virtual void ReleasePadChainParticles() noexcept = 0;
};

/** Makes a new, unreferenced pad chain (the pad takes the first reference). */
using DrumPadChainCreator = DrumPadChain* (*)();

/** Set once at start-up, before pads are made; null stops making chains. Any thread reads it. */
void SetDrumPadChainCreator (DrumPadChainCreator creator) noexcept;

/** A new chain from the creator, or null when none is set. */
DrumPadChain* CreateDrumPadChain();
