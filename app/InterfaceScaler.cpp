/*
 * Keeps the interface scale in the options and turns changes of it into one deferred rebuild. The
 * setters store the new value at once, set two flags for the pending update and trigger it;
 * handleAsyncUpdate then resizes the window scheme and calls the rebuild hook if a main window
 * exists. CalculateMaxScaleFactor supplies the upper limit that the clamping and the slider
 * conversions use, so it has to run before they give figures that fit the screen.
 */
#include "app/InterfaceScaler.h"

#include "app/AppState.h"
#include "app/OptionsData.h"
#include "app/SchemeMetrics.h"
#include "app/WindowScheme.h"
#include "platform/Log.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace
{
std::atomic<InterfaceScaler*> instance { nullptr };

bool MainWindowExists() { return QueryMainWindowState().exists; }
} // namespace

// The first object registers itself; a further one would leave the registered pointer as it is.
InterfaceScaler::InterfaceScaler()
{
    InterfaceScaler* expected = nullptr;
    instance.compare_exchange_strong (expected, this);
    SetInterfaceScalerActive (true);
}

// A pending update must not reach a destroyed object, so it is cancelled first. The exchange
// succeeds only for the registered object, so another one cannot clear its entry.
InterfaceScaler::~InterfaceScaler()
{
    cancelPendingUpdate();
    InterfaceScaler* expected = this;
    if (instance.compare_exchange_strong (expected, nullptr))
        SetInterfaceScalerActive (false);
}

InterfaceScaler* InterfaceScaler::GetInstance() noexcept { return instance.load(); }

// On a very small display the calculated maximum can fall below 0.75; the minimum then wins, which
// keeps the bounds given to jlimit in order.
double InterfaceScaler::GetMaxScale() const noexcept { return juce::jmax (minimumScale, maximumScale); }

double InterfaceScaler::CalculateDefaultScale()
{
    // The display figures are read under the message manager's lock, as the desktop's are.
    // A thread that is asked to stop gives the lock up, so a quit during start-up cannot hang.
    std::unique_ptr<juce::MessageManagerLock> lock;
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        lock = std::make_unique<juce::MessageManagerLock> (juce::Thread::getCurrentThread());

    const auto figures = GetDisplayFigures();
    LogLine (juce::String::formatted ("CalculateDefaultScale(): Juce scale %f dpi %f Mon width %d height %d", figures.desktopScale,
                                      figures.dpi, figures.userArea.getWidth(), figures.userArea.getHeight()));
    double f = 1.0;
    if (figures.dpi > 96.0)
    {
        // At 144 dpi this is 12 / 9.798 = 1.2247, times 100 plus 0.5 gives 122.97, and the floor
        // makes it 1.22.
        f = std::floor (std::sqrt (figures.dpi) / std::sqrt (96.0) * 100.0 + 0.5) / 100.0;
        LogLine (juce::String::formatted ("CalculateDefaultScale(): default scale_factor = %f", f));
    }
    return juce::jlimit (minimumScale, GetMaxScale(), f);
}

void InterfaceScaler::CalculateMaxScaleFactor()
{
    // Without a scheme the previous maximum stays, which is 10.0 before the first calculation.
    if (WindowScheme::GetInstance() == nullptr)
        return;
    const auto figures = GetDisplayFigures();
    LogLine (juce::String::formatted ("CalculateMaxScaleFactor: Display GlobalScaleFactor:%f", figures.desktopScale));

    SchemeMetrics m;
    m.Build (1.0, GetOptions().control_width_to_height_ratio.load(), SchemeMetrics::Inputs::FromOptions());
    const double minW = m.minimumWindowWidth, minH = m.minimumWindowHeight;
    const int w = figures.userArea.getWidth(), h = figures.userArea.getHeight();
    const double wMax = w / minW, hMax = h / minH;
    LogLine (juce::String::formatted ("CalculateMaxScaleFactor() Screen size w %d h %d, w_max %2.3f h_max %2.3f min w %2.3f min h %2.3f",
                                      w, h, wMax, hMax, minW, minH));
    // Rounding down keeps the minimum window inside the screen: ratios of 1.92 and 1.548 give
    // 1.54, where rounding to nearest would give 1.55 and overflow the height.
    maximumScale = std::floor (juce::jmin (wMax, hMax) * 100.0) / 100.0;
    LogLine (juce::String::formatted ("CalculateMaxScaleFactor() m_max_scale_factor = %f", maximumScale));
}

// With a main window open the change takes the deferred rebuild; before that there is no content
// to rebuild, so the option and the scheme are set directly.
void InterfaceScaler::SetDefaultScale (double scale)
{
    auto& options = GetOptions();
    if (MainWindowExists())
    {
        if (options.ui_scale_set)
            return;
        LogLine (juce::String::formatted ("SetDefaultScale %f g_main_window exists", scale));
        SetScaleFactor (scale, false);
        return;
    }
    if (! options.ui_scale_set)
    {
        LogLine (juce::String::formatted ("SetDefaultScale %f g_main_window is nullptr", scale));
        options.ui_scale = scale;
        if (auto* scheme = WindowScheme::GetInstance())
            scheme->SetSchemeScale (scale);
    }
}

void InterfaceScaler::SetScaleFactor (double scale, bool reopen)
{
    LogLine (juce::String::formatted ("SetScaleFactor %f in", scale));
    scale = juce::jlimit (minimumScale, GetMaxScale(), scale);
    LogLine (juce::String::formatted ("SetScaleFactor %f constrained", scale));
    GetOptions().ui_scale = scale;
    // The flags describe the one pending update. If several setters run before it, the last call's
    // flags count.
    reopenOptions = reopen;
    markAsChosen = false;
    triggerAsyncUpdate();
}

void InterfaceScaler::SetControlWidthToHeightRatio (double ratio)
{
    LogLine (juce::String::formatted ("SetControlWidthToHeightRatio %f in", ratio));
    GetOptions().control_width_to_height_ratio = ratio;
    reopenOptions = true;
    markAsChosen = true;
    triggerAsyncUpdate();
}

void InterfaceScaler::ReapplyScale()
{
    reopenOptions = true;
    markAsChosen = true;
    triggerAsyncUpdate();
}

double InterfaceScaler::ScaleToSliderPosition() const
{
    return (GetOptions().ui_scale.load() - minimumScale) / (GetMaxScale() - minimumScale);
}

// The slider's 0 to 1 covers the minimum to the maximum scale evenly. With a maximum of 2.75,
// scale 1.0 sits at 0.25 / 2.0 = 0.125, and SliderPositionToScale turns 0.125 back into 1.0.
double InterfaceScaler::DefaultSliderPosition() const { return (1.0 - minimumScale) / (GetMaxScale() - minimumScale); }

double InterfaceScaler::SliderPositionToScale (double p) const { return (GetMaxScale() - minimumScale) * p + minimumScale; }

void InterfaceScaler::handleAsyncUpdate()
{
    auto& options = GetOptions();
    LogLine (juce::String::formatted ("Set Scale Factor %2.2f Control width to height ration %2.2f", options.ui_scale.load(),
                                      options.control_width_to_height_ratio.load()));
    if (markAsChosen)
        options.ui_scale_set = true;
    // The scheme must have its new size before the hook runs, because the hook recreates the
    // content from it.
    if (auto* scheme = WindowScheme::GetInstance())
        scheme->SetSchemeSize (options.ui_scale, options.control_width_to_height_ratio, options.width, options.height);
    if (MainWindowExists() && rebuildHook)
        rebuildHook (reopenOptions);
}
