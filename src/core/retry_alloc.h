// Allocation that never fails: a failed request waits a second and is tried again.
#pragma once

/// Installs the new-handler that sleeps one second and lets operator new retry.
/// Every container of the program allocates through operator new, so none of
/// them ever sees std::bad_alloc.
void installRetryingAllocation();
