// The scanner program: started by the main program with the name of the scan record as its
// one argument. It shows no window.

#include "sandbox/scanner/PluginScanner.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginScannerApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return sizeof (void*) == 4 ? "Tinderbolt Scanner32" : "Tinderbolt Scanner64"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        scanner = std::make_unique<PluginScanner> (args.isEmpty() ? juce::String() : args[0],
                                                   [] { juce::MessageManager::callAsync ([] { quit(); }); });
        if (! scanner->IsValid())
        {
            setApplicationReturnValue (1);
            quit();
        }
    }

    void shutdown() override { scanner.reset(); }
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<PluginScanner> scanner;
};

START_JUCE_APPLICATION (PluginScannerApplication)
