/*
 * Lays out the song screen and slides its panels, reading the flags afresh from the server. A
 * notification goes to the children first, and then UpdateGui either calls resized() or starts a
 * slide. Slides are only transitions: when an animator stops, changeListenerCallback calls
 * resized(), which puts everything at its final place and hides what has slid out. Within
 * resized() the order counts, since the strip's bounds place the inspector, and both of them place
 * the editor. A save also writes a small picture of the screen.
 */
#include "views/song/SongView.h"

#include "app/DrawingHelpers.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/song/ServerFlag.h"
#include "ui/UiScheme.h"
#include "views/song/SongViewColours.h"
#include "views/song/SongViewMetrics.h"

namespace
{
constexpr int slideTime = SchemeMetrics::panelAnimationTime;
} // namespace

// The inspector is built on the editor's MIDI grid, so editorView must stay declared before
// inspectorView in the class; members are constructed in that order.
SongView::SongView() : inspectorView (editorView.GetMidiEditorView().GetGrid())
{
    TB_ASSERT_MESSAGE_THREAD;
    setName ("SongView");

    mixerButton.setName ("MixerButton");
    mixerButton.setButtonText ({});
    mixerButton.SetImage (GetSchemeImage ("mixer_icon.svg"), 0, 0);
    MakeButtonTransparent (mixerButton);
    mixerButton.setClickingTogglesState (true);
    mixerButton.SetTarget (DT_SONG, DF_SHOW_MIXER_VIEW, -1);
    mixerButton.SetSendsServerValue (true);

    addAndMakeVisible (transportView);
    addAndMakeVisible (inspectorToggle);
    addAndMakeVisible (editorView);
    addChildComponent (inspectorView);
    addChildComponent (mixerView);
    addAndMakeVisible (mixerButton);
    addAndMakeVisible (onscreenInputButton);
    addChildComponent (onscreenInput);
    setOpaque (true);
    // Clicks on the bare frame fall through, while the children still receive theirs.
    setInterceptsMouseClicks (false, true);
    // Each call goes above the one before, so the strip ends on top and the inspector can slide
    // out from beneath it.
    onscreenInput.toFront (false);
    inspectorView.toFront (false);
    inspectorToggle.toFront (false);

    for (auto* animator : { &inspectorAnimator, &mixerAnimator, &onscreenInputAnimator })
        animator->addChangeListener (this);

    // Not the mixer button: it reads its own flag on its poll.
    fanOut.Add (transportView, [this] (const ServerNotification& n) { transportView.UpdateGui (n); });
    fanOut.Add (inspectorToggle, [this] (const ServerNotification& n) { inspectorToggle.ServerValueChanged (n); });
    fanOut.Add (inspectorView, [this] (const ServerNotification& n) { inspectorView.UpdateGui (n); });
    fanOut.Add (onscreenInputButton, [this] (const ServerNotification& n) { onscreenInputButton.UpdateGui (n); });
    fanOut.Add (onscreenInput, [this] (const ServerNotification& n) { onscreenInput.UpdateGui (n); });
    fanOut.Add (editorView, [this] (const ServerNotification& n) { editorView.UpdateGui (n); });
    fanOut.Add (mixerView, [this] (const ServerNotification& n) { mixerView.UpdateGui (n); });
}

SongView::~SongView()
{
    TB_ASSERT_MESSAGE_THREAD;
    // False leaves the input where the slide had got to instead of jumping to the end.
    onscreenInputAnimator.cancelAllAnimations (false);
    for (auto* animator : { &inspectorAnimator, &mixerAnimator, &onscreenInputAnimator })
        animator->removeChangeListener (this);
}

void SongView::paint (juce::Graphics& g)
{
    g.fillAll (SongViewColours::Background());
}

