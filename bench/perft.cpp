// Move-generation benchmark: counts the legal move sequences below a position, every move
// of both sides (checks or not), each side in turn, through the generators of both sides.
//   tovu_perft [DEPTH] [PROBLEM-FILE]   (default depth 4; prints the count and the time per depth)
// Without a problem file the position is the shogi start position under plain rules (a
// helpmate with 非王手可); with one, the problem's position, rules and conditions, from the
// side that moves first in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "core/rule_words.h"
#include "moves/emit.h"
#include "moves/make_move.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "bench_support.h"
#include "run/arrange.h"
#include "run/tovu.h"
#include "search/pool.h"

namespace {

using namespace tovu;

int sq(int file, int rank) { return (file - 1) * 9 + (rank - 1); }

std::uint64_t perft(node* ndp, int side, int depth) {
  phase* php = ndp->php;
  php->nchild = 0;
  (side == 0 ? slot.hi_gen_moves : slot.yo_gen_moves)(ndp, php);
  std::uint64_t total = 0;
  node* c = ndp->next;
  ndp->next = nullptr;
  while (c) {
    node* next = c->sibling;
    total += depth == 1 ? 1 : perft(c, 1 - side, depth - 1);
    phase_free(c->php);
    c->php = nullptr;
    node_free(c);
    c = next;
  }
  return total;
}

node* start_position() {
  node* root = node_alloc();
  phase* p = root->php;
  *p = root_template;
  for (auto& h : p->hi_hand) h = 0;
  for (auto& h : p->yo_hand) h = 0;
  const int back[9] = {PC_KY, PC_KE, PC_GI, PC_KI, PC_OU, PC_KI, PC_GI, PC_KE, PC_KY};
  for (int f = 1; f <= 9; ++f) {
    p->board[sq(f, 9)] = static_cast<std::uint8_t>(back[f - 1] | B_HI);
    p->board[sq(f, 7)] = PC_FU | B_HI;
    p->board[sq(f, 1)] = static_cast<std::uint8_t>(back[f - 1] | B_YO);
    p->board[sq(f, 3)] = PC_FU | B_YO;
  }
  p->board[sq(2, 8)] = PC_HI | B_HI;
  p->board[sq(8, 8)] = PC_KA | B_HI;
  p->board[sq(8, 2)] = PC_HI | B_YO;
  p->board[sq(2, 2)] = PC_KA | B_YO;
  p->mv = no_move_template;
  p->hi_king = p->yo_king = p->imitator = NOP;
  std::memcpy(p->eff_kind, p->board, sizeof p->eff_kind);
  slot.scan_analysis(p);
  return root;
}

// Reads and sets up the problem as the program does, without printing it. The root node
// of the problem, or null when the problem is refused.
node* problem_position(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    std::fprintf(stderr, "tovu_perft: %s cannot be opened\n", path);
    return nullptr;
  }
  const int r = arrange_quietly(f);
  std::fclose(f);
  return r == 0 ? ndp_root : nullptr;
}

bool is_number(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int max_depth = 4;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (is_number(argv[i])) {
      max_depth = std::atoi(argv[i]);
    } else {
      file = argv[i];
    }
  }
  init_builtin_tables();
  reset_problem_state();
  node* root = nullptr;
  int side = 0;
  if (file) {
    root = problem_position(file);
    if (!root) return 1;
    side = (root->php->flags & PF_HI_MOVED) ? 1 : 0;
    if (cond_bits & COND_TJ) alloc_tenjiku_checkers(max_depth + 1);
  } else {
    rule_kind = RK_HELP;
    cond_bits = COND_NMO;
    set_rule_hooks();
    set_mem_budget(40);
  }
  check_mode = 0xff;  // the attacker's moves need not check
  for (int depth = 1; depth <= max_depth; ++depth) {
    std::clock_t t0 = std::clock();
    std::uint64_t n = perft(file ? root : start_position(), side, depth);
    double s = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
    std::printf("perft %d: %llu positions, %.2f s\n", depth, static_cast<unsigned long long>(n), s);
  }
  return 0;
}
