#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The program-wide audio format manager: the framework's, with the basic formats registered on
    first use, MPEG audio through MpegAudioFormat (decoded out of process). Players, loaders and peak renders open their readers through it, from any thread.
    Further formats are registered before the first reader is opened. */
juce::AudioFormatManager& GetAudioFormatManager();

/** Why a file named from outside must not be handed to the framework's readers; empty when it
    may. Only regular files are read (a FIFO would block for good); a WAV or AIFF file's chunks
    and a FLAC file's metadata blocks must lie inside the file and their format be sane, and a
    FLAC file may declare no more samples than it can hold; an ID3 tag must lie inside the file;
    an Ogg file's Vorbis identification header must hold
    what the format allows, and its stream must decode once in a child process without a fault
    (a damaged setup header can divide by zero inside the decoder); an ".mp3" file must decode
    whole in the child program (MpegAudioFormat::Decode). Any thread but the audio thread. */
juce::String CheckAudioFile (const juce::File& file);

/** A reader for the file through the program-wide manager, after CheckAudioFile; null when the
    check refuses it or no reader opens it. */
std::unique_ptr<juce::AudioFormatReader> CreateAudioFileReader (const juce::File& file);