void SongView::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    if (n.function == DF_DESCRIPTION)
        return;
    fanOut.Pass (n);

    switch (n.function)
    {
        case DF_SHOW_INSPECTOR: AnimateInspector(); break;
        case DF_SHOW_TRACKS:
            // The mixer is still up, so it slides down first, and the relayout follows when the
            // slide ends.
            if (mixerView.isVisible())
                ShowMixer (false);
            else
                resized();
            break;
        case DF_SHOW_PATTERN_EDITOR: case DF_SHOW_PLUGIN_EDITOR: case DF_MINIMIZE: case DF_SHOW_SONG:
        case DF_HIDE_PLUGIN_EDITOR:
            resized();
            break;
        case DF_SHOW_MIXER_VIEW: ShowMixer (true); break;
        default: break;
    }

    // The switch above goes by function alone; the functions below count only for the target they
    // are paired with.
    if (n.target == DT_SONG)
    {
        if (n.function == DF_LOAD || n.function == DF_ADD)
            resized();
        else if (n.function == DF_SAVE)
            WriteThumbnail();
        else if (n.function == DF_SHOW_ONSCREEN_MIDI_INPUT)
            LayoutOnscreenInput (true);
    }
    else if (n.target == DT_TRACK)
    {
        if (n.function == DF_ADD || n.function == DF_REMOVE || n.function == DF_PASTE || n.function == DF_SELECT
            || n.function == DF_FREEZE)
            resized();
    }
}

void SongView::resized()
{
    TB_ASSERT_MESSAGE_THREAD;
    const SongViewMetrics sm (GetDrawingMetrics());
    const int w = getWidth(), h = getHeight();
    const bool mixerShown = ReadServerFlag (DT_SONG, DF_SHOW_MIXER_VIEW);
    const bool patternEditorShown = ReadServerFlag (DT_PATTERN, DF_SHOW_PATTERN_EDITOR);
    const bool pluginEditorShown = ReadServerFlag (DT_GLOBAL, DF_SHOW_PLUGIN_EDITOR);

    transportView.setBounds (0, 0, w, sm.transportHeight);
    const int T = transportView.getBottom();
    // The strip leaves room for the mixer button unless an editor is open. With h 800, T 40, b 4
    // and H 24 it is 732 high and ends at 776; with an editor open it ends at 800, which puts the
    // button just below the visible area.
    const int toggleHeight = h - (T + sm.b) - (patternEditorShown || pluginEditorShown ? 0 : sm.H);
    inspectorToggle.setBounds (0, T + sm.b, sm.W, toggleHeight);
    PlaceInspector();
    mixerButton.setBounds (inspectorToggle.getX(), inspectorToggle.getBottom(), sm.W, sm.H);
    // Must come before the editor's bounds, whose height depends on whether the input is visible.
    UpdateOnscreenInputVisibility();
    const int x = inspectorView.GetDesiredWidth() + inspectorToggle.getRight();
    editorView.setBounds (x, T, w - x, h - T - (onscreenInput.isVisible() ? onscreenInput.getHeight() : 0));
    // An open plugin editor wins over the mixer flag. This runs after the inspector and input are
    // placed, so that mixer mode can hide them again.
    ApplyMixerState (mixerShown && ! pluginEditorShown);
    onscreenInputButton.setBounds (w - sm.b - sm.W, h - sm.H, sm.W, sm.H);
}

void SongView::PlaceInspector()
{
    inspectorView.UpdateLayout();
    const int d = inspectorView.GetDesiredWidth();
    inspectorView.setBounds (inspectorToggle.getRight(), inspectorToggle.getY(), d, inspectorToggle.getHeight());
    inspectorView.setVisible (d > 0);
    // Only moves the editor; resized() sets its full bounds afterwards.
    editorView.setTopLeftPosition (inspectorToggle.getRight() + d, editorView.getY());
}

bool SongView::OnscreenInputMayShow() const
{
    const int type = CallServerDirect (DT_TRACK, DF_TYPE).GetInt();
    // The type is tested as a bit mask: 3 & 18 is 2 and rules the input out, 4 & 18 is 0 and lets
    // it through.
    return (type & (2 | 16)) == 0 && ! ReadServerFlag (DT_SONG, DF_SHOW_MIXER_VIEW) && ! ReadServerFlag (DT_TRACK, DF_FREEZE);
}

