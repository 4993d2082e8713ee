// The program itself, with a line on standard error as each stretch of the post-processing
// begins: "@phase NAME SECONDS POSITIONS" (seconds since start, positions as the status line
// counts them). The first line marks the end of the main proof. bench/solve_corpus.sh reads
// them; a run broken off by its time limit leaves the lines of the stretches it reached.
// With COOK_TRACE set in the environment, also one line per re-search of the cook check:
// "@cook PLY MOVE RESULT POSITIONS SECONDS" (PLY of the move searched, RESULT mate, refuted
// or open).
//   tovu_phases PROBLEM-FILE [options]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "moves/legality.h"
#include "run/tovu.h"
#include "search/extract.h"
#include "search/node_hash.h"
#include "search/post.h"
#include "search/services.h"

#include "bench_support.h"

namespace {

using namespace tovu;

double start_seconds = 0;

std::uint64_t positions_now() { return static_cast<std::uint64_t>(nodes_hi) * 1000000u + nodes_lo; }

void note_phase(post_phase p) {
  static const char* const names[] = {"other", "early", "variations", "cooks", "done"};
  std::fprintf(stderr, "@phase %s %.3f %llu\n", names[static_cast<int>(p)], now_seconds() - start_seconds,
               static_cast<unsigned long long>(positions_now()));
  std::fflush(stderr);
}

void note_cook_search(const node* n, bool done) {
  static std::uint64_t positions_before = 0;
  static double seconds_before = 0;
  if (!done) {
    positions_before = positions_now();
    seconds_before = now_seconds();
    return;
  }
  char move_text[NOTE_MOVE_TEXT_SIZE];
  format_note_move(&n->mv, move_text, nullptr, 0);
  const char* result = node_proven(n) ? "mate" : node_disproven(n) ? "refuted" : "open";
  std::fprintf(stderr, "@cook %d %s %s %llu %.3f\n", static_cast<int>(n->depth), move_text, result,
               static_cast<unsigned long long>(positions_now() - positions_before), now_seconds() - seconds_before);
}

}  // namespace

int main(int argc, char** argv) {
  start_seconds = now_seconds();
  post_phase_hook = note_phase;
  if (std::getenv("COOK_TRACE")) cook_search_hook = note_cook_search;
  tovu_main(argc, argv);
}
