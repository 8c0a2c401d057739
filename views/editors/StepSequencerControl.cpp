/*
 * Lays out the drum editor: row headers on the left, the step grid or the note editor beside them,
 * and the scroll and page controls below. The visible note range and the page start live in the
 * server's pattern viewport, which Update and SelectPage write and other methods read back.
 * resized works out rowsShown from the height and then runs Update, which may run resized again
 * when the row scroll bar appears or goes. UpdateGui passes notifications to the child editors and
 * then picks a new layout, an Update or a smaller step. The timer turns the pages during playback.
 */
#include "views/editors/StepSequencerControl.h"

#include "app/DrawingHelpers.h"
#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "app/ServerGridHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "ui/ScrollBarControl.h"
#include "views/editors/MidiEditorControl.h"
#include "views/editors/NoteAutomationEditor.h"

#include <cmath>

namespace
{
constexpr int pageRadioGroup = 76542;

ServerValue Ask (int target, int function, const ServerValue& a1 = {}) { return CallServerDirect (target, function, a1); }
ServerValue Int (int v) { return ServerValue::FromInt (v); }
ServerValue Real (double v) { return ServerValue::FromDouble (v); }

bool IsPatternKind (int t) { return t == DT_PATTERN || t == DT_CLIP_PATTERN; }
bool IsDrumSoundKind (int t)
{
    return t == DT_DRUM_SOUND || t == DT_DRUM_AUDIO_FILE_SOUND || t == DT_DRUM_AUDIO_FILE_SOUND_CATEGORY;
}
template <typename... F>
bool Among (int f, F... fs) { return ((f == fs) || ...); }
} // namespace

StepSequencerControl::StepSequencerControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    setOpaque (true);
    const auto& roles = GetDrawingPalette().GetRoles();

    playMarker = std::make_unique<StepSequencerPlayMarker>();
    addAndMakeVisible (*playMarker);
    // The 128 headers are made once and start hidden. The layout shows as many as fit and Update
    // gives the shown ones their notes, so scrolling creates nothing.
    for (int i = 0; i < 128; ++i)
        addChildComponent (headers.add (new StepSequencerHeaderButton()));

    midiEditor = std::make_unique<MidiEditorControl>();
    midiEditor->SetPianoOrientation (false);
    midiEditor->SetAlwaysPaint (false);
    midiEditor->SetRollAllowed (true);
    midiEditor->SetStepSequencerMode (true);
    addChildComponent (*midiEditor);

    grid = std::make_unique<StepSequencerGrid>();
    addAndMakeVisible (*grid);
    noteLane = std::make_unique<NoteAutomationEditor>();
    addChildComponent (*noteLane);
    patternScrollBar = std::make_unique<PatternScrollBar>();
    addChildComponent (*patternScrollBar);
    rowScrollBar = std::make_unique<RowScrollBar>();
    rowScrollBar->SetListener (this);
    addChildComponent (*rowScrollBar);

    addSoundButton = std::make_unique<ButtonControl> ("+ Sound");
    addSoundButton->SetTarget (DT_SONG, DF_SHOW_DRUM_SOUND_BROWSER, -1);
    addSoundButton->SetButtonColour (roles.fieldOutline);
    addSoundButton->setColour (juce::TextButton::textColourOffId, roles.highlight);
    addSoundButton->addListener (this);
    addChildComponent (*addSoundButton);

    followButton = std::make_unique<ButtonControl> ("Follow");
    followButton->setClickingTogglesState (true);
    followButton->setToggleState (true, juce::dontSendNotification);
    followButton->SetButtonColour (roles.fieldOutline);
    followButton->addListener (this);
    addChildComponent (*followButton);

    for (int i = 0; i < pageButtonCount; ++i)
    {
        auto* b = pageButtons.add (new ButtonControl (juce::String (i + 1)));
        b->setClickingTogglesState (true);
        b->setRadioGroupId (pageRadioGroup, juce::dontSendNotification);
        b->SetButtonColour (roles.fieldOutline);
        b->addListener (this);
        addChildComponent (b);
    }
    startTimer (followMs);
}

StepSequencerControl::~StepSequencerControl()
{
    TB_ASSERT_MESSAGE_THREAD;
    stopTimer();
}