void SongView::UpdateOnscreenInputVisibility()
{
    const bool may = OnscreenInputMayShow();
    const bool wanted = may && ReadServerFlag (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT);
    // Notifies only on a change, so a relayout that alters nothing stays silent.
    if (wanted != onscreenInput.isVisible())
    {
        onscreenInput.setVisible (wanted);
        NotifyGui (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT);
    }
    if (wanted)
        LayoutOnscreenInput (false);
    onscreenInputButton.setVisible (may);
}

void SongView::LayoutOnscreenInput (bool animate)
{
    const SongViewMetrics sm (GetDrawingMetrics());
    const int w = getWidth(), h = getHeight();
    const int x = inspectorView.GetDesiredWidth() + inspectorToggle.getRight();
    const int t = juce::roundToInt (h * onscreenInput.GetHeightRatio());
    const bool wanted = OnscreenInputMayShow() && ReadServerFlag (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT);

    if (! wanted)
    {
        if (! onscreenInput.isVisible())
            return;
        // The target lies just below the bottom edge. The slide ends with the input visible there,
        // as its final alpha is 1, and the relayout that follows hides it.
        const juce::Rectangle<int> below (x + sm.b, h, w - x - sm.b, t);
        if (animate)
            onscreenInputAnimator.animateComponent (&onscreenInput, below, 1.0f, slideTime, true, 0.0, 0.0);
        else
            onscreenInput.setVisible (false);
        return;
    }

    int top = h - t, height = t;
    // With h 800, a reserve of 300 and a button height of 24 the limit is 476: a ratio of 0.5
    // gives 400 and stays, 0.6 gives 480 and takes all the room below the transport bar.
    const bool fullHeight = t > h - sm.editorReserve - sm.buttonHeight;
    if (fullHeight)
    {
        top = transportView.getBottom() + sm.b;
        height = h - top;
    }
    onscreenInput.ShowFullHeightButton (fullHeight);
    onscreenInput.ShowResizeBar (! fullHeight);
    onscreenInput.setVisible (true);
    const juce::Rectangle<int> target (x, top, w - x, height);
    // Already in place, so a repeated notification starts no second slide.
    if (onscreenInput.getBounds() == target)
        return;
    if (animate)
    {
        onscreenInput.setBounds (x, h, w - x, height);
        onscreenInputAnimator.animateComponent (&onscreenInput, target, 1.0f, slideTime, true, 0.0, 0.0);
    }
    else
        onscreenInput.setBounds (target);
}

void SongView::ApplyMixerState (bool mixerMode)
{
    repaint();
    mixerView.setVisible (mixerMode);
    editorView.setVisible (! mixerMode);
    inspectorToggle.setVisible (! mixerMode);
    inspectorView.UpdateLayout();
    // A column without width stays hidden even outside mixer mode.
    inspectorView.setVisible (! mixerMode && inspectorView.GetDesiredWidth() > 0);
    if (mixerMode)
    {
        onscreenInput.setVisible (false);
        onscreenInputButton.setVisible (false);
        const int T = transportView.getBottom();
        mixerView.setBounds (0, T, getWidth(), getHeight() - T);
    }
}

void SongView::AnimateInspector()
{
    const int x0 = inspectorToggle.getRight(), y = inspectorToggle.getY(), height = inspectorToggle.getHeight();
    // Taken before UpdateLayout, because a closing column slides out at the width it had on
    // screen.
    const int currentWidth = inspectorView.getWidth();
    inspectorView.UpdateLayout();
    const int d = inspectorView.GetDesiredWidth();
    juce::Rectangle<int> columnTarget;
    int editorX = x0;
    if (d <= 0)
    {
        columnTarget = { x0 - currentWidth, y, currentWidth, height };
    }
    else
    {
        // Opening starts to the left of the strip's right edge: with x0 30 and d 200 the column
        // moves from -170 to 30 and the editor goes to 230. Closing runs the other way, to -170
        // and 30.
        inspectorView.setBounds (x0 - d, y, d, height);
        inspectorView.setVisible (true);
        columnTarget = { x0, y, d, height };
        editorX = x0 + d;
    }
    inspectorAnimator.animateComponent (&inspectorView, columnTarget, 1.0f, slideTime, true, 0.0, 0.0);
    // The editor keeps its width during the slide; the relayout at the end fits it to the new
    // room.
    inspectorAnimator.animateComponent (&editorView, editorView.getBounds().withX (editorX), 1.0f, slideTime, true, 0.0, 0.0);
    if (onscreenInput.isVisible())
        inspectorAnimator.animateComponent (&onscreenInput, onscreenInput.getBounds().withX (editorX), 1.0f, slideTime, true,
                                            0.0, 0.0);
}

