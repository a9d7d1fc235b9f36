#pragma once

// The small displays a pass updates. The window adapts them to its progress bar, time label
// and level meters; the command-line mode to text. Every one is optional.

#include <string>
#include <vector>

class ZvProgressDisplay {
public:
    virtual ~ZvProgressDisplay() = default;
    virtual int Value() const = 0;
    virtual void setValue(int value) = 0;
    virtual int Max() const = 0;
    virtual void setMax(int max) = 0;
};

class ZvCaptionDisplay {
public:
    virtual ~ZvCaptionDisplay() = default;
    virtual void setCaption(const std::string& caption) = 0;
};

class ZvMeterDisplay {
public:
    virtual ~ZvMeterDisplay() = default;
    virtual void setValue(int value) = 0;
};

// The per-track meters: Item(t) is the meter of track t (1-based), or none.
class ZvMeterCollection {
public:
    std::vector<ZvMeterDisplay*> meters;
    ZvMeterDisplay* Item(int track) const {
        return track >= 1 && track <= static_cast<int>(meters.size()) ? meters[track - 1] : nullptr;
    }
};
