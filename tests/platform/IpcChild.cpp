// A second process for the named-event and shared-memory tests:
//   tb_ipc_child <block name> <request event> <reply event>
// Waits for the request, adds one to the int at the start of the block, signals the reply;
// repeats until the int reaches 100 or a wait times out.

#include "platform/NamedEvent.h"
#include "platform/SharedMemoryBlock.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;

    auto block = SharedMemoryBlock::Open (argv[1]);
    NamedEvent request (argv[2], NamedEvent::Mode::open);
    NamedEvent reply (argv[3], NamedEvent::Mode::open);

    if (block == nullptr || ! request.IsValid() || ! reply.IsValid())
        return 3;

    auto* counter = static_cast<volatile int*> (block->GetData());

    while (*counter < 100)
    {
        if (! request.Wait (5000))
            return 4;

        *counter = *counter + 1;
        reply.Signal();
    }

    return 0;
}
