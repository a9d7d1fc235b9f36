/*
 * Turns a relative resource name into a full path by trying the folder beside the executable, then
 * the installed one, and taking the first that holds a regular file of that name. Nothing is
 * cached: each lookup works out both folders before trying either, and asks the file system again.
 */
#include "util/ZvResources.h"

#include <QCoreApplication>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path ExecutableFolder() {
    // applicationDirPath needs the application object, so without one the process link is read
    // instead; a failed read gives an empty path.
    if (QCoreApplication::instance())
        return fs::path(QCoreApplication::applicationDirPath().toStdString());
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

} // namespace

std::string ResourceFolderBesideProgram() {
    const fs::path dir = ExecutableFolder();
    return dir.empty() ? std::string() : (dir / "resources").string();
}

std::string ResourceFolderInstalled() {
    // An install that was moved elsewhere keeps share/ next to bin/.
    const fs::path dir = ExecutableFolder();
    const fs::path relocated =
        dir.empty() ? fs::path() : dir.parent_path() / "share" / "tavelolite";
    std::error_code ec;
    if (!relocated.empty() && fs::is_directory(relocated, ec)) return relocated.string();
    return TAVELO_RESOURCE_INSTALL_DIR;
}

std::string FindProgramResource(const std::string& name) {
    if (name.empty()) return {};
    for (const std::string& folder : {ResourceFolderBesideProgram(), ResourceFolderInstalled()}) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (IsFile(candidate)) return candidate.string();
    }
    return {};
}
