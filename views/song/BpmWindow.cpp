/*
 * Builds the tempo panel, turns its presses into calls on the song, and reads the time signature
 * back from it. Keypad digits gather in entered, while factor holds the weight of the next digit;
 * Enter sends the sum, and both Enter and the timeout clear the two together. Plus, minus and tap
 * send their own server values, so buttonClicked has no branch for them. UpdateGui is the way
 * back: it passes a notification to the controls and reads both signature values again.
 */
#include "views/song/BpmWindow.h"

#include "app/SchemeMetrics.h"
#include "app/SchemePalette.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"
#include "server/ServerNotification.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/UiScheme.h"

#include <cmath>

namespace
{
// A numerator's list index is its value minus firstNumerator, so 2 is index 0 and 16 is index 14.
constexpr int firstNumerator = 2, lastNumerator = 16;
constexpr int denominators[] = { 4, 8, 16 };

struct BpmLayout
{
    int m, w, r, l, g, a, x0;

    static BpmLayout Current()
    {
        const auto& s = GetDrawingMetrics();
        BpmLayout b { s.contentInset, s.controlWidth, s.rowHeight, s.labelHeight, s.smallGap, s.marginSize, 0 };
        // The keypad begins one gap to the right of the left column, which holds the drag editor,
        // tap, plus and minus.
        b.x0 = b.m + b.w + b.g;
        return b;
    }
};
}

BpmWindow::BpmWindow() : FloatingWindow ("BpmWindow")
{
    SetCloseMessage (DT_SONG, DF_SHOW_BPM_WINDOW);
    const auto& roles = GetDrawingPalette().GetRoles();

    addAndMakeVisible (dragEditor);
    signatureLabel.setText ("Time Signature", juce::dontSendNotification);
    slash.setName ("slash");
    slash.setText ("/", juce::dontSendNotification);
    for (auto* label : { &signatureLabel, &slash })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setFont (GetSchemeFont (2));
        label->setColour (juce::Label::textColourId, roles.text);
        addAndMakeVisible (*label);
    }
    for (int n = firstNumerator; n <= lastNumerator; ++n)
        numerator.AddItem (juce::String (n));
    for (int d : denominators)
        denominator.AddItemWithValue (juce::String (d), ServerValue::FromInt (d));
    // Index 4 - 2 = 2 is the numerator 4, so the boxes start at 4/4 and keep it if the song gives
    // no usable signature.
    numerator.SetSelectedIndex (4 - firstNumerator, false);
    denominator.SetSelectedIndex (0, false);
    for (auto* box : { &numerator, &denominator })
    {
        box->SetShowArrows (false);
        box->SetOwnerWindow (this);
        box->AddListener (this);
        addAndMakeVisible (*box);
    }

    for (int k = 0; k < (int) keys.size(); ++k)
    {
        auto& key = keys[(size_t) k];
        key.setButtonText (k == pointKey ? "." : juce::String (k));
        if (k != pointKey)
            key.SetFont (GetSchemeFont (4));
        key.addListener (this);
        addAndMakeVisible (key);
    }
    struct Sender { ButtonControl& button; int function; };
    for (auto s : { Sender { plus, DF_BPM_PLUS_ONE }, Sender { minus, DF_BPM_MINUS_ONE }, Sender { tap, DF_BPM_TAP_TEMPO } })
    {
        s.button.SetTarget (DT_SONG, s.function, -1);
        s.button.SetSendsServerValue (true);
        s.button.SetMidiLearnRelativeOnly();
        addAndMakeVisible (s.button);
    }
    enter.addListener (this);
    addAndMakeVisible (enter);

    ResetEntry();
    // Takes the same path as a server change, so the boxes get the song's signature during
    // construction.
    UpdateGui ({ DT_GLOBAL, DF_LEARN, {}, {}, {} });
    const auto b = BpmLayout::Current();
    // Across: margin, left column, gap, three keypad columns, margin. Down: margin, label,
    // signature row, gap, four keypad rows, margin. ContentResized must add up to the same sums.
    setSize (b.g + 4 * b.w + 2 * b.m, 2 * b.m + 5 * b.r + b.g + b.l);
}

BpmWindow::~BpmWindow()
{
    numerator.RemoveListener (this);
    denominator.RemoveListener (this);
}

