/*
 * Runs one audio block of the set. Incoming MIDI is handled first, because it can change the
 * current song, its tempo or its transport, and the song that is current afterwards is the one
 * processed. That song works on a box of its own, so the inputs are sent into it, the song runs,
 * and the outputs are sent back to the set's box. Without a current song the waiting particles are
 * released instead; both paths count the block.
 */
#include "model/SetData.h"

#include "app/OptionsData.h"
#include "engine/ControllerValueTable.h"
#include "engine/Particles.h"
#include "server/DataTypes.h"
#include "server/ServerFacade.h"

namespace
{
// The program's own tempo and position message: 00 01 4D, type, two 7-bit integer bytes and two
// 7-bit fraction bytes.
bool readSysExValue (const juce::MidiMessage& m, int& type, double& value)
{
    const int size = m.getSysExDataSize();
    const auto* d = m.getSysExData();
    // The size is tested first, so no byte is read from a message with fewer than eight data
    // bytes.
    if (size < 8 || d[0] != 0x00 || d[1] != 0x01 || d[2] != 0x4d)
        return false;
    type = d[3];
    // The masks keep each byte to seven bits. For example 00 78 40 00 gives 120 + 8192 / 16383,
    // about 120.50003. A fraction of 7F 7F gives exactly 1, so it reads as the next whole number.
    value = (d[4] & 0x7f) * 128 + (d[5] & 0x7f) + ((d[6] & 0x7f) * 128 + (d[7] & 0x7f)) / 16383.0;
    return true;
}
} // namespace

void SetData::ProcessBlock() noexcept
{
    HandleMidiInput();

    auto* song = GetSong (-1);
    if (song == nullptr)
    {
        ioBox.ReleaseAllParticles();
        blocksProcessed.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    // Sized like the set's box when it differs, which happens only when the device changes.
    auto& songBox = song->GetIOBox();
    if (songBox.GetNumMidiInputs() != ioBox.GetNumMidiInputs() || songBox.GetNumAudioInputs() != ioBox.GetNumAudioInputs()
        || songBox.GetNumAudioOutputs() != ioBox.GetNumAudioOutputs() || songBox.GetNumMidiOutputs() != ioBox.GetNumMidiOutputs())
        songBox.CopyJackCounts (ioBox);

    ioBox.SendInputsToInputs (songBox);
    song->ProcessBlock();
    songBox.SendOutputsToOutputs (ioBox);
    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
}

void SetData::HandleMidiInput()
{
    if (ioBox.GetNumMidiInputs() == 0)
        return;
    auto* jack = ioBox.GetFirstMidiInputJack();
    if (jack == nullptr)
        return;

    const auto& options = GetOptions();
    const bool clockOn = options.listen_to_midi_beat_clock.load();
    auto& pool = GetMidiParticlePool();

    // The walk only looks at the particles and takes none out, because ProcessBlock still has to
    // send them on to the song.
    for (auto* p = jack->Peek(); p != nullptr; p = AsMidiParticle (pool.GetNextParticle (p)))
    {
        const auto* m = p->GetEvent().GetMessage();
        if (m == nullptr)
            continue;
        // Fetched again for each message, since a program change earlier in the same block may
        // have switched songs.
        auto* song = GetSong (-1);
        const double t = m->getTimeStamp();

        if (options.output_input_ccs.load() && m->isController() && ! controllerEchoOff)
            SendMidiToControllers (*m);

        if (m->isSysEx() && song != nullptr)
        {
            int type = 0;
            double value = 0.0;
            if (readSysExValue (*m, type, value))
            {
                if (type == 1 && clockOn)
                {
                    song->SetBpm (value);
                    song->SetSysExTempoFlag (true);
                }
                else if (type == 2 && options.listen_to_midi_song_position.load())
                    song->SetPlayStartMarker (value);
            }
        }

        if (m->isMidiStart() && clockOn)
        {
            if (song != nullptr)
            {
                song->Play (false);
                song->ResetClockTempo (t);
            }
        }
        else if (m->isMidiClock() && clockOn)
        {
            if (song != nullptr)
                song->ClockTick (t);
        }
        else if (m->isMidiStop() && clockOn)
        {
            if (song != nullptr)
            {
                CallServerLocked (DT_SONG, DF_STOP, ServerValue(), ServerValue::FromBool (true));
                song->SetSysExTempoFlag (false);
            }
        }
        else if (m->isController())
        {
            // MIDI learn and the learned actions; the value is stored afterwards, so the actions
            // read the control's previous position.
            if (song != nullptr)
                song->HandleControllerMessage (*m);
            SetControllerValue (p->GetEvent().GetControllerKey(), (double) p->GetEvent().GetControllerValueNormalised());
        }
        else if (m->isProgramChange())
        {
            const int number = m->getProgramChangeNumber();
            const int channel = m->getChannel();
            // The first match in set order wins. A song set to program 5 and channel 0 answers
            // program 5 on every channel; one set to channel 2 ignores it on channel 3.
            for (int i = 0; i < GetCount(); ++i)
                if (auto* candidate = GetSong (i); candidate != nullptr && candidate->GetInputProgramChange() == number
                    && (candidate->GetInputProgramChangeChannel() == 0 || candidate->GetInputProgramChangeChannel() == channel))
                {
                    SetCurrentSong (candidate);
                    // Starts the song only if it really is the current one after the switch.
                    if (options.song_auto_play.load() && GetSong (-1) == candidate)
                        candidate->Play (false);
                    break;
                }
        }
    }
}
