/*
 * Formats the diagnostics of the searches: trace lines for nodes and children, the listing of
 * proven lines, and a count of the node pool. The trace functions turn moves and numbers into text
 * through two small rings of static buffers and write to output_file, returning at once when there
 * is none. The listing and the counts walk the node tree recursively, from a node's next to its
 * first child and from there along sibling. The free lists are chained by that same next field, so
 * a walk must know which kind of node it has been given.
 */
#include "core/line.h"
#include "search/diag.h"

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/rule_words.h"
#include "core/run_state.h"
#include "pieces/piece.h"
#include "platform/console.h"
#include "search/node_hash.h"
#include "search/pool.h"

namespace tovu {

namespace {

inline constexpr int TEXT_SIZE = 32;
inline constexpr int MOVE_TEXTS = 4;
// One trace_node line holds four number texts and one move text at the same time, so neither pool
// may shrink below what a single fprintf uses.
inline constexpr int NUMBER_TEXTS = 8;
// Distances from INFINITE below this are written relative to it: INFINITE - 5 becomes "∞-5", while
// INFINITE - 10000 is written as a plain decimal.
inline constexpr std::uint32_t NEAR_INFINITE = 10000;

char move_texts[MOVE_TEXTS][TEXT_SIZE];
char number_texts[NUMBER_TEXTS][TEXT_SIZE];
// The slot that the next text overwrites. The cursors are shared by all callers and nothing locks
// them, so formatting belongs to one thread at a time.
int move_cursor = 0;
int number_cursor = 0;

// A square as file x 10 + rank.
inline int square_number(int sq) { return sq / 9 * 10 + sq % 9 + 11; }

// The value 0xffff in steps marks a length that is not known; it must not enter the depth + steps
// sum of the trace lines.
inline bool steps_known(const node* ndp) { return ndp->steps != 0xffff; }

// A count with a comma every three digits.
const char* count_text(std::int64_t value, char* buf, std::size_t size) {
  // The largest 64-bit magnitude has 20 digits, so this holds it with its terminator.
  char digits[24];
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the lowest int64 value defined, where -value would
  // overflow.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const int n = std::snprintf(digits, sizeof digits, "%" PRIu64, magnitude);
  std::size_t out = 0;
  if (negative && out + 1 < size) buf[out++] = '-';
  for (int i = 0; i < n && out + 1 < size; ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 has n = 7, so commas
    // precede i = 1 and i = 4, giving 1,234,567.
    if (i > 0 && (n - i) % 3 == 0) {
      // The comma needs room for a digit after it and the terminator, so a cut text does not end
      // in a comma.
      if (out + 2 >= size) break;
      buf[out++] = ',';
    }
    buf[out++] = digits[i];
  }
  buf[out] = 0;
  return buf;
}

// Prints the node without testing it, then recurses into the proven children. Ply -1 keeps "同" out
// of the text, because path_node need not hold the parents of the nodes listed here.
void print_proven_line(const node* ndp, FILE* stream) {
  const int indent = 2 * ndp->depth;
  std::fprintf(stream, "%*s%2d: %s\n", indent, "", ndp->depth, trace_format_move(ndp->mv, -1));
  for (const node* c = ndp->next; c; c = c->sibling) {
    if (node_proven(c)) print_proven_line(c, stream);
  }
}

struct solved_counts {
  std::uint64_t mate = 0, escape = 0;
  std::uint64_t sum() const { return mate + escape; }
};

// Follows next as the link of a free list, so it must not be given a tree node, whose next is its
// first child. Nodes neither proven nor disproven are left out of sum().
solved_counts count_solved(const node* list) {
  solved_counts c;
  for (const node* n = list; n; n = n->next) {
    if (node_proven(n)) ++c.mate;
    else if (node_disproven(n)) ++c.escape;
  }
  return c;
}

struct tree_counts {
  std::uint64_t total = 0, hi = 0, yo = 0, mate = 0, escape = 0;
};

// The node and all its descendants.
void count_tree(const node* ndp, tree_counts& c) {
  ++c.total;
  if (ndp->flags & NF_HI_HASHED) ++c.hi;
  if (ndp->flags & NF_YO_HASHED) ++c.yo;
  if (node_proven(ndp)) ++c.mate;
  else if (node_disproven(ndp)) ++c.escape;
  // The siblings of the starting node are not visited, because the loop begins at its children.
  // The recursion goes as deep as the tree.
  for (const node* ch = ndp->next; ch; ch = ch->sibling) count_tree(ch, c);
}

// Counts table entries by walking the hash_next chain of the buckets that for_each_used_bucket
// passes in.
std::uint64_t count_entries(node* const* heads) {
  std::uint64_t count = 0;
  for_each_used_bucket([&](std::uint32_t b) {
    for (const node* e = heads[b]; e; e = e->hash_next) ++count;
  });
  return count;
}

}  // namespace

const char* trace_format_move(const move& mv, int ply) {
  char* buf = move_texts[move_cursor];
  // The slot is claimed before the early return below, so the root text also uses up one place in
  // the ring.
  move_cursor = (move_cursor + 1) % MOVE_TEXTS;
  if (mv.pc == 0 || mv.pc == 0xff) {
    std::snprintf(buf, TEXT_SIZE, "初形");
    return buf;
  }
  const char* same = "";
  // The bounds and null tests allow a ply beyond the path. The comparison is right only while
  // path_node[ply - 1] is the parent of the move being formatted.
  if (ply >= 2 && ply - 1 < path_size && path_node[ply - 1] && path_node[ply - 1]->mv.to == mv.to) {
    same = "同";
  }
  const char* cell = piece_cell[mv.pc] ? piece_cell[mv.pc] : "";
  // An origin of NOP marks a drop; it is no square and must not reach square_number.
  if (mv.from == NOP) {
    std::snprintf(buf, TEXT_SIZE, "%d%s%s打", square_number(mv.to), same, cell);
  } else {
    std::snprintf(buf, TEXT_SIZE, "%d%s%s%s%s<%d", square_number(mv.to), same, cell,
                  (mv.flags & MV_PROMOTE) ? "成" : "", (mv.flags & MV_RECOLOUR) ? "転" : "",
                  square_number(mv.from));
  }
  return buf;
}

const char* trace_format_number(std::uint32_t value) {
  char* buf = number_texts[number_cursor];
  number_cursor = (number_cursor + 1) % NUMBER_TEXTS;
  if (value == INFINITE) {
    // INFINITE must be tested first, since its distance of 0 would otherwise give "∞-0". A value
    // above INFINITE fails the next test too and is written in decimal, which avoids an unsigned
    // wrap in the subtraction.
    std::snprintf(buf, TEXT_SIZE, "∞");
  } else if (value < INFINITE && INFINITE - value < NEAR_INFINITE) {
    std::snprintf(buf, TEXT_SIZE, "∞-%lld", static_cast<long long>(INFINITE - value));
  } else {
    std::snprintf(buf, TEXT_SIZE, "%lld", static_cast<long long>(value));
  }
  return buf;
}

void trace_rule() {
  if (output_file) std::fputs("--------------------\n", output_file);
}

namespace {
// The flags a trace shows: without the pool's own bookkeeping.
unsigned shown_flags(const node* ndp) { return ndp->flags & ~static_cast<unsigned>(NF_REGROW); }
}  // namespace

void trace_node(const node* ndp, std::uint32_t pn_threshold, std::uint32_t dn_threshold) {
  if (!output_file) return;
  const int d = ndp->depth;
  // The last column depends on the rule kind: the node's rep for the devil kinds, otherwise the
  // low four bits of the move's flags2.
  const int last = (rule_kind & RK_DEVIL_KINDS) ? ndp->rep : (ndp->mv.flags2 & 0x0f);
  const char* mv = trace_format_move(ndp->mv, d);
  const char* pn = trace_format_number(ndp->PR_NO);
  const char* dn = trace_format_number(ndp->DP_NO);
  const char* pt = trace_format_number(pn_threshold);
  const char* dt = trace_format_number(dn_threshold);
  // With depth 3 and steps 4 the column reads "3+4=7"; with unknown steps a single 0 stands in its
  // place.
  if (steps_known(ndp)) {
    std::fprintf(output_file, "% 3d: %-13s (%s,%s) [%s,%s] %d+%d=%d %04x %d\n", d, mv, pn, dn, pt, dt, d,
                 ndp->steps, d + ndp->steps, shown_flags(ndp), last);
  } else {
    std::fprintf(output_file, "% 3d: %-13s (%s,%s) [%s,%s] %d %04x %d\n", d, mv, pn, dn, pt, dt, 0,
                 shown_flags(ndp), last);
  }
}

void trace_child_note(const node* child, const char* text) {
  if (!output_file) return;
  std::fprintf(output_file, "  % 3d: %-11s %s\n", child->depth, trace_format_move(child->mv, child->depth),
               text);
}

void trace_node_note(const node* ndp, const char* text) {
  if (!output_file) return;
  std::fprintf(output_file, "% 3d: %-13s %s\n", ndp->depth, trace_format_move(ndp->mv, ndp->depth), text);
}

void trace_children(const node* ndp) {
  if (!output_file) return;
  for (const node* c = ndp->next; c; c = c->sibling) {
    const int d = c->depth;
    const char* mv = trace_format_move(c->mv, d);
    const char* pn = trace_format_number(c->PR_NO);
    const char* dn = trace_format_number(c->DP_NO);
    // The 64-bit key is split into halves so that each fits a %08x of an unsigned argument.
    const auto key_hi = static_cast<unsigned>(c->board_key >> 32);
    const auto key_lo = static_cast<unsigned>(c->board_key & 0xffffffffu);
    const auto hand = static_cast<unsigned>(c->hand_key);
    if (steps_known(c)) {
      std::fprintf(output_file, "  % 3d: %-11s (%s,%s) %d+%d=%d %04x %08x-%08x %08x\n", d, mv, pn, dn, d,
                   c->steps, d + c->steps, shown_flags(c), key_hi, key_lo, hand);
    } else {
      std::fprintf(output_file, "  % 3d: %-11s (%s,%s) %d %04x %08x-%08x %08x\n", d, mv, pn, dn, 0, shown_flags(c),
                   key_hi, key_lo, hand);
    }
  }
}

void print_proven_tree(const node* ndp, FILE* stream) {
  if (ndp && stream) print_proven_line(ndp, stream);
}

void print_memory_statistics(const char* heading) {
  // Arguments of one printf are formatted before it prints, so each needs its own buffer; the next
  // printf may reuse them.
  char a[32], b[32], c[32], d[32], e[32];
  erase_eos_win32(console_out_handle);
  std::printf("%s\n", heading);

  std::uint64_t free_count = 0;
  for (const node* n = free_node; n; n = n->next) ++free_count;
  std::printf("  free-node:%12s\n", count_text(static_cast<std::int64_t>(free_count), a, sizeof a));

  const solved_counts hashed = count_solved(free_hashed);
  if (hashed.sum() != 0) {
    std::printf("free-hashed:%12s (mate: %s, escape: %s)\n", count_text(hashed.sum(), a, sizeof a),
                count_text(hashed.mate, b, sizeof b), count_text(hashed.escape, c, sizeof c));
  }
  const solved_counts backup = count_solved(free_backup);
  if (backup.sum() != 0) {
    std::printf("free-backup:%12s (mate: %s, escape: %s)\n", count_text(backup.sum(), a, sizeof a),
                count_text(backup.mate, b, sizeof b), count_text(backup.escape, c, sizeof c));
  }

  // Without a root the counts stay zero and the line is still printed.
  tree_counts tree;
  if (ndp_root) count_tree(ndp_root, tree);
  std::printf("       tree:%12s (hi: %s, yo: %s, m: %s, e: %s)\n", count_text(tree.total, a, sizeof a),
              count_text(tree.hi, b, sizeof b), count_text(tree.yo, c, sizeof c),
              count_text(tree.mate, d, sizeof d), count_text(tree.escape, e, sizeof e));

  const std::uint64_t hi_entries = count_entries(hi_node_hash);
  const std::uint64_t yo_entries = count_entries(yo_node_hash);
  std::printf("  【 hashed:%12s (hi: %s, yo: %s) 】\n", count_text(hi_entries + yo_entries, a, sizeof a),
              count_text(hi_entries, b, sizeof b), count_text(yo_entries, c, sizeof c));

  // Sums the free nodes, the solved nodes of the two other lists and the tree. Table entries are
  // not added, as they are reported separately.
  const auto in_use =
      static_cast<std::int64_t>(free_count + hashed.sum() + backup.sum() + tree.total);
  // Widening node_blocks first makes the product 64 bits wide.
  const auto all = static_cast<std::int64_t>(node_blocks) * NODE_BLOCK_NODES;
  if (in_use == all) {
    std::printf("      total:%12s / %s\n", count_text(all, a, sizeof a), count_text(in_use, b, sizeof b));
  } else {
    // The difference is signed. Nodes of free_hashed or free_backup that are neither proven nor
    // disproven show up in it, since count_solved passes over them.
    std::printf("      total:%12s / %s (%s)\n", count_text(all, a, sizeof a), count_text(in_use, b, sizeof b),
                count_text(all - in_use, c, sizeof c));
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace tovu