void SongView::ShowMixer (bool show)
{
    const int T = transportView.getBottom(), w = getWidth(), h = getHeight();
    if (show)
    {
        mixerView.setBounds (0, h, w, h - T);
        mixerView.setVisible (true);
        mixerView.toFront (false);
        // Raised after the mixer, so the button stays within reach above it.
        mixerButton.toFront (false);
        mixerAnimator.animateComponent (&mixerView, { 0, T, w, h - T }, 1.0f, slideTime, true, 0.0, 0.0);
    }
    else
    {
        // Only slides the mixer below the edge; hiding it is left to the relayout at the end.
        mixerAnimator.animateComponent (&mixerView, { 0, h, w, h - T }, 1.0f, slideTime, true, 0.0, 0.0);
    }
}

void SongView::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &onscreenInputAnimator)
    {
        // An animator also reports when a slide starts, so only an idle one leads to a relayout.
        if (! onscreenInputAnimator.isAnimating())
        {
            resized();
            // If this returns through UpdateGui, LayoutOnscreenInput finds the input in place or
            // hidden and stops, so the two don't chase each other.
            NotifyGui (DT_SONG, DF_SHOW_ONSCREEN_MIDI_INPUT);
        }
    }
    else if (source == &inspectorAnimator || source == &mixerAnimator)
    {
        if (! static_cast<juce::ComponentAnimator*> (source)->isAnimating())
            resized();
    }
}

bool SongView::WriteThumbnail()
{
    TB_ASSERT_MESSAGE_THREAD;
    const int w = getWidth();
    // The scale below divides by this width.
    if (w <= 0)
        return false;
    const auto fileName = CallServerDirect (DT_SONG, DF_FILENAME).GetString();
    if (fileName.isEmpty() || ! juce::File::isAbsolutePath (fileName))
        return false;
    // A width of 1000 gives 0.25; a width of 200 would give 1.25 and is held at 1, so a small
    // window is never enlarged.
    const float scale = juce::jlimit (0.01f, 1.0f, (float) SongViewMetrics::thumbnailWidth / (float) w);
    const auto snapshot = createComponentSnapshot (getLocalBounds(), true, scale);
    if (! snapshot.isValid())
        return false;

    const auto target = juce::File (fileName).getParentDirectory().getChildFile ("song.png");
    // A full disk or a failed write must not cost the picture already there.
    juce::TemporaryFile temporary (target);
    juce::int64 written = 0;
    juce::String failure;
    {
        // The inner block closes the stream before the size is compared and the file is renamed.
        juce::FileOutputStream stream (temporary.getFile(), 16384);
        if (! stream.openedOk())
            failure = stream.getStatus().getErrorMessage();
        else if (! juce::PNGImageFormat().writeImageToStream (snapshot, stream))
            failure = "the picture could not be encoded";
        else
        {
            stream.flush();
            written = stream.getPosition();
            if (stream.getStatus().failed())
                failure = stream.getStatus().getErrorMessage();
        }
    }
    // A short write (the disk filled up) reports no error of its own: the size on disk tells.
    if (failure.isEmpty() && temporary.getFile().getSize() != written)
        failure = "only " + juce::String (temporary.getFile().getSize()) + " of " + juce::String (written) + " bytes written";
    // On an early return the temporary file is deleted by its destructor, and the old picture
    // stays.
    if (failure.isNotEmpty())
    {
        juce::Logger::writeToLog ("SongView: the thumbnail " + target.getFullPathName() + " was not written: " + failure);
        return false;
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        juce::Logger::writeToLog ("SongView: could not replace " + target.getFullPathName());
        return false;
    }
    return true;
}
