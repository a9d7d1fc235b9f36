#pragma once

// A mutex with priority inheritance: a thread that holds it runs, while a thread of higher
// priority waits for it, at that thread's priority. Audio threads run with realtime priority
// (a sound server's) and take a device's lock for a copy; the caller's thread takes it to link
// a buffer, and without inheritance a busy machine may preempt it right there and keep the
// audio thread waiting for as long as it likes.

#include <pthread.h>

namespace zvaudio::detail {

class ZvPiMutex {
public:
    ZvPiMutex() {
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_setprotocol(&a, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init(&m_, &a);
        pthread_mutexattr_destroy(&a);
    }
    ~ZvPiMutex() { pthread_mutex_destroy(&m_); }
    ZvPiMutex(const ZvPiMutex&) = delete;
    ZvPiMutex& operator=(const ZvPiMutex&) = delete;

    void lock() { pthread_mutex_lock(&m_); }
    bool try_lock() { return pthread_mutex_trylock(&m_) == 0; }
    void unlock() { pthread_mutex_unlock(&m_); }

private:
    pthread_mutex_t m_;
};

} // namespace zvaudio::detail
