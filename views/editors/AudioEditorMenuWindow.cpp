/*
 * Lays out and fills a small panel of three rows: the loop controls, the snap switch and the file
 * name. The constructor computes the panel's size from the same metrics that ContentResized uses
 * to place the rows, so the two must be changed together. Refresh reads the displayed state from
 * the server, both before the panel is shown and when UpdateGui sees a relevant notification.
 */
#include "views/editors/AudioEditorMenuWindow.h"

#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "platform/Threading.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "views/editors/EditorSkin.h"

AudioEditorMenuWindow::AudioEditorMenuWindow() : FloatingWindow ("FloaterWindow")
{
    TB_ASSERT_MESSAGE_THREAD;
    SetCloseMessage (DT_PATTERN, DF_SHOW_MENU);

    MakeLoopAndSnapButtons (shiftLeft, loop, shiftRight, snap);

    MakeEditorLabel (snapLabel, "Snap");
    MakeEditorLabel (fileName, {});
    fileName.setJustificationType (juce::Justification::centred);

    for (auto* c : std::initializer_list<juce::Component*> { &shiftLeft, &loop, &shiftRight, &snapLabel, &snap, &fileName })
        addAndMakeVisible (c);

    const auto& m = GetDrawingMetrics();
    const int U = m.baseUnit, M = 10 * m.borderUnit, E = m.controlWidth, H = m.controlHeight;
    const int labelWidth = (int) std::lround (1.8 * U);
    // The wider of the snap row and the loop row decides: U = 50, M = 20 and E = 30 give max(90 +
    // 40 + 50, 50 + 40 + 60) = 180.
    width = juce::jmax (labelWidth + 2 * M + U, U + 2 * M + 2 * E);
    // Three rows, two gaps of a third of a row, and both margins: H = 20 and M = 20 give 40 + 60 +
    // 12 = 112.
    height = 2 * M + 3 * H + 2 * (H / 3);
    setSize (width, height);
}

void AudioEditorMenuWindow::ContentResized()
{
    const auto& m = GetDrawingMetrics();
    const int U = m.baseUnit, M = 10 * m.borderUnit, E = m.controlWidth, H = m.controlHeight;
    const int w = getWidth(), labelWidth = (int) std::lround (1.8 * U);

    // Centres the loop row, which may be narrower than the panel: w = 180, U = 50 and E = 30 give
    // 90 - 55 = 35.
    const int x0 = w / 2 - (U + 2 * E) / 2;
    shiftLeft.setBounds (x0, M, E, H);
    loop.setBounds (x0 + E, M, U, H);
    shiftRight.setBounds (x0 + E + U, M, E, H);

    const int y2 = H + H / 3 + M;
    snapLabel.setBounds (M, y2, labelWidth, H);
    snap.setBounds (w - U - M, y2, U, H);
    fileName.setBounds (0, y2 + H + H / 3, w, H);
}

void AudioEditorMenuWindow::PaintContent (juce::Graphics& g)
{
    const auto& m = GetDrawingMetrics();
    const int M = 10 * m.borderUnit, H = m.controlHeight;
    g.setColour (GetDrawingPalette().GetRoles().outline);
    for (const auto* c : { &loop, &snap })
        g.fillRect (M, c->getBottom() + H / 6, getWidth() - 2 * M, 1);
}

void AudioEditorMenuWindow::Refresh()
{
    TB_ASSERT_MESSAGE_THREAD;
    const auto path = CallServerDirect (DT_AUDIO_FILE_SOUND, DF_FILENAME).GetString();
    // An empty path, as from a pattern without a file, clears the label.
    fileName.setText (path.isEmpty() ? juce::String() : juce::File::createFileWithoutCheckingPath (path).getFileName(),
                      juce::dontSendNotification);
    const bool looping = CallServerDirect (DT_PATTERN, DF_LOOP).GetBool();
    // The toggles show the pattern's state at once rather than at their next poll.
    loop.setToggleState (looping, juce::dontSendNotification);
    const bool snapping = CallServerDirect (DT_PATTERN, DF_SNAP_TO_GRID).GetBool();
    snap.setToggleState (snapping, juce::dontSendNotification);
    snap.setButtonText (snapping ? TRANS ("On") : TRANS ("Off"));
    // The shift buttons act on the loop, so they are enabled only while looping is on.
    shiftLeft.setEnabled (looping);
    shiftRight.setEnabled (looping);
}

void AudioEditorMenuWindow::UpdateGui (const ServerNotification& n)
{
    TB_ASSERT_MESSAGE_THREAD;
    // Both toggles get each notification, whereas the full refresh is kept for the few functions
    // tested below.
    snap.ServerValueChanged (n);
    loop.ServerValueChanged (n);
    if ((n.target == DT_PATTERN || n.target == DT_CLIP_PATTERN)
        && (n.function == DF_SELECT || n.function == DF_LOOP || n.function == DF_END_POSITION))
        Refresh();
}
