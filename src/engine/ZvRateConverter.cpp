/*
 * Binds the resampler's functions at first use and runs one conversion stream through them. Open
 * must succeed before Process, which feeds the stream piece by piece and appends to the caller's
 * vector. A last call with null input drains what is left.
 */
#include "engine/ZvRateConverter.h"

#include "util/ZvLateLibrary.h"

#include <soxr.h>

#include <cmath>

namespace {

struct SoxrApi {
    decltype(&soxr_create) create = nullptr;
    decltype(&soxr_process) process = nullptr;
    decltype(&soxr_delete) destroy = nullptr;
    decltype(&soxr_io_spec) io_spec = nullptr;
    decltype(&soxr_quality_spec) quality_spec = nullptr;
};

// Only an import that converts a rate needs it; every other command does without.
const SoxrApi* Soxr(std::string* why = nullptr) {
    static ZvLateLibrary library("libsoxr.so.0");
    static SoxrApi api;
    // Runs once for the whole process: a failed load is remembered, and later calls get the same
    // refusal without another try.
    static const bool ok = library.Open() && library.Bind(api.create, "soxr_create") &&
                           library.Bind(api.process, "soxr_process") &&
                           library.Bind(api.destroy, "soxr_delete") &&
                           library.Bind(api.io_spec, "soxr_io_spec") &&
                           library.Bind(api.quality_spec, "soxr_quality_spec");
    if (!ok && why)
        *why = "the sample-rate conversion library could not be loaded (" + library.Error() + ")";
    return ok ? &api : nullptr;
}

} // namespace

ZvRateConverter::~ZvRateConverter() {
    // A handle exists only if the library was bound, so Soxr() cannot answer null here.
    if (handle_) Soxr()->destroy(handle_);
}

bool ZvRateConverter::Open(double inRate, double outRate, int channels) {
    const SoxrApi* api = Soxr(&error_);
    if (!api) return false;
    // Opening again drops the earlier stream along with any output it still held.
    if (handle_) api->destroy(handle_);
    handle_ = nullptr;
    const soxr_io_spec_t io = api->io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = api->quality_spec(SOXR_HQ, 0);
    soxr_error_t e = nullptr;
    handle_ = api->create(inRate, outRate, static_cast<unsigned>(channels), &e, &io, &quality,
                          nullptr);
    if (!handle_ || e) {
        error_ = std::string("the sample rate cannot be converted (") + (e ? e : "unknown") + ")";
        if (handle_) api->destroy(handle_);
        handle_ = nullptr;
        return false;
    }
    channels_ = channels;
    ratio_ = outRate / inRate;
    return true;
}

bool ZvRateConverter::Process(const double* in, std::size_t frames, std::vector<double>& out) {
    if (!handle_) return false;
    const auto ch = static_cast<std::size_t>(channels_);
    std::size_t used = 0;
    for (;;) {
        // Expected output plus 256 spare frames: 1000 frames left at ratio 0.5 make room for 756.
        // An estimate too small only costs another turn of the loop.
        const std::size_t room =
            static_cast<std::size_t>(std::ceil(static_cast<double>(frames - used) * ratio_)) + 256;
        const std::size_t at = out.size();
        out.resize(at + room * ch);
        std::size_t idone = 0, odone = 0;
        const soxr_error_t e =
            Soxr()->process(handle_, in ? in + used * ch : nullptr, in ? frames - used : 0, &idone,
                            out.data() + at, room, &odone);
        // Cuts the unused room off before the error is looked at, so the vector never keeps
        // padding, even on failure.
        out.resize(at + odone * ch);
        if (e) {
            error_ = std::string("the sample rate could not be converted (") + e + ")";
            return false;
        }
        used += idone;
        // Input: until it is all taken. The end: until nothing more comes out.
        if (in ? used >= frames || (idone == 0 && odone == 0) : odone == 0) return true;
    }
}
