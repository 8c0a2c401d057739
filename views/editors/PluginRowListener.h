#pragma once

/** Hears a plug-in list's rows: a row auditions its sound in the browser's target slot, stops
    the audition, or keeps its sound. Message thread. */
class PluginRowListener
{
public:
    virtual void AuditionSound (int row) = 0;
    virtual void StopAudition() = 0;
    virtual void AddSound (int row) = 0;
    virtual ~PluginRowListener() = default;
};
