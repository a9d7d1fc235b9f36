/*
 * Loads libsndfile on first use and hands out its functions as one shared table, along with its
 * error texts in a shorter form.
 */
#include "storage/ZvSoundFileApi.h"

#include "util/ZvLateLibrary.h"

const SoundFileApi* SoundFile(std::string* why) {
    static ZvLateLibrary library("libsndfile.so.1");
    static SoundFileApi api;
    // Runs once, so a failed load is remembered and not tried again. The first function that
    // cannot be bound ends the chain, and a partly filled table is never handed out.
    static const bool ok = library.Open() && library.Bind(api.format_check, "sf_format_check") &&
                           library.Bind(api.open_fd, "sf_open_fd") &&
                           library.Bind(api.writef_short, "sf_writef_short") &&
                           library.Bind(api.readf_double, "sf_readf_double") &&
                           library.Bind(api.command, "sf_command") &&
                           library.Bind(api.close, "sf_close") &&
                           library.Bind(api.strerror, "sf_strerror") &&
                           library.Bind(api.error_number, "sf_error_number") &&
                           library.Bind(api.error, "sf_error");
    if (!ok && why) *why = "the sound file library could not be loaded (" + library.Error() + ")";
    return ok ? &api : nullptr;
}

// Needs a library that has loaded, as the table is used unchecked. A null file asks for the
// library's general error, as after a failed open.
std::string SoundFileReason(SNDFILE* file) {
    std::string why = SoundFile()->strerror(file);
    const std::string prefix = "System error : ";
    if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
    return why;
}