bool StepSequencerControl::HasDrumSampler() const { return Ask (DT_DRUM_SAMPLER, DF_IS_USED).GetBool(); }

// With a sampler the count is capped at 128 - baseNote, so the last pad's note stays within 127;
// without one there are 16 rows.
int StepSequencerControl::PadCount() const
{
    return HasDrumSampler() ? juce::jlimit (0, 128 - baseNote, Ask (DT_DRUM_SAMPLER, DF_LIST_SIZE).GetInt()) : 16;
}

void StepSequencerControl::paint (juce::Graphics& g)
{
    g.fillAll (GetDrawingPalette().GetRoles().background);
}

void StepSequencerControl::resized()
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto& m = GetDrawingMetrics();
    const int margin = m.margin, R = m.rowHeight, W = m.controlWidth;
    const int s = rowScrollBar->isVisible() ? m.buttonHeight : 2 * margin;
    const int x = W + margin, w = juce::jmax (0, getWidth() - W - margin - s);

    playMarker->setBounds (x, margin, w, (int) (R * 0.5));
    const int y0 = playMarker->getBottom();

    const int pads = PadCount();
    int h = R, g = R;
    rowsShown = 0;
    if (pads > 0)
    {
        const int available = juce::jmax (0, getHeight() - margin - R - y0);
        // Rows share the height, each between one and three times R. With R 20 and 400 available,
        // 10 pads get 40 each, 4 pads stop at 60, and 40 pads are held at 20, so only 20 of them
        // show.
        h = juce::jlimit (R, 3 * R, available / pads);
        rowsShown = juce::jmin (pads, available / h);
        g = rowsShown * h;
    }
    for (int i = 0; i < headers.size(); ++i)
    {
        headers[i]->setVisible (i < rowsShown);
        if (i < rowsShown)
            headers[i]->setBounds (0, y0 + i * h, W, h);
    }
    const int y1 = y0 + rowsShown * h;
    addSoundButton->setBounds (0, y1 + margin, W, R);
    midiEditor->setBounds (x, y0, w, g);
    grid->setBounds (x, y0, w, g);
    noteLane->setBounds (x, y0 + margin, w, g);
    if (rowScrollBar->isVisible())
        rowScrollBar->setBounds (midiEditor->getRight(), y0 + margin, s, midiEditor->getHeight());
    // The scroll bar shares this strip with the follow and page buttons: it shows outside step
    // mode, and they show in step mode when there is more than one page.
    patternScrollBar->setBounds (x, y1 + margin, midiEditor->getWidth() + margin - (rowScrollBar->isVisible() ? 0 : m.buttonHeight), R);

    followButton->setBounds (x, y1 + margin, m.wideButtonWidth, R);
    int right = followButton->getRight() + margin;
    for (auto* b : pageButtons)
    {
        b->setBounds (right, y1 + margin, m.wideButtonWidth, R);
        right = b->getRight();
    }
    // Update writes a note range that depends on rowsShown, so it has to come after the row
    // layout.
    Update();
}

