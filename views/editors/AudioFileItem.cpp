/*
 * Shows one audio file as a card with its name, tempo, key and type, and handles preview, adding
 * to the song and a right-click menu. MakeRecord copies what the card displays out of an entry,
 * and paint works from that record alone. Wire must have been called before clicks on the two
 * buttons reach mouseUp, which sends them on to the owning browser. The playing flag chooses
 * between starting and stopping, and for drums a short timer clears it.
 */
#include "views/editors/AudioFileItem.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "app/OptionsData.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ClickTests.h"
#include "ui/PopupWindow.h"
#include "ui/UiScheme.h"
#include "views/editors/AudioFileBrowser.h"
#include "views/editors/AudioFileEntry.h"
#include "views/editors/AudioFileNames.h"

namespace
{
// How long, in milliseconds, a drum item shows the stop image after a preview starts.
constexpr int drumRevertMs = 200;
}

AudioFileItem::AudioFileItem (const AudioFileItemRecord& itemRecord, AudioFileBrowser& browser)
    : record (itemRecord), owner (browser), addButton ("+Add")
{
    TB_ASSERT_MESSAGE_THREAD;
    setName (record.name);
    playButton.setName ("Play");
    playButton.SetImage (GetSchemeImage ("play_icon.svg"), 0, 0);
    MakeButtonTransparent (playButton);
    addButton.setName ("Add");
    addButton.SetFont (owner.GetListFont());
    addButton.ClearBorderColours();
    const auto addText = GetDrawingPalette().GetRoles().green;
    addButton.setColour (juce::TextButton::textColourOffId, addText);
    addButton.setColour (juce::TextButton::textColourOnId, addText);
    addAndMakeVisible (playButton);
    addAndMakeVisible (addButton);
}

AudioFileItem::~AudioFileItem()
{
    // Stopped first, so that no callback can reach an item that is being taken apart.
    stopTimer();
    if (wired)
    {
        playButton.removeMouseListener (this);
        addButton.removeMouseListener (this);
    }
}

// The first match wins, so the order of the tests matters: "Synth Bass" is green because bass is
// tested before synth. In the drum browser the type plays no part. An empty or unknown type gets
// the last colour.
juce::Colour AudioFileItem::GetInstrumentColour (const juce::String& type, bool drumBrowser)
{
    const auto& roles = GetDrawingPalette().GetRoles();
    if (drumBrowser || type.containsIgnoreCase ("drum"))   return roles.orange;
    if (type.containsIgnoreCase ("bass"))                  return roles.green;
    if (type.containsIgnoreCase ("synth"))                 return juce::Colour (0xFF4C4472);
    if (type.containsIgnoreCase ("guitar"))                return roles.pink;
    if (type.containsIgnoreCase ("keyboard"))              return roles.yellow;
    if (type.containsIgnoreCase ("orchestra"))             return juce::Colour (0xFF707B0C);
    if (type.containsIgnoreCase ("string"))                return juce::Colour (0xFF4A6868);
    return roles.yellow;
}

AudioFileItemRecord AudioFileItem::MakeRecord (AudioFileEntry& entry, bool drumBrowser)
{
    AudioFileItemRecord record;
    // The record keeps only a pointer, so the entry has to outlive it.
    record.entry = &entry;
    record.name = entry.GetDisplayProperty (AudioFileNames::name);
    record.key = entry.GetDisplayProperty (AudioFileNames::key);
    record.instrumentType = entry.GetDisplayProperty (AudioFileNames::instrumentType);
    record.bpm = entry.GetProperty (AudioFileNames::bpm);
    // The colour comes from the untranslated type, since the words it is matched against are
    // English and would not be found in translated text.
    record.colour = GetInstrumentColour (entry.GetProperty (AudioFileNames::instrumentType), drumBrowser);
    return record;
}

void AudioFileItem::Wire()
{
    TB_ASSERT_MESSAGE_THREAD;
    // A repeated call does nothing, and the flag tells the destructor whether there are listeners
    // to remove.
    if (wired)
        return;
    wired = true;
    playButton.addMouseListener (this, false);
    addButton.addMouseListener (this, false);
}

void AudioFileItem::StartPreview()
{
    TB_ASSERT_MESSAGE_THREAD;
    owner.BeginPreview (*this);
    ShowPlaying (true);
    // A loop has no timer here and shows the stop image until StopPreview is called.
    if (owner.IsDrumBrowser())
        startTimer (drumRevertMs);
}

void AudioFileItem::StopPreview()
{
    TB_ASSERT_MESSAGE_THREAD;
    // A drum item leaves its image to the timer, which puts it back shortly after the start
    // anyway.
    if (! owner.IsDrumBrowser())
        ShowPlaying (false);
    owner.EndPreview (*this);
}

void AudioFileItem::ShowPlaying (bool isPlaying)
{
    playing = isPlaying;
    playButton.SetImage (GetSchemeImage (isPlaying ? "stop_icon.svg" : "play_icon.svg"), 0, 0);
    repaint();
}

void AudioFileItem::timerCallback()
{
    // The server plays the one-shot through; only the button goes back.
    stopTimer();
    ShowPlaying (false);
}

