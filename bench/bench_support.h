// Benchmarks: a problem read and set up as the program does, its printed header sent to
// /dev/null so that only the benchmark's own lines reach standard output; the clock the
// benchmarks time with.
#pragma once

#include <cstdio>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "run/arrange.h"

namespace tovu {

// Runs f() with standard output sent to /dev/null and returns what it returns.
template <typename F>
auto with_stdout_silenced(F f) {
  std::fflush(stdout);
  const int saved_stdout = dup(1);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, 1);
  struct restore {
    int saved, null_fd;
    ~restore() {
      std::fflush(stdout);
      if (saved >= 0) dup2(saved, 1);
      if (null_fd >= 0) close(null_fd);
      if (saved >= 0) close(saved);
    }
  } r{saved_stdout, null_fd};
  return f();
}

inline int arrange_quietly(FILE* f) {
  return with_stdout_silenced([f] { return arrange_problem(f); });
}

inline double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace tovu
