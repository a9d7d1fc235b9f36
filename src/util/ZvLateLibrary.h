#pragma once

// A system library loaded at its first use instead of at start-up. Loading a library and all it
// depends on costs milliseconds the commands that never use it would pay on every run (PortAudio
// brings JACK, Berkeley DB and ALSA; libsndfile brings six codecs). Header only, so that the
// layers that depend on nothing of ours can use it without a library between them.

#include <dlfcn.h>

#include <string>

class ZvLateLibrary {
public:
    explicit ZvLateLibrary(const char* soname) : soname_(soname) {}
    ZvLateLibrary(const ZvLateLibrary&) = delete;
    ZvLateLibrary& operator=(const ZvLateLibrary&) = delete;
    // Never unloaded: what it handed out may still be in use while the program ends.

    // Loads the library; false, with Error() saying why, when it cannot be loaded.
    bool Open() {
        if (handle_) return true;
        // RTLD_LOCAL: its functions are reached through Bind only.
        handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = dlerror();
            error_ = why ? why : std::string(soname_) + " could not be loaded";
        }
        return handle_ != nullptr;
    }

    // Points `fn` at the library's function `name`; false, with Error(), when it has none.
    template <class Fn> bool Bind(Fn& fn, const char* name) {
        void* address = handle_ ? dlsym(handle_, name) : nullptr;
        if (!address) {
            error_ = std::string(soname_) + " has no function " + name;
            return false;
        }
        fn = reinterpret_cast<Fn>(address);
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    const char* soname_;
    void* handle_ = nullptr;
    std::string error_;
};
