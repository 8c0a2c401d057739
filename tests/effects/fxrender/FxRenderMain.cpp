// fxrender: renders a built-in effect over a signal and prints facts about the result.
//
//   fxrender --effect <type or class> [--rate 44100] [--blocks 512[,64,...]] [--seed 1]
//            [--state state.xml] [--in input.wav | --signal impulse[:at] | sine:<Hz>:<amp> |
//            noise:<amp> | silence] [--length <samples>] [--out output.wav]
//            [--playhead program|partial|none] [--omit bpm,meter,ppq,barstart,playing,position]
//            [--bpm 120] [--meter 4/4] [--ppq 0] [--playing]
//            [--change <block>:bpm=<v>,meter=<n>/<d>,ppq=<v>,playing=<0|1>]...
//            [--param <i>=<normalised>[@<block>]]... [--value <i>=<value>[@<block>]]...
//            [--automate <i>:<depth %>:<speed>[:meas][:wave <n>]]... [--track <i>]...
//            [--facts gain:<Hz>,response,delay,xcorr,latency,rms,peak,nonfinite,allocations,
//                     crossings,params,state]
//
// Each fact is printed as "<name> <value>" (per channel where it applies); errors go to
// stderr with exit code 1.

#include "tests/effects/fxrender/FxFacts.h"
#include "tests/effects/fxrender/FxRender.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Gives main the exit code to return, so a failing step there ends the program with `return Fail
// (...)`.
int Fail (const juce::String& message)
{
    std::cerr << "fxrender: " << message << std::endl;
    return 1;
}

// Takes the digits before the first colon as the block, then one key=value item per comma.
// "8:bpm=90,playing=1" gives block 8, bpm 90 and playing true; ppq and the meter stay unset, so
// the transport keeps what it had. The first unknown key returns false with the change partly
// filled, and main then gives up without using it.
bool ParseChange (const juce::String& text, FxRender::TransportChange& change)
{
    change.block = text.upToFirstOccurrenceOf (":", false, false).getIntValue();
    for (const auto& item : juce::StringArray::fromTokens (text.fromFirstOccurrenceOf (":", false, false), ",", {}))
    {
        const auto key = item.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = item.fromFirstOccurrenceOf ("=", false, false).trim();
        if (key == "bpm")
            change.bpm = value.getDoubleValue();
        else if (key == "ppq")
            change.ppq = value.getDoubleValue();
        else if (key == "playing")
            change.playing = value.getIntValue() != 0;
        else if (key == "meter")
        {
            // Both halves of the meter are set together, so "3/4" fills the numerator with 3 and
            // the denominator with 4.
            change.numerator = value.upToFirstOccurrenceOf ("/", false, false).getIntValue();
            change.denominator = value.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        }
        else
            return false;
    }
    return true;
}

// "3=0.25@10" gives parameter 3, value 0.25, block 10. The text does not say which scale the value
// is on: main passes true for --param and false for --value.
FxRender::ParameterMove ParseMove (const juce::String& text, bool normalised)
{
    FxRender::ParameterMove move;
    move.parameter = text.upToFirstOccurrenceOf ("=", false, false).getIntValue();
    // The second cut drops the "@block" part; with no "@" in the text it leaves the value whole.
    move.value = text.fromFirstOccurrenceOf ("=", false, false).upToFirstOccurrenceOf ("@", false, false).getDoubleValue();
    move.block = text.contains ("@") ? text.fromFirstOccurrenceOf ("@", false, false).getIntValue() : 0;
    move.normalised = normalised;
    return move;
}

// "2:50:0.5:meas:wave 3" gives parameter 2 at depth 50, speed 0.5 in measures, wave type 3. Depth
// and speed go by position, so a speed can't be given without a depth; left out, they are 100 and
// 1.
FxRender::AutomatorSetup ParseAutomator (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ":", {});
    FxRender::AutomatorSetup setup;
    setup.parameter = parts[0].getIntValue();
    setup.depthPercent = parts.size() > 1 ? parts[1].getDoubleValue() : 100.0;
    setup.speed = parts.size() > 2 ? parts[2].getDoubleValue() : 1.0;
    // From the fourth field on the order is free, and a field that is neither form is passed over.
    // "wave 3" holds a space, so a shell needs quotes round the argument.
    for (int i = 3; i < parts.size(); ++i)
    {
        if (parts[i] == "meas")
            setup.measures = true;
        else if (parts[i].startsWith ("wave "))
            setup.waveType = parts[i].fromFirstOccurrenceOf (" ", false, false).getIntValue();
    }
    return setup;
}

