#pragma once

// Sample-rate conversion of interleaved real-valued frames, in high quality (libsoxr's HQ
// recipe: 20-bit accuracy, a linear-phase band limit), a piece at a time. libsoxr is loaded
// at the first conversion.

#include <cstddef>
#include <string>
#include <vector>

struct soxr;

class ZvRateConverter {
public:
    ZvRateConverter() = default;
    ~ZvRateConverter();
    ZvRateConverter(const ZvRateConverter&) = delete;
    ZvRateConverter& operator=(const ZvRateConverter&) = delete;

    // False with Error() when the library cannot be loaded or refuses the rates.
    bool Open(double inRate, double outRate, int channels);
    // Converts `frames` frames of `in` and appends what comes out to `out`; with in null, lets
    // out what the filter still holds (the end of the input). False with Error() on failure.
    bool Process(const double* in, std::size_t frames, std::vector<double>& out);
    const std::string& Error() const { return error_; }

private:
    soxr* handle_ = nullptr;
    int channels_ = 1;
    double ratio_ = 1.0;
    std::string error_;
};
