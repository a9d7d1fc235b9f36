#pragma once

// Read-only resources of the program (pictures, the rights document, the help page) are kept
// in resources/ beside the executable in a build, and in the share folder of an install.

#include <string>

// The full path of the resource with the given relative name ("pictures/tile.svg"), looked
// for beside the executable first, then in the installed share folder; empty when it is in
// neither.
std::string FindProgramResource(const std::string& name);

// The folders searched, in order (for messages and tests).
std::string ResourceFolderBesideProgram();
std::string ResourceFolderInstalled();
