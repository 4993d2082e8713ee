// Helpmate search benchmark: every problem file of a folder (bench/help by default), read
// and searched in-process with the depth-first full-width search, every solution counted
// (no solution limit, the printed solutions sent to /dev/null). One line per problem: the
// length, the solutions, the positions searched, the time and the escape tables' look-ups
// and hit rates; then the totals. The total of the positions is the search signature: it
// changes only when the search does. H#, H=, HS# and HS= problems only.
//   tovu_help_search [-n] [DIR]    -n: without the escape tables
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/line.h"
#include "core/option_words.h"
#include "core/rule_words.h"
#include "moves/legality.h"
#include "bench_support.h"
#include "run/arrange.h"
#include "run/validate.h"
#include "search/escape_table.h"
#include "search/help_search.h"
#include "search/pool.h"
#include "search/print.h"
#include "search/services.h"

namespace {

using namespace tovu;

std::vector<std::string> problem_files(const std::string& dir) {
  std::vector<std::string> files;
  DIR* d = opendir(dir.c_str());
  if (!d) return files;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) files.push_back(name);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

// The root the solve loop would choose, run with standard output sent away.
void search() {
  const bool help = (rule_kind & RK_HELP_MATE_KINDS) != 0;
  const bool hi_first = attacker_moves_first(rule_kind, length);
  nodes_lo = 0;
  nodes_hi = 0;
  with_stdout_silenced([&] {
    if (help) {
      hi_first ? hi_root_help(ndp_root) : yo_root_help(ndp_root);
    } else {
      hi_first ? hi_root_help_self(ndp_root) : yo_root_help_self(ndp_root);
    }
  });
}

double rate(const escape_stats& s) { return s.lookups ? 100.0 * static_cast<double>(s.hits) / static_cast<double>(s.lookups) : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  bool tables = true;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "-n") == 0) {
    tables = false;
    ++arg;
  }
  const std::string dir = arg < argc ? argv[arg] : TOVU_HELP_BENCH_DIR;
  const std::vector<std::string> files = problem_files(dir);
  if (files.empty()) {
    std::fprintf(stderr, "no problem files (*.txt) in %s\n", dir.c_str());
    return 1;
  }
  std::printf("escape tables %s\n", tables ? "in use" : "off");
  std::printf("file\tlength\tsolutions\tpositions\tseconds\tMHE lookups\tMHE hits%%\tMYE lookups\tMYE hits%%\n");
  std::uint64_t total = 0;
  double total_seconds = 0;
  escape_stats mhe_total{}, mye_total{};
  for (const std::string& name : files) {
    reset_problem_state();
    FILE* f = std::fopen((dir + "/" + name).c_str(), "r");
    if (!f) {
      std::printf("%s\tunreadable\n", name.c_str());
      continue;
    }
    const int r = arrange_quietly(f);
    std::fclose(f);
    if (r != 0 || rule_kind != (rule_kind & RK_HELP_KINDS) || rule_kind == 0) {
      std::printf("%s\trefused\n", name.c_str());
      continue;
    }
    if (!tables) {
      reset_escape_tables();
      options &= ~(OPT_MHE | OPT_MYE);
    }
    sol_limit = INT32_MAX;
    const double start = now_seconds();
    search();
    const double seconds = now_seconds() - start;
    const std::uint64_t positions = static_cast<std::uint64_t>(nodes_hi) * 1000000 + nodes_lo;
    total += positions;
    total_seconds += seconds;
    mhe_total.lookups += mhe_stats.lookups;
    mhe_total.hits += mhe_stats.hits;
    mye_total.lookups += mye_stats.lookups;
    mye_total.hits += mye_stats.hits;
    std::printf("%s\t%d\t%d\t%llu\t%.2f\t%llu\t%.1f\t%llu\t%.1f\n", name.c_str(), static_cast<int>(length), solutions,
                static_cast<unsigned long long>(positions), seconds,
                static_cast<unsigned long long>(mhe_stats.lookups), rate(mhe_stats),
                static_cast<unsigned long long>(mye_stats.lookups), rate(mye_stats));
    std::fflush(stdout);
  }
  reset_problem_state();
  std::printf("total\t-\t-\t%llu\t%.2f\t%llu\t%.1f\t%llu\t%.1f\n", static_cast<unsigned long long>(total), total_seconds,
              static_cast<unsigned long long>(mhe_total.lookups), rate(mhe_total),
              static_cast<unsigned long long>(mye_total.lookups), rate(mye_total));
  return 0;
}
