// The program itself, with a line on standard error as each stretch of the post-processing
// begins: "@phase NAME SECONDS POSITIONS" (seconds since start, positions as the status line
// counts them). The first line marks the end of the main proof. bench/solve_corpus.sh reads
// them; a run broken off by its time limit leaves the lines of the stretches it reached.
//   tovu_phases PROBLEM-FILE [options]
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "moves/legality.h"
#include "run/tovu.h"
#include "search/post.h"
#include "search/services.h"

namespace {

using namespace tovu;

double start_seconds = 0;

double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void note_phase(post_phase p) {
  static const char* const names[] = {"other", "early", "variations", "cooks", "done"};
  const std::uint64_t positions = static_cast<std::uint64_t>(nodes_hi) * 1000000u + nodes_lo;
  std::fprintf(stderr, "@phase %s %.3f %llu\n", names[static_cast<int>(p)], now_seconds() - start_seconds,
               static_cast<unsigned long long>(positions));
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  start_seconds = now_seconds();
  post_phase_hook = note_phase;
  tovu_main(argc, argv);
}
