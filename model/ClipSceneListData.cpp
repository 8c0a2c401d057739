/*
 * Keeps a song's clip scenes as child rows, reads and writes them as XML, and tracks the range of
 * rows on view. Reading gathers the scenes aside and puts them in place at the end, while writing
 * goes straight into the element and records in lastWriteComplete whether it got through. Both
 * loops poll the same interruption test before each scene.
 */
#include "model/ClipSceneListData.h"

#include "app/WorkerThreadPool.h"
#include "model/SongXmlNames.h"
#include "app/WindowScheme.h"
#include "app/XmlChildAppender.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
bool sceneListInterrupted()
{
    return GetProgressWatcherStatus() || IsWorkerJobCancelled();
}
} // namespace

ClipSceneListData::ClipSceneListData() { SetOwnerKind (DT_CLIP_SCENE); }
ClipSceneListData::~ClipSceneListData() = default;

int ClipSceneListData::GetDataType() const { return DT_CLIP_SCENE; }

bool ClipSceneListData::ReadXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! element->hasTagName (SongXml::clipSceneList))
        return false;

    juce::ReferenceCountedArray<ClipSceneData> scenes;
    for (auto* child : element->getChildWithTagNameIterator (SongXml::clipScene))
    {
        if (sceneListInterrupted())
            return false;
        // The counted pointer frees a scene whose own read fails; that scene is left out and the
        // rest still load.
        ClipSceneData::Ptr scene (new ClipSceneData());
        if (scene->ReadXml (child))
            scenes.add (scene);
    }

    // Reached only once the loop has run to its end, so an interrupted read leaves the old scenes
    // in place.
    ClearChildren();
    // The list's own attributes too, so that a saved uid stays and a second save is the same.
    ChildListData::ReadXml (element);
    for (auto* scene : scenes)
    {
        children.add (scene);
        scene->SetParent (this);
    }
    return true;
}

void ClipSceneListData::WriteXml (juce::XmlElement* element) const
{
    ChildListData::WriteXml (element);
    lastWriteComplete = true;
    if (element == nullptr)
        return;

    XmlChildAppender scenes (*element);
    for (int i = 0; i < GetCount(); ++i)
    {
        if (sceneListInterrupted())
        {
            lastWriteComplete = false;
            return;
        }
        if (auto* scene = GetScene (i))
            scene->WriteXml (scenes.Create (SongXml::clipScene));
    }
}

void ClipSceneListData::RemoveChild (int index, bool keepSlot)
{
    RemoveChildAt (index, keepSlot);
    if (GetCount() < viewEnd)
        viewEnd = GetCount();
}

void ClipSceneListData::AddScene (ClipSceneData* scene, int index)
{
    if (scene != nullptr)
        InsertChild (scene, index);
}

ClipSceneData* ClipSceneListData::AddNewScene (const juce::String&, int index)
{
    auto* scene = new ClipSceneData();
    // Neither counter goes back when a scene is removed. The colour index wraps at
    // clipColourCount, the letter after 26: the 27th new scene is "A" again (26 % 26 = 0).
    scene->SetColourIndex (nextColourIndex);
    nextColourIndex = (nextColourIndex + 1) % WindowScheme::clipColourCount;
    scene->SetName (juce::String::charToString ((juce::juce_wchar) ('A' + letterCounter % 26)), false);
    ++letterCounter;
    InsertChild (scene, index);
    return scene;
}

void ClipSceneListData::SetViewEnd (int index)
{
    const int limited = juce::jmin (index, GetCount() - 1);
    if (limited == viewEnd)
        return;
    viewEnd = limited;
    NotifyGui (DT_CLIP_SCENE, DF_VIEWPORT_END);
}

void ClipSceneListData::ScrollViewTo (double x)
{
    const int span = viewEnd - viewStart;
    // Keeps the span and stops at the last row: with 10 rows showing 0 to 4, x = 8 is limited to
    // 10 - 1 - 4 = 5, so the view becomes 5 to 9.
    const double start = juce::jlimit (0.0, (double) juce::jmax (0, GetCount() - 1 - span), x);
    viewStart = (int) start;
    viewEnd = (int) (start + span);
}
