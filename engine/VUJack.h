#pragma once

/** A connection point of an engine object: the base of audio and MIDI jacks, with the level
    that meters read. */
class VUJack
{
public:
    virtual ~VUJack() = default;
    virtual double GetLevel() const { return 0.0; }
};
