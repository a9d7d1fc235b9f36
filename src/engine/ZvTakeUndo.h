#pragma once

// What the engine tells of undoing the last take of its recording (the journal itself is
// storage/ZvUndoJournal.h): what a window needs to enable its Undo Last Take and Redo
// commands, to ask its question and to show how it went.

#include <string>

struct ZvLastTake {
    bool CanUndo = false;
    bool CanRedo = false;
    // An undo or a redo was interrupted (a kill, a crash, a full disk): either command finishes
    // it first, and no pass may write the recording until then.
    bool Interrupted = false;
    // "the take of 12.40 s into tracks 3,4 made 2026-12-15 18:02"; empty when there is none.
    std::string Take;
    // A journal is there but cannot be used: why, as a sentence.
    std::string Problem;
};

struct ZvUndoResult {
    bool Done = false;
    // The sentence to show, whether it worked or not ("Undid the take of 12.40 s into tracks
    // 3,4 made 2026-12-15 18:02; the recording is as it was before it.").
    std::string Message;
};
