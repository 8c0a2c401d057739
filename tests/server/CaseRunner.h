#pragma once

#include <juce_core/juce_core.h>

/** Runs a case file against a fresh harness and returns what it printed: each call with its
    result and the notifications the views then received, and at the end the set as XML. Calls
    whose result or notification count differs from what their line expects are added to
    failedExpectations.

    One command a line ('#' starts a comment):
      fixture objects              the objects fixture (ObjectsFixture.h): its kits, swing
                                   preset and two-song set, loaded, Song A current; only as the
                                   file's first command, since it is made before the server starts
      song NAME                    a song appended to the set (and selected)
      track NAME                   a track (with a rack) appended to the selected song
      pattern START END            a timeline pattern on the selected track
      note PITCH START END         a note in the last pattern; its notes are then all selected
      notes                        prints the pitches of the last pattern's notes
      chain                        a chain in the selected track's rack, which becomes the
                                   selected rack
      sendtrack NAME               a send track (kind 130, with a send rack) appended likewise
      select-track I               selects track I of the selected song
      select-pattern I             selects the selected song's track and its timeline pattern I
      selected-note PITCH START END  a note on the selected pattern
      pattern-grid BEATS           the selected pattern snaps to a grid of BEATS
      snap on|off                  the set manager's snap to grid
      device                       the server opens the stepped offline device
      blocks N                     runs N blocks of it, printing the notifications they made
      midi B0 B1 [B2]              a MIDI message (bytes in decimal or 0x hex) on the set's first
                                   MIDI input jack, where a device's input reaches the set, for
                                   the next block
      clock MS                     the undo clock, the set's song-switch guard and the tap-tempo
                                   clock read MS from now on
      CallServer DT DF A1 A2 A3    a call (CallServerDirect likewise); DT and DF by name or
                                   number, values as "-", "int:5", "real:2.5", "bool:true", "str:x";
                                   a call may end in "=> RESULT" or "=> RESULT notifies N" ("*":
                                   any result), what the behaviour must give, checked apart
                                   from the output
      set                          prints the set as XML
      undo / redo                  CallServer (DT_GLOBAL, DF_UNDO or DF_REDO, -, bool:true, -)
      mark N                       keeps the set as its file holds it (the set's own writer)
                                   under the name N
      expect-xml N                 compares that with mark N, apart from the few view-state
                                   attributes an undo sets afresh (CaseRunner.cpp); the first
                                   difference, with its element's path, fails the file
      choose KIND N                selects child N in the model (KIND track, pattern, rack, chain
                                   or slot, of the selected parent), apart from the selection
                                   handlers
      jobs                         waits until the worker pool is idle and the notifications
                                   delivered, and prints those the jobs queued
      invariants on|off            after every call, undo, redo and jobs: the model's standing
                                   rules on the selected song (ModelInvariants.h), each broken
                                   one printed and failed
      settle on|off                each call waits for the jobs it queued, so that their
                                   notifications are printed under it
      timeline                     prints each track's timeline patterns (start-end, "*" selected)
      roundtrip                    saves the set through the set manager, loads the file back and
                                   saves it again: the set as loaded must equal the set in
                                   memory, and the second file the first (as XML)
      load PATH                    loads a set file (relative to the case file) through the
                                   set manager and waits for it
      save PATH                    saves the set through the set manager as a folder PATH
                                   (relative to the case file) holding its ".set" file
      mix-song [NAME]              the mix fixture's song NAME (Mix unless named), as the
                                   fixture script wrote it, becomes the set's only song: copied
                                   with its audio files into the library, loaded by the set,
                                   its players ready; from then on each block waits until the
                                   streams have their next half
      transport                    prints the selected song's transport as the last block left
                                   it: the state, the play position in beats and samples, the
                                   play start marker and the loop
      slot KIND NAME               a processor slot of that kind (2, 3 or 4) on the selected chain
      play-into I                  the last track plays into track I's rack as well
      aim curve|link R             a curve in the selected track's rack, or a live control,
                                   aimed at rack R of the bank
      racks                        prints the bank: who plays into each rack, what aims at it,
                                   and the selected chain's slots */
juce::String RunCaseFile (const juce::File& caseFile, juce::StringArray* failedExpectations = nullptr);

/** The undo clock the case files and tests drive. */
void SetTestClockMs (juce::uint32 ms) noexcept;
void UseTestClock (bool use) noexcept;
