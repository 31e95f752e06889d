#include "core/retry_alloc.h"

#include <unistd.h>

#include <new>

namespace {
void sleepThenRetry() { ::sleep(1); }
}  // namespace

void installRetryingAllocation() { std::set_new_handler(sleepThenRetry); }
