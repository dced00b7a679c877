#include "platform/batch_thread.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

void MarkThreadAsBatchWork()
{
    thread_local bool marked = false;
    if (marked)
        return;
    // Only a hint: where the system refuses it, the thread runs as before.
    const sched_param parameters{};
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &parameters);
    marked = true;
}

} // namespace platform
