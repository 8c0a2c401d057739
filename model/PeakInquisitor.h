#pragma once

/** The interface through which waveform views ask a model object for the peaks of its audio.
    Called on the message thread while the command server's lock is held. */
class PeakInquisitor
{
public:
    virtual ~PeakInquisitor() = default;

    /** Fills the two channels' minimum and maximum at a content beat; false when there is nothing. */
    virtual bool ReadPeaks (int channel, double beat, float& minimumLeft, float& maximumLeft, float& minimumRight,
                            float& maximumRight, int count) = 0;
    virtual bool ArePeaksReady() const = 0;
    /** Whether a content range may be played (drawn as playable). */
    virtual bool MayPlayRange (double from, double to) const = 0;
};
