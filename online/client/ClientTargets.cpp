/*
 * Keeps one process-wide table of listeners, editors, list readers and the account source, which
 * their owners register and the client reaches by enum value. Registering and using an entry take
 * the same lock, so an owner clearing its entry from another thread waits until a post or editor
 * call in progress has ended. Listeners are handed messages, while editor functions and the
 * account source run directly on the calling thread with the lock held.
 */
#include "online/client/ClientTargets.h"

#include "app/CustomMessage.h"

#include <array>
#include <mutex>

namespace
{
struct Registry
{
    // Recursive locking lets the account source and the editor functions, which run while it is
    // held, call back into this class on the same thread; a plain mutex would deadlock there.
    std::recursive_mutex lock;
    std::array<juce::MessageListener*, (size_t) ClientTargets::Window::count> listeners {};
    std::array<ClientTargets::Editor*, (size_t) ClientTargets::Window::count> editors {};
    std::array<ClientTargets::ReaderFunction, (size_t) ClientTargets::Reader::count> readers;
    std::function<ClientTargets::AccountValues()> accountSource;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}
} // namespace

void ClientTargets::SetListener (Window window, juce::MessageListener* listener)
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    r.listeners[(size_t) window] = listener;
}

bool ClientTargets::IsOpen (Window window)
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    return r.listeners[(size_t) window] != nullptr;
}

void ClientTargets::Post (Window window, int id, int value, const juce::String& text)
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    PostCustomMessage (r.listeners[(size_t) window], id, value, text);
}

void ClientTargets::SetReader (Reader reader, ReaderFunction function)
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    r.readers[(size_t) reader] = std::move (function);
}

// Returns a copy, so the caller runs the reader after the lock is released, and a later SetReader
// does not change that run.
ClientTargets::ReaderFunction ClientTargets::GetReader (Reader reader)
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    return r.readers[(size_t) reader];
}

void ClientTargets::SetAccountSource (std::function<AccountValues()> source)
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    r.accountSource = std::move (source);
}

std::optional<ClientTargets::AccountValues> ClientTargets::GetAccountValues()
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    // A source alone is not enough: the account dialog's listener must be registered too, or the
    // result is empty.
    if (! r.accountSource || r.listeners[(size_t) Window::accountDialog] == nullptr)
        return {};
    return r.accountSource();
}

void ClientTargets::SetEditor (Window window, Editor* editor)
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    r.editors[(size_t) window] = editor;
}

bool ClientTargets::WithEditor (Window window, const std::function<void (Editor&)>& function)
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    auto* editor = r.editors[(size_t) window];
    if (editor == nullptr || r.listeners[(size_t) window] == nullptr)
        return false;
    // The reference is good for this call; kept longer, it would lose the lock that holds off
    // SetEditor.
    function (*editor);
    return true;
}

void ClientTargets::ClearAllForTest()
{
    auto& r = GetRegistry();
    const std::lock_guard<std::recursive_mutex> l (r.lock);
    r.listeners.fill (nullptr);
    r.editors.fill (nullptr);
    for (auto& reader : r.readers)
        reader = nullptr;
    r.accountSource = nullptr;
}
