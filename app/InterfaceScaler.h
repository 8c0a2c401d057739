#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Chooses the interface scale (the option ui_scale) from the screen, keeps it within the
    limits that let the minimum window fit the main display, and applies a new scale or control
    width-to-height ratio by rebuilding the window scheme and, through the rebuild hook, the main
    window's content. One instance, created first during initialisation.

    Threads: CalculateDefaultScale may run on the start-up thread (it takes the message manager
    lock); everything else runs on the message thread. The rebuild is deferred, so several
    changes in a row lead to one rebuild. */
class InterfaceScaler : private juce::AsyncUpdater
{
public:
    static constexpr double minimumScale = 0.75;

    InterfaceScaler();
    ~InterfaceScaler() override;

    static InterfaceScaler* GetInstance() noexcept;

    static double GetMinScale() noexcept { return minimumScale; }
    double GetMaxScale() const noexcept;

    /** The screen's default: sqrt (dpi / 96) rounded to two decimals above 96 dpi, else 1. */
    double CalculateDefaultScale();
    /** The largest scale at which the minimum window fits the main display's user area. */
    void CalculateMaxScaleFactor();

    /** A computed default: ignored once a scale was chosen. */
    void SetDefaultScale (double scale);
    void SetScaleFactor (double scale, bool reopenOptions);
    void SetControlWidthToHeightRatio (double ratio);
    void ReapplyScale();

    double ScaleToSliderPosition() const;
    double DefaultSliderPosition() const;
    double SliderPositionToScale (double position) const;

    /** What the update does to the main window after the scheme's rebuild (leave kiosk mode,
        recreate the content, re-enter it, the session messages, the home screen or song view,
        the options dialog when reopenOptions): the main window installs it. Called on the
        message thread, only while a main window exists. */
    using RebuildHook = std::function<void (bool reopenOptions)>;
    void SetRebuildHook (RebuildHook hook) { rebuildHook = std::move (hook); }

    /** Runs a pending update now (the message loop would run it later). */
    void FlushUpdate() { handleUpdateNowIfNeeded(); }

private:
    void handleAsyncUpdate() override;

    bool reopenOptions = false, markAsChosen = false;
    double maximumScale = 10.0;
    RebuildHook rebuildHook;

    JUCE_DECLARE_NON_COPYABLE (InterfaceScaler)
};
