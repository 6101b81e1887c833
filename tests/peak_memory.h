#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

// What a function did in a child process of its own: the code it returned (-1 when the child did
// not end normally, e.g. on a failed allocation) and how far its resident memory grew beyond the
// test program's at the start, MB.
struct ChildMemory {
  int code = -1;
  double growth_mb = 0;
};

#if defined(__SANITIZE_ADDRESS__)
#define FLUMO_PEAK_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLUMO_PEAK_MEMORY_ASAN 1
#endif
#endif

namespace peak_memory_detail {
// Resident memory of this process, MB.
inline double ResidentMb() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
}  // namespace peak_memory_detail

// Runs f (returning a code of 0..255) in a forked child. Without the address sanitizer (which
// reserves terabytes of address space) the child's address space is also limited to 2 GB beyond
// the program's, so that a reader that allocates gigabytes fails there instead of filling the
// machine.
template <typename F>
ChildMemory RunInChild(F&& f) {
  ChildMemory result;
  const double start_mb = peak_memory_detail::ResidentMb();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
#ifndef FLUMO_PEAK_MEMORY_ASAN
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2ull << 30);
    const rlimit address_space{limit, limit};
    setrlimit(RLIMIT_AS, &address_space);
#endif
    int code = 255;
    try {
      code = f();
    } catch (...) {
      _exit(254);
    }
    _exit(code & 0xff);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return result;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.growth_mb = static_cast<double>(usage.ru_maxrss) / 1024.0 - start_mb;  // ru_maxrss: kB
  return result;
}
