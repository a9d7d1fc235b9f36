/*
 * Routes a host's default wait to the audio layer and keeps messages in order, echoing them when
 * asked.
 */
#include "engine/ZvHost.h"

#include "audio/ZvWaveAudio.h"

#include <iostream>

void ZvHost::WaitForActivity(int timeoutMs) { zvaudio::WaitForDeviceActivity(timeoutMs); }

void ZvNullHost::ShowMessage(const std::string& text) {
    messages_.push_back(text);
    if (echo_) std::cerr << text << std::endl;
}

ZvHost& DefaultHost() {
    static ZvNullHost host(true);
    return host;
}