void StepSequencerControl::Update()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int k = GetCurrentPatternKind();
    const int patternIndex = Ask (k, DF_SELECT).GetInt();
    if (patternIndex < 0)
        return;
    UpdateEditorVisibility();
    const int pads = PadCount();
    if (pads <= 0)
        return;
    const int top = baseNote + pads - 1;
    const int l0 = Ask (k, DF_VIEWPORT_NOTE_LOW).GetInt();
    patternScrollBar->FollowSelectedPattern();
    midiEditor->SetPatternIndex (-1);

    CallServer (k, DF_VIEWPORT_NOTE_LOWER_BOUND, {}, Int (baseNote));
    CallServer (k, DF_VIEWPORT_NOTE_UPPER_BOUND, {}, Int (top));

    int low = (l0 >= baseNote && l0 <= top) ? l0 : baseNote;
    // A range that would pass the last pad falls back to the first rows. With 40 pads and 20 rows,
    // a low of baseNote + 5 keeps rows 5 to 24. A low of baseNote + 30 would reach row 49, so high
    // becomes row 19 and low then returns to row 0.
    int high = l0 + rowsShown - 1;
    if (high < baseNote || high > top)
        high = baseNote + rowsShown - 1;
    if (low > baseNote && high - low + 1 < rowsShown)
        low = baseNote;
    CallServer (k, DF_VIEWPORT_NOTE_LOW, {}, Int (low));
    CallServer (k, DF_VIEWPORT_NOTE_HIGH, {}, Int (high));

    midiEditor->repaint();
    UpdateRowDimming();

    rowScrollBar->SetRange (low - baseNote, high - low + 1, pads, true);
    const bool scrolls = high - low + 1 < pads;
    // Showing or hiding the bar changes the editor width, so everything is laid out again. That
    // call ends in its own Update, which does the remaining work, hence the return. The number of
    // rows depends on the height and not on the width, so the nested pass finds the bar as it
    // should be and the recursion ends.
    if (scrolls != rowScrollBar->isVisible())
    {
        rowScrollBar->setVisible (scrolls);
        resized();
        return;
    }

    const int sel = Ask (DT_DRUM_SOUND, DF_SELECT).GetInt();
    const bool sampler = HasDrumSampler();
    const auto& colours = GetDrawingPalette().GetClipColours();
    const int n = (int) colours.size();
    // Headers are reused by position while colour and label follow the pad, so a sound keeps its
    // colour as the rows scroll.
    for (int r = low; r <= high && r - low < headers.size(); ++r)
    {
        auto* header = headers[r - low];
        header->SetNote (r);
        header->SetRowIndex (r - baseNote);
        if (n > 0)
        {
            const auto colour = colours[(size_t) ((r - baseNote) % n)];
            header->SetRowColour (colour);
            midiEditor->SetRowColour (r, colour);
        }
        header->setToggleState (r - baseNote == sel, juce::dontSendNotification);
        header->SetLabel (sampler ? Ask (DT_DRUM_SOUND, DF_NAME, Int (r - baseNote)).GetString() : juce::String (r - baseNote + 1));
    }

    playMarker->setVisible (stepMode);
    addSoundButton->setVisible (sampler);
    patternScrollBar->setVisible (! stepMode);
    UpdatePaging (k);
}

void StepSequencerControl::UpdatePaging (int k)
{
    if (midiEditor->getWidth() <= 0 || totalSteps <= 0 || stepsPerPage <= 0)
        return;
    const double bar = GetBarLengthInBeats (k);
    if (bar <= 0.0)
        return;
    firstStep = (int) std::lround (Ask (k, DF_STEP_SEQUENCER_VIEWPORT_START).GetDouble() / stepLength);

    const int width = midiEditor->getWidth(), unit = GetDrawingMetrics().wideButtonWidth;
    // A page holds four or two bars, at four steps to a beat, if each step is then wider than a
    // button, and otherwise one bar. With a bar of 4 beats and a unit of 30, a width over 1920
    // gives 64 steps, over 960 gives 32, and a smaller one gives 16.
    const int perPage = width > 16.0 * bar * unit ? (int) (16.0 * bar) : width > 8.0 * bar * unit ? (int) (8.0 * bar) : (int) (4.0 * bar);
    // A bar shorter than a quarter beat leaves no whole step to a page: such a pattern does not page.
    if (perPage < 1)
        return;
    stepsPerPage = perPage;
    // SelectPage reads the new stepsPerPage and moves the start to a page boundary: first step 20
    // with 16 to a page becomes page 1, which starts at step 16.
    SelectPage (firstStep / stepsPerPage);

    const double regionStart = Ask (k, DF_START_REGION).GetDouble(), regionEnd = Ask (k, DF_END_REGION).GetDouble();
    totalSteps = (int) std::lround ((regionEnd - regionStart) * 4.0);
    // Rounds up, so 64 steps at 16 to a page make 4 pages and 65 make 5.
    const int pages = (totalSteps + stepsPerPage - 1) / stepsPerPage;
    followButton->setVisible (stepMode && pages > 1);
    for (int i = 0; i < pageButtons.size(); ++i)
        pageButtons[i]->setVisible (stepMode && pages >= juce::jmax (2, i + 1));
    SetPageButtons (firstStep / stepsPerPage);
    // SelectPage set the marker from the earlier step total, so it is set again with the new one.
    playMarker->SetPage (firstStep, juce::jmin (stepsPerPage, totalSteps), stepLength);
}