// Adds up the bits of the named fields: "bpm,ppq" gives 1 | 4 = 5. Names must match exactly,
// without spaces after the commas, and an unknown one adds nothing rather than failing as in
// ParseChange. The mask alone doesn't choose the play head; --playhead partial does.
int ParseOmitted (const juce::String& text)
{
    int mask = 0;
    for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
    {
        if (item == "bpm") mask |= FxRender::omitBpm;
        else if (item == "meter") mask |= FxRender::omitMeter;
        else if (item == "ppq") mask |= FxRender::omitPpq;
        else if (item == "barstart") mask |= FxRender::omitBarStart;
        else if (item == "playing") mask |= FxRender::omitPlaying;
        else if (item == "position") mask |= FxRender::omitPosition;
    }
    return mask;
}

// Makes two channels whatever the kind. An impulse without a position sits at sample 0 and noise
// without an amplitude gets 0.5, but a sine needs both its numbers: "sine:1000" matches no branch
// and returns false. The noise shares the seed given to the effect, so one --seed repeats the
// whole run.
bool MakeSignal (const juce::String& text, int length, double rate, juce::int64 seed, juce::AudioBuffer<float>& signal)
{
    const auto parts = juce::StringArray::fromTokens (text, ":", {});
    if (parts[0] == "impulse")
        signal = FxRender::Impulse (2, length, parts.size() > 1 ? parts[1].getIntValue() : 0);
    else if (parts[0] == "sine" && parts.size() >= 3)
        signal = FxRender::Sine (2, length, parts[1].getDoubleValue(), rate, parts[2].getFloatValue());
    else if (parts[0] == "noise")
        signal = FxRender::Noise (2, length, parts.size() > 1 ? parts[1].getFloatValue() : 0.5f, seed);
    else if (parts[0] == "silence")
        signal = FxRender::Silence (2, length);
    else
        return false;
    return true;
}

