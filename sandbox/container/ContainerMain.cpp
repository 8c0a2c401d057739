// The container program: hosts one plug-in for the main program. Started with the names of the
// state block and of its instance block as its two arguments.

#include "sandbox/container/PluginContainer.h"

class PluginContainerApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Plugin Container"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        container = std::make_unique<PluginContainer> (args[0], args[1],
                                                       [] { juce::MessageManager::callAsync ([] { quit(); }); });
        if (! container->IsValid())
        {
            setApplicationReturnValue (1);
            quit();
        }
    }

    void shutdown() override { container.reset(); }
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<PluginContainer> container;
};

START_JUCE_APPLICATION (PluginContainerApplication)