// Moves the server's viewport, the cells and the marker together. It neither checks the page
// against the total nor sets the page buttons; both are left to the caller.
void StepSequencerControl::SelectPage (int page)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int k = GetCurrentPatternKind();
    firstStep = page * stepsPerPage;
    CallServer (k, DF_STEP_SEQUENCER_VIEWPORT_START, {}, Real (page * stepsPerPage * stepLength));
    CallServer (k, DF_STEP_SEQUENCER_VIEWPORT_END, {}, Real ((page + 1) * stepsPerPage * stepLength));
    // A new page size at the same start sends no start notification: lay the cells out here.
    grid->resized();
    playMarker->SetPage (firstStep, juce::jmin (stepsPerPage, totalSteps), stepLength);
}

void StepSequencerControl::SetPageButtons (int page)
{
    TB_ASSERT_MESSAGE_THREAD;
    for (int i = 0; i < pageButtons.size(); ++i)
        pageButtons[i]->setToggleState (i == page, juce::dontSendNotification);
}

void StepSequencerControl::SetStepMode (bool on)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (on == stepMode)
        return;
    stepMode = on;
    grid->setVisible (on);
    midiEditor->setVisible (! on);
    if (on)
        grid->RefreshCells();
    Update();
}

bool StepSequencerControl::HasTooManyPages() const
{
    return stepsPerPage > 0 && totalSteps / stepsPerPage > pageButtonCount;
}

void StepSequencerControl::UpdateEditorVisibility()
{
    TB_ASSERT_MESSAGE_THREAD;
    // The note lane needs the velocity or pan editor switched on and no automation curve selected;
    // a selection below 0 means none.
    const bool lane = (Ask (DT_PATTERN, DF_SHOW_NOTE_VELOCITY_EDITOR).GetBool() || Ask (DT_PATTERN, DF_SHOW_NOTE_PAN_EDITOR).GetBool())
                      && Ask (DT_PATTERN_AUTOMATION_CURVE, DF_SELECT).GetInt() < 0;
    // Outside step mode the lane takes the note editor's place. In step mode SetStepMode has
    // hidden the note editor, and it is left alone here.
    if (! stepMode)
    {
        midiEditor->setVisible (! lane && PadCount() > 0);
        if (! lane)
            midiEditor->repaint();
    }
    noteLane->setVisible (lane);
}

void StepSequencerControl::UpdateRowDimming()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int k = GetCurrentPatternKind();
    const int lowerBound = Ask (k, DF_VIEWPORT_NOTE_LOWER_BOUND).GetInt(), low = Ask (k, DF_VIEWPORT_NOTE_LOW).GetInt();
    for (int i = 0; i < rowsShown && i < headers.size(); ++i)
        if (headers[i]->isVisible())
        {
            // The pad comes from the viewport kept by the server: low 40, lower bound 36 and row 2
            // give pad 6. Update therefore writes the viewport before it calls this method.
            const int pad = low - lowerBound + i;
            const bool muted = Ask (DT_DRUM_SOUND, DF_MUTE, Int (pad)).GetBool() || Ask (DT_DRUM_SOUND, DF_MUTE_BY_SOLO, Int (pad)).GetBool();
            headers[i]->setAlpha (muted ? 0.25f : 1.0f);
        }
}

void StepSequencerControl::buttonClicked (juce::Button* button)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (button == followButton.get())
        follow = followButton->getToggleState();
    else if (button == addSoundButton.get())
        CallServer (DT_SONG, DF_SHOW_DRUM_SOUND_BROWSER, {}, ServerValue::FromBool (true), ServerValue::FromBool (true));
    const int page = pageButtons.indexOf (static_cast<ButtonControl*> (button));
    if (page >= 0 && button->getToggleState())
    {
        // Choosing a page by hand ends the following, or a timer tick during playback would turn
        // back to the playing page.
        follow = false;
        followButton->setToggleState (false, juce::dontSendNotification);
        SelectPage (page);
    }
}