// Prints the facts in the order they were asked for. The input is the signal as it was before the
// effect, which xcorr and gain compare with the output. An unknown fact gets a line of its own and
// the rest still follow; the exit code does not change.
void PrintFacts (const juce::StringArray& facts, const FxRender::Options& options, const juce::AudioBuffer<float>& input,
                 const FxRender::Result& result)
{
    const auto& out = result.output;
    // This length is also used to read the input, so the output must not be longer than the input.
    const int n = out.getNumSamples();
    const double rate = options.sampleRate;

    for (const auto& fact : facts)
    {
        // "gain:1000" splits into the name "gain" and the argument "1000". Without a colon the
        // name is the whole text and the argument is empty.
        const auto name = fact.upToFirstOccurrenceOf (":", false, false);
        const auto argument = fact.fromFirstOccurrenceOf (":", false, false);

        if (name == "latency")
            std::cout << "latency " << result.latency << "\nlatency.end " << result.latencyAfter << "\n";
        else if (name == "allocations")
            std::cout << "allocations " << result.allocations << "\n";
        else if (name == "nonfinite")
            std::cout << "nonfinite " << FxFacts::NonFinite (out) << "\n";
        else if (name == "state")
            std::cout << "state " << result.stateXml.replace ("\n", " ") << "\n";
        else if (name == "delay")
            for (int c = 0; c < out.getNumChannels(); ++c)
                std::cout << "delay." << c << " " << FxFacts::DelayByPeak (out.getReadPointer (c), n) << "\n";
        else if (name == "xcorr")
            for (int c = 0; c < out.getNumChannels(); ++c)
                std::cout << "xcorr." << c << " "
                          << FxFacts::DelayByCrossCorrelation (input.getReadPointer (juce::jmin (c, input.getNumChannels() - 1)),
                                                              out.getReadPointer (c), n, juce::jmin (n - 1, 4096)) << "\n";
        else if (name == "rms" || name == "peak")
            for (int c = 0; c < out.getNumChannels(); ++c)
                std::cout << name << "." << c << " "
                          << (name == "rms" ? FxFacts::Rms (out.getReadPointer (c), n) : FxFacts::Peak (out.getReadPointer (c), n)) << "\n";
        else if (name == "gain")
        {
            // Over the second half, after any glide or attack.
            const double f = argument.getDoubleValue();
            // The effect gets at least two channels even from a mono file, so the output can have
            // more channels than the input. The jmin then compares the extra ones with the input's
            // last channel. For 44100 samples the window is 22050 to 44100.
            for (int c = 0; c < out.getNumChannels(); ++c)
                std::cout << "gain." << c << "@" << f << " "
                          << FxFacts::GainAt (input.getReadPointer (juce::jmin (c, input.getNumChannels() - 1)), out.getReadPointer (c),
                                              n / 2, n, f, rate) << "\n";
        }
        else if (name == "response")
        {
            // The order sets the frequency scale printed below: bin k stands at k * rate /
            // 2^order, so the default 12 at 44100 Hz puts the bins about 10.77 Hz apart.
            const int order = argument.isNotEmpty() ? argument.getIntValue() : 12;
            const auto bins = FxFacts::Response (out.getReadPointer (0), n, order);
            // Thins the bins to about 32 lines: 2049 bins would give a step of 64 and 33 lines.
            // The jmax keeps the step at 1 for fewer than 32 bins, where a step of 0 would never
            // end. The tiny term added inside the logarithm prints an empty bin as -600 dB instead
            // of minus infinity.
            for (size_t k = 0; k < bins.size(); k += juce::jmax<size_t> (1, bins.size() / 32))
                std::cout << "response " << k * rate / (1 << order) << " " << 20.0 * std::log10 (std::abs (bins[k]) + 1.0e-30) << "\n";
        }
        else if (name == "crossings" || name == "params")
        {
            // parameterValues follows the order of the --track options, so t indexes both lists,
            // while the printed name carries the parameter's own number. Without --track this loop
            // prints nothing.
            for (size_t t = 0; t < options.trackedParameters.size(); ++t)
            {
                const auto& values = result.parameterValues[t];
                if (name == "crossings")
                {
                    // Crossings are counted around the mean, because a parameter that swings
                    // between 0.2 and 0.8 never passes zero but does pass its mean of 0.5.
                    // Dividing inside the loop means that an empty list divides nothing and leaves
                    // the mean at 0.
                    double mean = 0.0;
                    for (double v : values)
                        mean += v / (double) values.size();
                    std::cout << "crossings." << options.trackedParameters[t] << " " << FxFacts::ZeroCrossings (values, mean) << "\n";
                }
                else
                {
                    // One line per parameter, with one value for each block in order.
                    std::cout << "params." << options.trackedParameters[t];
                    for (double v : values)
                        std::cout << " " << v;
                    std::cout << "\n";
                }
            }
            // Printed once, after the parameters, so that their count can be compared with that of
            // the first output channel.
            if (name == "crossings")
                std::cout << "crossings.out " << FxFacts::ZeroCrossings (out.getReadPointer (0), n) << "\n";
        }
        else
            std::cout << "unknown " << name << "\n";
    }
    std::cout.flush();
}
} // namespace

