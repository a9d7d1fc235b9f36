// The default backend: PortAudio's ALSA and OSS devices, then, when a JACK server runs, our own
// client's JACK devices, which are then the default ones. PortAudio's own ways to JACK are left
// out (its JACK host API renames its ports with every stream); ALSA's jack plugin stays, as an
// ALSA device. The JACK devices come last so that the numbers of the others, which the
// settings store keeps, do not depend on whether a server runs. PortAudio is started only when
// one of its devices, or their number, is asked for: the default devices, their rate (what
// `create` asks for) and opening them need none of it while a server runs.

#include "audio/ZvWaveBackend.h"

namespace zvaudio::detail {

namespace {

class DefaultBackend final : public ZvWaveBackend {
public:
    DefaultBackend() : jack_(MakeJackBackend()) {}

    const char* Name() const override { return "default"; }

    int DeviceCount(Direction d) override {
        return PortAudio().DeviceCount(d) + (jack_ ? jack_->DeviceCount(d) : 0);
    }

    int DefaultDevice(Direction d) override {
        if (jack_) {
            const int j = jack_->DefaultDevice(d);
            if (j >= 0) return PortAudio().DeviceCount(d) + j;
        }
        return PortAudio().DefaultDevice(d);
    }

    Part DefaultPart(Direction d) override {
        if (jack_) {
            if (const int j = jack_->DefaultDevice(d); j >= 0) return {jack_.get(), j};
        }
        return PortAudio().DefaultPart(d);
    }

    // Without a server the default is one of PortAudio's ALSA or OSS devices, which take any
    // rate.
    int DefaultFixedRate(Direction d) override { return jack_ ? jack_->DefaultFixedRate(d) : 0; }

    int Caps(Direction d, int id, DeviceCaps& caps) override {
        ZvWaveBackend& b = Part(d, id);
        return b.Caps(d, id, caps);
    }

    int Open(Direction d, int id, const ZvWaveFormat& format,
             std::unique_ptr<ZvWaveDevice>& device) override {
        ZvWaveBackend& b = Part(d, id);
        return b.Open(d, id, format, device);
    }

    std::optional<int> RoundTripFrames(int inId, int outId) override {
        ZvWaveBackend& in = Part(Direction::In, inId);
        ZvWaveBackend& out = Part(Direction::Out, outId);
        if (&in != &out) return {};
        return in.RoundTripFrames(inId, outId);
    }

private:
    ZvWaveBackend& PortAudio() {
        if (!portaudio_) portaudio_ = MakePortAudioBackend(false);
        return *portaudio_;
    }

    // The backend a listed id belongs to; the id becomes that backend's own.
    ZvWaveBackend& Part(Direction d, int& id) {
        const int first = PortAudio().DeviceCount(d);
        if (id < first || !jack_) return PortAudio();
        id -= first;
        return *jack_;
    }

    std::unique_ptr<ZvWaveBackend> jack_;
    std::unique_ptr<ZvWaveBackend> portaudio_; // when first needed
};

} // namespace

std::unique_ptr<ZvWaveBackend> MakeDefaultBackend() {
    return std::make_unique<DefaultBackend>();
}

} // namespace zvaudio::detail