void StepSequencerControl::timerCallback()
{
    TB_ASSERT_MESSAGE_THREAD;
    // A hidden grid asks the server nothing.
    if (! follow || ! isShowing() || ! Ask (DT_PATTERN, DF_SHOW_PATTERN_EDITOR).GetBool())
        return;
    const bool playing = Ask (DT_SONG, DF_PLAY).GetBool(), recording = Ask (DT_SONG, DF_RECORD).GetBool();
    followButton->setEnabled (! recording);
    if (! playing || recording || stepsPerPage <= 0)
        return;
    const int k = GetCurrentPatternKind();
    const double d = Ask (k, DF_PLAY_MARKER).GetDouble() - Ask (k, DF_PLAY_START_MARKER).GetDouble();
    if (d < 0.0)
        return;
    // The distance from the play start marker is divided by the page length and cut to whole
    // pages. The comparison below keeps ticks within the same page from selecting it again.
    const int page = (int) (d / (stepsPerPage * stepLength));
    if (page * stepsPerPage != firstStep)
    {
        SelectPage (page);
        SetPageButtons (page);
    }
}

void StepSequencerControl::ScrollBarMoved (double position, bool)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int k = GetCurrentPatternKind();
    const int low = Ask (k, DF_VIEWPORT_NOTE_LOW).GetInt(), high = Ask (k, DF_VIEWPORT_NOTE_HIGH).GetInt();
    // The value sent is the highest note of the wanted range, so the present span is added to the
    // new low row: position 5 with 20 rows showing sends baseNote + 24.
    CallServer (k, DF_VIEWPORT_NOTE_MOVE, {}, Int (baseNote + (int) std::lround (position) + high - low));
}

void StepSequencerControl::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    const int t = n.target, f = n.function;
    if (f == DF_UNDO)
        resized();
    midiEditor->ServerValueChanged (n);
    grid->ServerValueChanged (n);
    noteLane->UpdateGui (n);
    patternScrollBar->ServerValueChanged (n);

    if (IsPatternKind (t))
    {
        if (Among (f, DF_SELECT, DF_VIEWPORT_NOTE_LOW) && isShowing())
            Update();
        if (Among (f, DF_SELECT, DF_VIEWPORT_NOTE_LOW, DF_REMOVE, DF_START_REGION, DF_END_REGION, DF_GRID_SIZE) && isShowing())
        {
            // The page is reset before Update runs, because Update takes the page from the start
            // position stored in the server.
            SelectPage (0);
            patternScrollBar->repaint();
            Update();
        }
        if (f == DF_SHOW_PATTERN_EDITOR)
            resized();
        if (Among (f, DF_SHOW_NOTE_VELOCITY_EDITOR, DF_SHOW_NOTE_PAN_EDITOR))
        {
            if (n.a1.GetBool())
                noteLane->SetFunction (f == DF_SHOW_NOTE_VELOCITY_EDITOR ? DF_VELOCITY : DF_PAN_LOGARITHMIC);
            UpdateEditorVisibility();
        }
    }
    else if (t == DT_PATTERN_AUTOMATION_CURVE && Among (f, DF_ADD, DF_REMOVE, DF_SELECT))
        UpdateEditorVisibility();
    else if ((t == DT_DRUM_SAMPLER || t == DT_DRUM_KIT) && Among (f, DF_LOAD, DF_SELECT) && isShowing())
        resized();
    else if (IsDrumSoundKind (t))
    {
        // These can change the number or order of pads, so the rows are laid out again; a new
        // name, selection or mute keeps the layout and takes the lighter paths below.
        if (Among (f, DF_LOAD, DF_ADD, DF_REMOVE, DF_ADD_TO_LIST, DF_REMOVE_FROM_LIST, DF_LIST_INDEX) && isShowing())
        {
            resized();
            // Counted after the layout, which has brought the scroll bar's range up to date. When
            // the last pad is the selected one, the rows scroll to the end to bring it into view.
            const int pads = PadCount();
            if (pads > 0 && Ask (DT_DRUM_SOUND, DF_SELECT).GetInt() == pads - 1)
                rowScrollBar->ScrollToEnd();
        }
        else if (Among (f, DF_NAME, DF_SELECT, DF_AUDITION))
            Update();
        else if (Among (f, DF_SOLO, DF_MUTE))
            UpdateRowDimming();
    }
}