// Reads all options first, then gets the input, renders, writes the file and prints the facts.
// Each step that fails returns at once, so facts on stdout mean that the rendering and any --out
// file succeeded.
int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last: JUCE's message thread has to be there for as
    // long as the effect and its notifications are.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    FxRender::Options options;
    juce::String inFile, outFile, signalText = "impulse", factsText = "rms,peak,nonfinite,latency";
    // A length of 0 or less, as here when none is given, becomes one second of signal, 44100
    // samples at the default rate.
    int length = -1;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        const juce::String value = hasValue ? juce::String (argv[i + 1]) : juce::String();
        // Only take() moves on past the value; the loop's own ++i then passes the option. Each
        // branch must therefore call it exactly once. The value itself stays readable afterwards,
        // as the "bad change" message needs.
        auto take = [&] { ++i; return value; };

        // The one option without a value, handled before the check below so that it may stand last
        // on the line.
        if (arg == "--playing") { options.playing = true; continue; }
        if (! hasValue)
            return Fail ("missing value for " + arg);

        if (arg == "--effect") options.effect = take();
        else if (arg == "--rate") options.sampleRate = take().getDoubleValue();
        else if (arg == "--blocks")
        {
            // Drops the default 512, which would otherwise stay in front of the sizes given.
            options.blockPattern.clear();
            for (const auto& b : juce::StringArray::fromTokens (take(), ",", {}))
                options.blockPattern.push_back (juce::jmax (1, b.getIntValue()));
        }
        else if (arg == "--seed") options.seed = take().getLargeIntValue();
        else if (arg == "--state")
        {
            // Relative names start at the working directory; getChildFile takes an absolute path
            // as it is.
            const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (take()));
            if (! file.existsAsFile())
                return Fail ("no state file " + file.getFullPathName());
            options.stateXml = file.loadFileAsString();
        }
        else if (arg == "--in") inFile = take();
        else if (arg == "--out") outFile = take();
        else if (arg == "--signal") signalText = take();
        else if (arg == "--length") length = take().getIntValue();
        else if (arg == "--playhead")
        {
            // A word other than "none" or "partial" selects the program's play head.
            const auto kind = take();
            options.playHead = kind == "none" ? FxRender::PlayHeadKind::none
                             : kind == "partial" ? FxRender::PlayHeadKind::partial : FxRender::PlayHeadKind::program;
        }
        else if (arg == "--omit") options.omittedFields = ParseOmitted (take());
        else if (arg == "--bpm") options.bpm = take().getDoubleValue();
        else if (arg == "--meter")
        {
            const auto meter = take();
            options.numerator = meter.upToFirstOccurrenceOf ("/", false, false).getIntValue();
            options.denominator = meter.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        }
        else if (arg == "--ppq") options.ppq = take().getDoubleValue();
        else if (arg == "--change")
        {
            // Goes into the list only once it has parsed. The option may be repeated, and the
            // changes keep the order of the command line.
            FxRender::TransportChange change;
            if (! ParseChange (take(), change))
                return Fail ("bad change " + value);
            options.transport.push_back (change);
        }
        else if (arg == "--param") options.moves.push_back (ParseMove (take(), true));
        else if (arg == "--value") options.moves.push_back (ParseMove (take(), false));
        else if (arg == "--automate") options.automators.push_back (ParseAutomator (take()));
        else if (arg == "--track") options.trackedParameters.push_back (take().getIntValue());
        else if (arg == "--facts") factsText = take();
        else
            return Fail ("unknown option " + arg);
    }

    // Checked after the loop, so the options can come in any order.
    if (options.effect.isEmpty())
        return Fail ("no --effect given");
    // Text without a number reads as 0 and ends here. Written as a negated comparison, the test
    // refuses a NaN as well, which `<= 0.0` would let through.
    if (! (options.sampleRate > 0.0))
        return Fail ("the rate must be above 0");

    juce::AudioBuffer<float> input;
    // A file wins over --signal, and --length has no effect on it.
    if (inFile.isNotEmpty())
    {
        double fileRate = 0.0;
        if (! FxRender::ReadWav (juce::File::getCurrentWorkingDirectory().getChildFile (inFile), input, fileRate))
            return Fail ("cannot read " + inFile);
        // The samples belong to the file's own rate, so it replaces --rate for the rendering, the
        // facts and the written file alike.
        options.sampleRate = fileRate;
    }
    else if (! MakeSignal (signalText, length > 0 ? length : (int) options.sampleRate, options.sampleRate, options.seed, input))
        return Fail ("bad signal " + signalText);

    // An effect that could not be made shows up in `created`, with the reason in `error`; the
    // other fields mean nothing then.
    const auto result = FxRender::Render (options, input);
    if (! result.created)
        return Fail (result.error);

    if (outFile.isNotEmpty() && ! FxRender::WriteWav (juce::File::getCurrentWorkingDirectory().getChildFile (outFile), result.output, options.sampleRate))
        return Fail ("cannot write " + outFile);

    PrintFacts (juce::StringArray::fromTokens (factsText, ",", {}), options, input, result);
    return 0;
}
