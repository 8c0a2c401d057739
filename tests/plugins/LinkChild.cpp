// The far side of a process link for the tests:
//   tb_link_child <its incoming name> <its request name> <reply name> <mode>
// mode "reply": each request is answered once; "twice": the first request is answered twice, later
// ones never; "never": never answered.
// Quits after 1000 ms without a request.

#include "plugins/ProcessNotification.h"

#include <atomic>
#include <cstring>

namespace
{
struct Child : ProcessNotification
{
    explicit Child (const char* m) : mode (m) {}

    void NotificationReceived() override
    {
        const int request = ++requests;
        if (std::strcmp (mode, "never") == 0)
            return;
        if (std::strcmp (mode, "twice") == 0)
        {
            if (request == 1)
            {
                SignalReply();
                SignalReply();
            }
            return;
        }
        SignalReply();
    }

    const char* mode;
    std::atomic<int> requests { 0 };
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
        return 2;

    Child child (argv[4]);
    child.OpenEvents (argv[1], argv[2], argv[3]);

    for (int seen = -1; seen != child.requests.load();)
    {
        seen = child.requests.load();
        juce::Thread::sleep (1000);
    }
    return 0;
}