void BpmWindow::ContentResized()
{
    const auto b = BpmLayout::Current();
    dragEditor.setBounds (b.m, b.m, b.w, b.l + b.r);
    // Centres the signature over the keypad: 3w less the group's a + 2w leaves w - a, half on
    // either side.
    const int signatureX = b.x0 + (b.w - b.a) / 2;
    signatureLabel.setBounds (signatureX, b.m, b.a + 2 * b.w, b.l);
    numerator.setBounds (signatureX, b.m + b.l, b.w, b.r);
    slash.setBounds (numerator.getRight(), numerator.getY(), b.a, numerator.getHeight());
    denominator.setBounds (slash.getRight(), numerator.getY(), b.w, b.r);

    // Keypad rows from the top: 7 8 9, 4 5 6, 1 2 3, then . 0 Enter.
    const int top = numerator.getBottom() + b.g;
    const int rows[4][3] = { { 7, 8, 9 }, { 4, 5, 6 }, { 1, 2, 3 }, { pointKey, 0, -1 } };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const int key = rows[row][column];
            // -1 stands for Enter, which is not in keys; pointKey is a real index there.
            auto& button = key < 0 ? enter : keys[(size_t) key];
            button.setBounds (b.x0 + column * b.w, top + row * b.r, b.w, b.r);
        }
    tap.setBounds (b.m, top, b.w, 2 * b.r);
    plus.setBounds (b.m, top + 2 * b.r, b.w, b.r);
    minus.setBounds (b.m, top + 3 * b.r, b.w, b.r);
}

void BpmWindow::buttonClicked (juce::Button* button)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (button == &enter)
    {
        if (entered > 0.0)
            CallServer (DT_SONG, DF_BPM, {}, ServerValue::FromDouble (entered));
        ResetEntry();
        return;
    }
    // An unknown button gives the end position, which equals keys.size() and is ignored below.
    const int key = (int) (std::find_if (keys.begin(), keys.end(), [button] (const ButtonControl& k) { return &k == button; }) - keys.begin());
    if (key >= (int) keys.size())
        return;
    // Restarts the countdown, so the timeout runs from the latest key.
    startTimer (entryTimeoutMs);
    if (key == pointKey)
    {
        // A factor of 1 means the whole part is being typed. A second point changes nothing, as
        // factor is then already below 1.
        if (factor == 1.0)
            factor = 0.1;
    }
    else if (factor == 1.0)
        entered = std::round (entered * 10.0) + key;
    else
    {
        // 1, 2, 0, point, 5 runs 1, 12, 120, then 120 + 0.1 * 5 = 120.5, with factor 0.01 for the
        // next digit.
        entered += factor * key;
        factor /= 10.0;
    }

    // Past the tempo range only the last digit stays; a third decimal starts the entry again from it.
    if (entered > BpmDragEditor::maximumTempo)
        entered -= std::trunc (entered / 10.0) * 10.0;
    if (factor < 0.001)
    {
        // After 120.25 a 7 makes 120.257; taking off 120.25 and scaling by 1000 leaves 7, which
        // rounding frees of floating-point error. Factor 1 makes it a whole part again.
        entered = std::round ((entered - std::trunc (entered * 100.0) / 100.0) * 1000.0);
        factor = 1.0;
    }
    ShowEntry();
}

void BpmWindow::ShowEntry()
{
    if (entered == 0.0)
        enter.setButtonText ("Enter");
    else
        enter.setButtonText ("Enter\n" + juce::String (entered, 2));
    // The border lights up once the entry has reached the minimum tempo.
    enter.setColour (CustomLookAndFeel::buttonBorderOffColourId,
                     entered >= BpmDragEditor::minimumTempo ? GetDrawingPalette().GetRoles().highlight : juce::Colours::transparentBlack);
    enter.repaint();
}

void BpmWindow::ResetEntry()
{
    // A juce::Timer repeats until stopped; stopping it here makes the timeout fire once per entry.
    stopTimer();
    entered = 0.0;
    factor = 1.0;
    ShowEntry();
}

void BpmWindow::timerCallback()
{
    ResetEntry();
}

// Numerator items were added as text alone, so the number is parsed from it; denominator items
// carry their integer as a value, which is passed on as it is.
void BpmWindow::DropDownSelectionChanged (DropDownListBox* box)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (box == &numerator)
        CallServer (DT_SONG, DF_TIME_SIGNATURE_NUMERATOR, {}, ServerValue::FromInt (numerator.GetSelectedText().getIntValue()));
    else if (box == &denominator)
        CallServer (DT_SONG, DF_TIME_SIGNATURE_DENOMINATOR, {}, denominator.GetSelectedValue());
}

void BpmWindow::UpdateGui (const ServerNotification& notification)
{
    JUCE_ASSERT_MESSAGE_THREAD
    tap.ServerValueChanged (notification);
    plus.ServerValueChanged (notification);
    minus.ServerValueChanged (notification);
    dragEditor.ServerValueChanged (notification);

    const auto n = CallServerDirect (DT_SONG, DF_TIME_SIGNATURE_NUMERATOR);
    // An empty or out-of-range value leaves the box as it was, since the subtraction would give an
    // index outside the list.
    if (! n.IsEmpty() && n.GetInt() >= firstNumerator && n.GetInt() <= lastNumerator)
        numerator.SetSelectedIndex (n.GetInt() - firstNumerator, false);
    const auto d = CallServerDirect (DT_SONG, DF_TIME_SIGNATURE_DENOMINATOR);
    if (! d.IsEmpty())
        for (int i = 0; i < (int) std::size (denominators); ++i)
            if (denominators[i] == d.GetInt())
                denominator.SetSelectedIndex (i, false);
}