void AudioFileItem::resized()
{
    const auto& m = GetDrawingMetrics();
    const int unit = m.controlWidth, h = m.controlHeight, inset = m.innerMargin;
    // The buttons are placed from the right edge. With width 400, height 60, unit 60, control
    // height 20 and inset 4, Add starts at 400 - 8 - 60 = 332, Play at 272, and both at y = 20.
    const int addX = getWidth() - 2 * inset - unit, y = (getHeight() - h) / 2;
    addButton.setBounds (addX, y, unit, h);
    playButton.setBounds (addX - unit, y, unit, h);
}

void AudioFileItem::paint (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const auto& roles = GetDrawingPalette().GetRoles();
    const int unit = m.controlWidth, inset = m.innerMargin, pad = 2 * inset;
    const int w = getWidth(), h = getHeight();

    g.fillAll (roles.background);
    auto card = roles.background;
    if (hover)
        card = card.contrasting (SchemeMetrics::hoverAmount);
    // Applied with or without hover, so the card stands out from the background at rest and a
    // little more under the mouse.
    card = card.contrasting (SchemeMetrics::hoverAmount * 2.0f);
    DrawPanelInRect (g, getLocalBounds().reduced (inset), card, juce::Colours::transparentBlack);

    g.setColour (roles.text);
    g.setFont (juce::Font (GetDefaultFontName(), AudioFileBrowser::FontHeight (4), juce::Font::bold));
    g.drawText (record.name, inset + pad, pad, w - 2 * unit - inset - pad, h / 2 - pad, juce::Justification::centredLeft, true);

    g.setFont (juce::Font (GetDefaultFontName(), AudioFileBrowser::FontHeight (2), juce::Font::bold));
    // The lower half holds the boxes: with height 60 and pad 8 they start at 30 and are 22 high,
    // which leaves the pad free below.
    const int top = h / 2, boxHeight = h - pad - top;
    const auto box = [&] (const juce::String& text, int x, int width, juce::Colour outline) {
        // A missing value draws no empty frame, and on a narrow item the type box can come out
        // with no width left.
        if (text.isEmpty() || width <= 0)
            return;
        const juce::Rectangle<int> r (x, top, width, boxHeight);
        g.setColour (outline);
        g.drawRoundedRectangle (r.toFloat().reduced (0.5f), m.cornerSize, 1.0f);
        g.setColour (roles.lightGrey);
        g.drawText (text, r, juce::Justification::centred, true);
    };
    // Tested here because the prefix would make the text non-empty even without a tempo.
    if (record.bpm.isNotEmpty())
        box ("BPM " + record.bpm, inset + pad, unit, roles.accent);
    // The position is fixed, so keys line up from item to item even where the tempo box is absent.
    box (record.key, inset + 2 * pad + unit, unit, roles.highlight);
    const int typeX = inset + 3 * pad + 2 * unit;
    // The type box takes what is left before the Play button, so it relies on resized having
    // placed that. With the sizes used there, typeX is 4 + 24 + 120 = 148 and the width 272 - 4 -
    // 148 = 120.
    box (record.instrumentType, typeX, playButton.getX() - inset - typeX, record.colour);
}

void AudioFileItem::mouseUp (const juce::MouseEvent& event)
{
    ScrollableItem::mouseUp (event);
    // The event may come from the item or from one of its buttons, and its position is relative to
    // that component, so it is checked against the same component's bounds. Releasing outside
    // cancels the click.
    if (WasDragged() || ! event.eventComponent->getLocalBounds().contains (event.getPosition()))
        return;
    // Handled before the buttons, so a right click on Play or Add neither previews nor adds.
    if (IsRightClick (event))
    {
        // Outside the lesson editor the menu would be empty, so none opens.
        if (GetOptions().lesson_editor_mode.load())
        {
            juce::PopupMenu menu;
            menu.addItem (lessonStepItem, TRANS ("Add Lesson Step for first item"));
            menu.addItem (lessonStepAllItem, TRANS ("Add Lesson Step for all items"));
            if (auto* popup = PopupWindow::GetShared())
                popup->ShowMenu (menu, this, this, PopupWindow::placeBelow);
        }
        return;
    }
    if (event.eventComponent == &playButton)
    {
        if (playing)
            StopPreview();
        else
            StartPreview();
    }
    else if (event.eventComponent == &addButton)
    {
        owner.AddToSong (*this);
    }
}

void AudioFileItem::modalStateFinished (int result)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int kind = owner.GetKind();
    // The index is looked up when the menu closes, so it is the item's place in the browser's list
    // at that moment. A result that matches neither menu item sends nothing.
    if (result == lessonStepItem)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (kind), ServerValue::FromInt (DF_SELECT),
                    ServerValue::FromInt (owner.GetItems().indexOf (this)));
    else if (result == lessonStepAllItem)
        CallServer (DT_LESSON_STEP, DF_ADD, ServerValue::FromInt (kind), ServerValue::FromInt (DF_SELECT_ALL));
}

void AudioFileItem::mouseEnter (const juce::MouseEvent& event)
{
    // Touch input is left out, as is an enter event that the wired buttons pass on to this
    // listener; only the mouse over the item itself highlights the card.
    if (event.source.isMouse() && event.eventComponent == this)
    {
        hover = true;
        repaint();
    }
}

void AudioFileItem::mouseExit (const juce::MouseEvent& event)
{
    // The same test as in mouseEnter, so leaving a button does not clear a highlight that belongs
    // to the item.
    if (event.source.isMouse() && event.eventComponent == this)
    {
        hover = false;
        repaint();
    }
}
