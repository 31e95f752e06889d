#include "core/retry_alloc.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

TEST(RetryingAllocation, AFailedRequestWaitsAndIsTriedAgain) {
  if (underSanitizer()) GTEST_SKIP() << "address limits do not mix with the sanitizer's shadow memory";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // In the child: a reserve that the second handler call frees, under an
    // address-space limit that the first request cannot fit in.
    installRetryingAllocation();
    std::new_handler retry = std::get_new_handler();
    static char* reserve = static_cast<char*>(std::malloc(200u << 20));
    static std::new_handler inner = retry;
    static int calls = 0;
    std::set_new_handler([] {
      ++calls;
      std::free(reserve);
      reserve = nullptr;
      inner();  // sleeps one second
    });
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    rlim_t used = 0;
    {
      // The limit: what the process maps now plus a little.
      FILE* f = std::fopen("/proc/self/statm", "r");
      unsigned long pages = 0;
      if (f && std::fscanf(f, "%lu", &pages) == 1) used = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
      if (f) std::fclose(f);
    }
    limit.rlim_cur = used + (100u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    try {
      std::vector<char> big(150u << 20, 'x');
      _exit(calls >= 1 && big[12345] == 'x' ? 0 : 4);
    } catch (const std::bad_alloc&) {
      _exit(5);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
