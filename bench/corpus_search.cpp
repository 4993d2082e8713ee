// Directmate search benchmark over a corpus of problem files: each problem is read and
// searched in-process (no post-processing), one line per problem.
//   tovu_corpus_search [DIR [NODE_CAP]]
// DIR holds index.tsv (the file name in its second column) and the problem files
// (default: the corpus beside the project). NODE_CAP bounds the node visits per problem
// (dfpn_count; default 1,000,000, 0 = none); a problem stopped there is "unfinished". The
// total of the visits is the search signature: it changes only when the search does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/line.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "moves/legality.h"
#include "bench_support.h"
#include "run/arrange.h"
#include "search/dfpn_numbers.h"
#include "search/dfpns_sub.h"
#include "search/node_hash.h"
#include "search/pool.h"
#include "search/services.h"

namespace {

using namespace tovu;

std::vector<std::string> problem_files(const std::string& dir) {
  std::vector<std::string> files;
  FILE* index = std::fopen((dir + "/index.tsv").c_str(), "r");
  if (!index) return files;
  char line[4096];
  bool header = true;
  while (std::fgets(line, sizeof line, index)) {
    if (header) {
      header = false;
      continue;
    }
    const char* tab = std::strchr(line, '\t');
    if (!tab) continue;
    const char* end = std::strchr(tab + 1, '\t');
    if (!end) continue;
    files.emplace_back(tab + 1, static_cast<std::size_t>(end - tab - 1));
  }
  std::fclose(index);
  return files;
}

// Thrown by the exit hook when the node cap breaks the search off.
struct search_stopped {};

void stop_search(int) { throw search_stopped{}; }

// The root search as the program runs it (unlimited thresholds), broken off by the first
// progress tick at `cap` node visits: the interrupt flag is raised beforehand, so that tick
// ends the run, which the exit hook turns into an exception.
const char* search(std::uint32_t cap, std::uint64_t& visits) {
  const bool hi_first = !(path_phase[0]->flags & PF_HI_MOVED);
  void (*fn)(node*) = hi_first ? hi_dfpn_direct : yo_dfpn_direct;
  node* root = ndp_root;
  run_state = RS_SEARCH;
  build_ordering_bitboards();
  root->php = nullptr;
  path_node[0] = root;
  pn_thresh[0] = dn_thresh[0] = INFINITE;
  nodes_lo = 1;
  dfpn_count = 0;
  next_progress = cap == 0 ? 0xffffffffu : cap;
  interrupt_requested = cap == 0 ? 0 : 1;
  exit_hook = stop_search;
  const char* result = "unfinished";
  try {
    fn(root);
    if (node_proven(root)) {
      result = "proven";
    } else if (node_disproven(root)) {
      result = "disproven";
    }
  } catch (const search_stopped&) {
  }
  exit_hook = nullptr;
  interrupt_requested = 0;
  run_state = RS_SOLVE;
  visits = dfpn_count;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : TOVU_CORPUS_DIR;
  const std::uint32_t cap = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1000000;
  const std::vector<std::string> files = problem_files(dir);
  if (files.empty()) {
    std::fprintf(stderr, "no problems listed in %s/index.tsv\n", dir.c_str());
    return 1;
  }
  std::printf("file\tlength\tresult\tsteps\tvisits(dfpn_count)\tseconds\n");
  std::uint64_t total = 0;
  double total_seconds = 0;
  for (const std::string& name : files) {
    reset_problem_state();
    FILE* f = std::fopen((dir + "/" + name).c_str(), "r");
    if (!f) {
      std::printf("%s\t-\tunreadable\t-\t0\t0\n", name.c_str());
      continue;
    }
    // The set-up prints the problem header; only the result lines go to standard output.
    const int r = arrange_quietly(f);
    std::fclose(f);
    if (r != 0) {
      std::printf("%s\t-\trefused\t-\t0\t0\n", name.c_str());
      continue;
    }
    const double start = now_seconds();
    std::uint64_t visits = 0;
    const char* result = search(cap, visits);
    const double seconds = now_seconds() - start;
    total += visits;
    total_seconds += seconds;
    const int steps = node_proven(ndp_root) ? ndp_root->steps : -1;
    std::printf("%s\t%d\t%s\t%d\t%llu\t%.2f\n", name.c_str(), static_cast<int>(length), result, steps,
                static_cast<unsigned long long>(visits), seconds);
    std::fflush(stdout);
  }
  reset_problem_state();
  std::printf("total\t-\t-\t-\t%llu\t%.2f\n", static_cast<unsigned long long>(total), total_seconds);
  return 0;
}
