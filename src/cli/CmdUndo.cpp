// undo and redo: the last take of a recording taken back, or given back.

#include "cli/ZvCli.h"
#include "cli/ZvCliPass.h"

#include "engine/ZvWaveMultitrack.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace zvcli {

namespace {

// The engine gets only the file name; no header is loaded here first. A refusal leaves as a
// Failure with the engine's own message, while a success prints its message on standard output.
int RunUndo(const std::string& path, Context& ctx, bool redo) {
    ZvWaveMultitrack engine(&ctx.host);
    engine.setRecordingFileName(path);
    const ZvUndoResult r = redo ? engine.RedoLastTake() : engine.UndoLastTake();
    if (!r.Done) throw Failure(r.Message);
    std::cout << r.Message << "\n";
    return kDone;
}

// undo and redo differ only in the flag, which is copied into the returned function beside the
// shared file name.
CommandRun DeclareUndoOrRedo(CLI::App& cmd, bool redo) {
    auto file = std::make_shared<std::string>();
    AddFileArgument(cmd, *file);
    return [file, redo](Context& ctx) { return RunUndo(*file, ctx, redo); };
}

} // namespace

CommandRun DeclareUndo(CLI::App& cmd) {
    return DeclareUndoOrRedo(cmd, false);
}

CommandRun DeclareRedo(CLI::App& cmd) {
    return DeclareUndoOrRedo(cmd, true);
}

} // namespace zvcli
