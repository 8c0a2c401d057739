#pragma once

// Stand-in for the song model's copy buffer, replaced when the clipboard model lands.

#include "model/ServerObject.h"

class CopyBuffer
{
public:
    void Add (ServerObject* object, bool append)
    {
        if (! append)
            objects.clear();
        objects.add (object);
    }

    void Clear() { objects.clear(); kind = 0; }
    bool IsEmpty() const noexcept { return objects.isEmpty(); }
    int GetType() const noexcept { return kind; }
    void SetType (int newKind) noexcept { kind = newKind; }

private:
    juce::ReferenceCountedArray<ServerObject> objects;
    int kind = 0;
};
