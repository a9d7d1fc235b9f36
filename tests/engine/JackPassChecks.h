#pragma once

// What a pass through a realtime JACK server must show, on any machine.
//
// A server with realtime priority keeps its cycles under any load of ordinary processes, as
// long as the machine itself runs it on time. A virtual machine whose host is busy (or other
// realtime programs on the same cores) hold up even it now and then: its dummy driver wakes
// late, or a client is not yet running when the cycle ends, and the server drops that cycle.
// The pass must tell of it, as of any dropped cycle. What a take must show, whatever the
// machine: nothing lost by the recorder's own doing, and what the server dropped told; and
// every sample exact, which sound that crossed another client (a player, a capture) can only
// be when the server dropped nothing.

#include "PassTestSupport.h"

#include <iostream>

namespace passtest {

// Answers whether the server dropped nothing.
inline bool ExpectNothingLostButWhatTheServerDropped(const ZvWaveMultitrack& engine,
                                                     const TestHost& host,
                                                     const testsupport::JackServer& server,
                                                     std::size_t logFrom) {
    const ZvPassDevices& d = engine.LastPassDevices();
    EXPECT_EQ(d.Input.count + d.Output.count + d.Unplaced.count, 0u) << "the recorder lost sound";
    const std::uint64_t dropped = std::max(d.Input.serverCycles, d.Output.serverCycles);
    if (dropped == 0) {
        EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0];
        return true;
    }
    const std::string told = host.Messages().empty() ? "" : host.Messages()[0];
    EXPECT_EQ(host.Messages().size(), 1u);
    EXPECT_NE(told.find("the sound server dropped " + std::to_string(dropped)), std::string::npos)
        << told;
    std::cout << "[ info ] the realtime server dropped " << dropped
              << " cycles, told; its log: " << server.LateClientCycles(logFrom)
              << " for a client not yet finished\n";
    return false;
}

} // namespace passtest
