#pragma once

// Everything one pass holds: its raw file, queues, buffer records and (added by the passes)
// its device handles and device buffers. Made at the start of a pass and released, whatever
// way the pass ends, when the object goes.

#include "engine/ZvBufferModel.h"
#include "engine/ZvQueue.h"
#include "storage/ZvRawFile.h"

#include <vector>

struct ZvPass {
    explicit ZvPass(ZvRawFile::MessageSink sink) : RawFile(std::move(sink)) {}

    ZvRawFile RawFile;
    ZvQueue LogicalQueue;
    ZvQueue DeviceQueue;
    ZvBufferQuantities Q;
    std::vector<LogicalBuffer> Logical;   // logical buffer n at index n-1
    std::vector<PhysicalBuffer> Physical; // physical buffer b at index b-1
    // The system's reason of the first file transfer that failed (0 while none has).
    int FileError = 0;
    // A block would have passed the recording format's size limit.
    bool SizeLimitReached = false;
};
