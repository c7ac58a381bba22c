#include "worker_threads.h"

#include <pthread.h>

#include <stdexcept>
#include <vector>

namespace {

void* runWork(void* work)
{
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

} // namespace

void runOnThreads(std::size_t count, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, WorkerStackBytes);
    std::vector<pthread_t> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, runWork, const_cast<std::function<void()>*>(&work)) != 0)
            break;
        threads.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    // Fewer threads than asked for only narrow the bound; none at all would leave the work undone.
    if (threads.empty())
        work();
    for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
}
