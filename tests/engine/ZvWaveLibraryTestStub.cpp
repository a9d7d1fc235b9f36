// A stand-in mixing library for the binder's test: it has CopyLongs and none of the other exports.

#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) std::int32_t
CopyLongs(const void* source, void* destination, std::int32_t count) {
    std::memmove(destination, source, static_cast<std::size_t>(count) * 4);
    return count;
}
