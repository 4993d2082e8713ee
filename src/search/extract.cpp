/*
 * Turns the proven search tree into a flat array of solution lines, then orders, groups and
 * compares them and writes solutions and notes. print_solutions drives the work: collect_msi walks
 * the tree along path_node and copies the line and final position of a proven leaf into msi_items,
 * and analyze_mate_sequences ranks these records and fills note_table. Pass 1 keeps the earlier
 * records at the front, marked MSI_MAIN_PASS, and appends lines that leave them. Notes name
 * records by index, so records must be in their final order before a note is added.
 */
#include "core/line.h"
#include "search/extract.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "pieces/piece.h"
#include "search/pool.h"
#include "search/post.h"
#include "search/print.h"

namespace tovu {

// Raised by printed cook notes, by cook notes that found no room, and by find_path_node outside
// mode 0.
std::int32_t cook_count = 0;

msi* msi_items = nullptr;
// Index of the last record in use, -1 when there is none. Records above it keep their nodev and
// final allocations for reuse.
int msi_last = -1;
int msi_capacity = 0;

// Plays one node into path_phase. It is called for plies 1, 2, ... in order, since the callers
// read path_phase at the line's end afterwards.
void (*extract_replay_ply)(node* ndp) = replay_path_ply;

note_entry note_table[NOTE_TABLE_SIZE];
int note_last = -1;
int notes_omitted = 0;
int cooks_omitted = 0;

namespace {

// While false, the next add_note or classify_alternative_lines call starts with an empty table.
bool note_table_ready = false;
// Notes that no longer fitted into note_table, kept only so that a repeated one is not counted
// twice as omitted.
note_entry note_overflow[NOTE_OVERFLOW_SIZE];
int note_overflow_last = -1;

node* extract_root = nullptr;
bool surplus_reported = false;

// Bits of flags2 that msi_compare_at_ply masks out, so two moves differing only there count as the
// same move.
inline constexpr std::uint8_t MV2_PRIORITY_BITS = 0x0f;
inline constexpr std::uint16_t NF_MAIN_LINE = 0x0001;  // node of a main-pass line (cook pass)

// File 7, rank 6 gives 76.
int square_number(int sq) { return square_file(sq) * 10 + square_rank(sq); }

// Gives an empty text for a code out of range or without a name, so callers may compare or print
// the result unchecked.
const char* short_name(int pc) {
  const char* s = pc >= 0 && pc < 256 ? piece_cell[pc] : nullptr;
  return s ? s : "";
}

// Entries per line: the longest line any pass extracts, the cook search included.
int nodev_entries() {
  // With length 7 and extra_cook_depth 2 the second value is 12; path_size wins when it is larger.
  // Entry 0 is the root, and one entry past the last ply must stay free for the closing null.
  return std::max(path_size, static_cast<int>(length) + static_cast<int>(extra_cook_depth) + 3);
}

// Makes room for the longest line of the current problem. A larger array replaces the old one
// zeroed and without its contents, so it has to be called before the line is filled in.
void fit_nodev(msi& m) {
  int need = nodev_entries();
  if (m.nodev && m.nodev_size >= need) return;
  std::free(m.nodev);
  m.nodev = static_cast<node**>(std::calloc(static_cast<std::size_t>(need), sizeof(node*)));
  if (!m.nodev) fatal_memory_error("詰手順ノード構造体領域");
  m.nodev_size = need;
}

// Resets what an earlier line left in a reused record. The final position keeps its old contents
// until collect_msi copies a new one over it.
void clear_record(msi& m) {
  std::fill(m.nodev, m.nodev + m.nodev_size, nullptr);
  m.line_flags = 0;
  m.class_flags = 0;
  m.mate_phase_id = 0;
  m.left_hand = m.board_count = m.hi_weight = m.yo_weight = m.area = 0;
  m.first_left = 0xff;
}

// The most records the array holds: the first capacity doubled while within the limit.
constexpr int largest_msi_capacity() {
  int capacity = MSI_FIRST_CAPACITY;
  while (capacity * 2 <= MSI_CAPACITY_LIMIT) capacity *= 2;
  return capacity;
}
// Each record takes one phase from record_phase_alloc, so the fully grown array has to fit into
// the record phase blocks.
static_assert(largest_msi_capacity() <= (RECORD_PHASE_BLOCKS - 1) * PHASE_BLOCK_PHASES);

// Grows the array to at least `count` records; false when it may not grow further.
bool reserve_msi(int count) {
  // A single doubling is enough because collect_msi asks for just one record more than are in use.
  // Growing may move the array, so a reference to a record must not be held across this call.
  if (count <= msi_capacity) return true;
  int capacity = msi_capacity == 0 ? MSI_FIRST_CAPACITY : msi_capacity * 2;
  if (capacity > MSI_CAPACITY_LIMIT) return false;
  msi* grown = static_cast<msi*>(std::realloc(msi_items, static_cast<std::size_t>(capacity) * sizeof(msi)));
  if (!grown) fatal_memory_error("詰手順情報構造体配列領域");
  msi_items = grown;
  // The new tail is uninitialised memory: nodev and nodev_size are set first because fit_nodev
  // reads them and would free a stray pointer, and clear_record needs the array that fit_nodev
  // provides.
  for (int i = msi_capacity; i < capacity; ++i) {
    msi& m = msi_items[i];
    m.nodev = nullptr;
    m.nodev_size = 0;
    fit_nodev(m);
    m.final = record_phase_alloc();
    clear_record(m);
  }
  msi_capacity = capacity;
  return true;
}

// Two lines end alike when board, hands and ply count agree, whatever moves led there.
bool same_end(const msi& a, const msi& b) {
  return a.final->board_key == b.final->board_key && a.final->hand_key == b.final->hand_key &&
         a.final->depth == b.final->depth;
}

bool same_node_keys(const node* a, const node* b) {
  return a && b && a->board_key == b->board_key && a->hand_key == b->hand_key;
}

bool marked(int i) { return (msi_items[i].line_flags & MSI_MAIN_PASS) != 0; }

// Marked records stand in front of the new ones, so this is where the current pass begins;
// msi_last + 1 when there are no new ones.
int first_unmarked() {
  int a = 0;
  while (a <= msi_last && marked(a)) ++a;
  return a;
}

// Relies on the null after the last ply: nodes at 0 to 5 and null at 6 give 5.
int line_end_depth(const msi& m) {
  int d = 0;
  while (msi_node(m, d + 1)) ++d;
  return d;
}

// Replays plies 1 to the end of the line into path_phase.
void replay_line(const msi& m) {
  for (int k = 1; msi_node(m, k); ++k) extract_replay_ply(msi_node(m, k));
}

}  // namespace

// The nodev arrays go before the records that point to them. The final phases belong to the pool
// and are not released here.
void reset_msi_array() {
  for (int i = 0; i < msi_capacity; ++i) std::free(msi_items[i].nodev);
  std::free(msi_items);
  msi_items = nullptr;
  msi_capacity = 0;
  msi_last = -1;
  // The notes name these lines: they go with them.
  note_table_ready = false;
}

// Returns null outside the array, so loops that run until a null node stop at the line's end or at
// the array's end, whichever comes first.
node* msi_node(const msi& m, int d) {
  if (d < 0 || d >= m.nodev_size || !m.nodev) return nullptr;
  return m.nodev[d];
}

// Exchanges whole records, with their pointers and flags. A reference taken earlier then shows the
// other record, and an index kept in a note would name the other line.
void swap_msi(int i, int j) {
  TOVU_CHECK(i >= 0 && i <= msi_last && j >= 0 && j <= msi_last);
  if (i != j) std::swap(msi_items[i], msi_items[j]);
}

// ---- extraction ----

void collect_msi(node* ndp, int pass) {
  // Depth-first walk in which path_node[0..depth] is the path from the root to ndp. A sibling
  // overwrites only its own ply and those below, so the ancestors' entries stay valid through the
  // recursion.
  const int depth = ndp->depth;
  TOVU_CHECK(depth >= 0 && depth < path_size);
  path_node[depth] = ndp;
  if (!ndp->next) {
    if (!node_proven(ndp)) return;
    // In the cook pass a line made up entirely of main-line nodes is already recorded. One node
    // without the flag is enough to make it a new line.
    if (pass == 1) {
      bool all_main = true;
      for (int k = 1; k <= depth; ++k) {
        if (!(path_node[k]->flags & NF_MAIN_LINE)) all_main = false;
      }
      if (all_main) return;
    }
    // msi_last + 2 is the count including the new record: with msi_last 4, five are in use and six
    // are needed. On failure the line is dropped but the walk goes on, with the message given once
    // per build.
    if (!reserve_msi(msi_last + 2)) {
      if (!surplus_reported) {
        surplus_reported = true;
        print_message("★詰手順の枝分れの多過ぎた分を無視しました...\n\n", 1, 0, 1);
      }
      return;
    }
    msi& m = msi_items[++msi_last];
    // A reused record may have been sized for a shorter problem.
    fit_nodev(m);
    clear_record(m);
    TOVU_CHECK(depth + 1 < m.nodev_size);
    m.nodev[0] = extract_root;
    for (int k = 1; k <= depth; ++k) {
      m.nodev[k] = path_node[k];
      extract_replay_ply(path_node[k]);
    }
    m.nodev[depth + 1] = nullptr;
    *m.final = *path_phase[depth];
    // The copied link belongs to the path's phase, not to this copy.
    m.final->next = nullptr;
    return;
  }
  for (node* c = ndp->next; c; c = c->sibling) {
    if (node_proven(c)) collect_msi(c, pass);
  }
}

void build_msi_array(node* root, int pass) {
  if (pass == 1) {
    // The flag is set on the nodes themselves, so collect_msi can recognise a path it has already
    // recorded without comparing it with each record.
    for (int i = 0; i <= msi_last; ++i) {
      msi& m = msi_items[i];
      m.line_flags |= MSI_MAIN_PASS;
      for (int k = 1; k <= tree_depth && msi_node(m, k); ++k) m.nodev[k]->flags |= NF_MAIN_LINE;
    }
  } else {
    // Drops the records but keeps their memory.
    msi_last = -1;
  }
  extract_root = root;
  surplus_reported = false;
  collect_msi(root, pass);
}

// ---- ranking and grouping ----

void rank_leftover_hands() {
  // Counts the hi_hand pieces left over in each new final position and moves the best lines to the
  // front, setting the leftover marks 0x20, 0x40 and 0x80 that classify_mate_phases reads.
  const int a = first_unmarked();
  bool some_clean = false;
  for (int i = a; i <= msi_last; ++i) {
    msi& m = msi_items[i];
    int left = 0;
    // Stays 0xff with an empty hand; otherwise it becomes the first kind in hand_order that is
    // still held.
    m.first_left = 0xff;
    for (int k = 0; hand_order[k] != 0xff; ++k) {
      int pc = hand_order[k];
      if (pc >= HAND_KINDS) continue;
      int n = m.final->hi_hand[pc];
      if (n > 0) {
        left += n;
        if (m.first_left == 0xff) m.first_left = static_cast<std::uint8_t>(pc);
      }
    }
    m.left_hand = static_cast<std::int16_t>(left);
    if (left == 0) some_clean = true;
  }
  if (a > msi_last) return;
  // When some line leaves nothing over, the others get 0x80 and move behind the clean ones.
  // Leftovers 2, 0, 1, 0 become 0, 2, 1, 0, then 0, 0, 1, 2; the marks travel with the records.
  if (some_clean) {
    for (int i = a; i <= msi_last; ++i) {
      if (msi_items[i].left_hand == 0) continue;
      msi_items[i].class_flags |= 0x80;
      for (int j = i + 1; j <= msi_last; ++j) {
        if (msi_items[j].left_hand == 0) {
          swap_msi(i, j);
          break;
        }
      }
    }
    return;
  }
  // Every line leaves something over, so the one with the fewest pieces leads, and the lower
  // first_left decides a tie. The rest are marked 0x20 for more pieces or 0x40 for the same number
  // with a higher first_left.
  int best = a;
  for (int i = a + 1; i <= msi_last; ++i) {
    const msi& m = msi_items[i];
    const msi& b = msi_items[best];
    if (m.left_hand < b.left_hand || (m.left_hand == b.left_hand && m.first_left < b.first_left)) best = i;
  }
  swap_msi(a, best);
  const msi& b = msi_items[a];
  for (int i = a + 1; i <= msi_last; ++i) {
    msi& m = msi_items[i];
    if (m.left_hand > b.left_hand) {
      m.class_flags |= 0x20;
    } else if (m.left_hand == b.left_hand && m.first_left > b.first_left) {
      m.class_flags |= 0x40;
    }
  }
}

double board_difference(const std::uint8_t* a, const std::uint8_t* b) {
  double d = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if (a[sq] == b[sq]) continue;
    // A square occupied on both boards by different pieces counts 1, one occupied on a single
    // board 0.5. One piece standing on another empty square thus makes 0.5 + 0.5 = 1.0.
    d += (a[sq] && b[sq]) ? 1.0 : 0.5;
  }
  return d;
}

// Steps through both boards from one piece under the mask to the next; squares must agree pair by
// pair, and both boards must run out together. Pieces are compared by name, so different codes
// with the same text count as equal.
bool same_side_pieces(const phase* p, const phase* q, std::uint8_t mask) {
  int i = 0;
  int j = 0;
  for (;;) {
    while (i < BOARD_SQUARES && !(p->board[i] & mask)) ++i;
    while (j < BOARD_SQUARES && !(q->board[j] & mask)) ++j;
    if (i == BOARD_SQUARES || j == BOARD_SQUARES) return i == BOARD_SQUARES && j == BOARD_SQUARES;
    if (i != j) return false;
    if (std::strcmp(short_name(p->board[i] & B_PC_MASK), short_name(q->board[j] & B_PC_MASK)) != 0) return false;
    ++i;
    ++j;
  }
}

// Prefers fewer pieces, then a smaller area, more hi_weight and less yo_weight. A full tie gives
// false, which leaves the earlier record in place.
bool better_phase_candidate(const msi& candidate, const msi& best) {
  if (candidate.board_count != best.board_count) return candidate.board_count < best.board_count;
  if (candidate.area != best.area) return candidate.area < best.area;
  if (candidate.hi_weight != best.hi_weight) return candidate.hi_weight > best.hi_weight;
  return candidate.yo_weight < best.yo_weight;
}

namespace {

void measure_final(msi& m) {
  int count = 0, hi = 0, yo = 0;
  int fmin = 10, fmax = 0, rmin = 10, rmax = 0;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    std::uint8_t b = m.final->board[sq];
    if (!b) continue;
    ++count;
    // Code 3 with bit 0x20 set weighs 2 * 3 + 5 = 11.
    int w = 2 * (b & 0x1f) + ((b & 0x20) ? 5 : 0);
    if (b & 0x80) {
      hi += w;
    } else {
      yo += w;
    }
    fmin = std::min(fmin, square_file(sq));
    fmax = std::max(fmax, square_file(sq));
    rmin = std::min(rmin, square_rank(sq));
    rmax = std::max(rmax, square_rank(sq));
  }
  m.board_count = static_cast<std::int16_t>(count);
  m.hi_weight = static_cast<std::int16_t>(hi);
  m.yo_weight = static_cast<std::int16_t>(yo);
  // Area of the smallest rectangle around all pieces: files 2 to 4 and ranks 1 to 3 give 3 * 3 =
  // 9. An empty board gives 0, as the starting limits would be meaningless.
  m.area = static_cast<std::int16_t>(count ? (fmax - fmin + 1) * (rmax - rmin + 1) : 0);
}

// The leftover marks start at 0x20, while the similarity marks 0x01 to 0x08 add up to 15 at most,
// so comparing with 32 separates the two.
int leftover_class(const msi& m) { return (m.class_flags & 0xff) < 32 ? 0 : 1; }

}  // namespace

// Gives each new record a group number in mate_phase_id, puts the best record of each group in
// front and the main line first of all. Returns the number of new groups. Numbering continues
// after the highest id of the marked records.
int classify_mate_phases() {
  const int a = first_unmarked();
  int running = 0;
  for (int i = 0; i <= msi_last; ++i) {
    msi& m = msi_items[i];
    if (marked(i)) {
      running = std::max(running, static_cast<int>(m.mate_phase_id));
    } else {
      measure_final(m);
    }
  }
  const int first_group = running + 1;
  // Clean lines are grouped first and apart from those with leftovers, so a group does not mix the
  // two and the clean ones get the lower numbers.
  for (int cls = 0; cls < 2; ++cls) {
    for (int i = a; i <= msi_last; ++i) {
      msi& host = msi_items[i];
      if (leftover_class(host) != cls) continue;
      // A record already in a group also acts as host, so likeness passes along a chain: if B
      // resembles A and C resembles only B, all three share a group.
      if (host.mate_phase_id == 0) host.mate_phase_id = static_cast<std::uint16_t>(++running);
      TOVU_CHECK(host.mate_phase_id > 0);
      for (int j = a; j <= msi_last; ++j) {
        msi& m = msi_items[j];
        if (m.mate_phase_id || leftover_class(m) != cls) continue;
        if (same_end(m, host)) m.mate_phase_id = host.mate_phase_id;
      }
      for (int j = a; j <= msi_last; ++j) {
        msi& m = msi_items[j];
        if (m.mate_phase_id || leftover_class(m) != cls) continue;
        // Similar endings need equal hands and the same pieces of one side on the same squares.
        // The mark tells which side agrees and whether the boards differ by at most 1.0, that is
        // by about one moved piece.
        if (m.final->hand_key != host.final->hand_key) continue;
        double diff = board_difference(m.final->board, host.final->board);
        if (same_side_pieces(m.final, host.final, B_HI)) {
          m.class_flags |= diff <= 1.0 ? 0x02 : 0x01;
        } else if (same_side_pieces(m.final, host.final, B_YO)) {
          m.class_flags |= diff <= 1.0 ? 0x08 : 0x04;
        } else {
          continue;
        }
        m.mate_phase_id = host.mate_phase_id;
      }
    }
  }
  // Representatives: the best record of each group takes the group's first place.
  int representatives = 0;
  for (int g = first_group; g <= running; ++g) {
    int first = -1;
    int best = -1;
    for (int i = a; i <= msi_last; ++i) {
      msi& m = msi_items[i];
      if (m.mate_phase_id != g) continue;
      if (first < 0) {
        first = best = i;
        continue;
      }
      m.line_flags |= MSI_MEMBER;
      if (better_phase_candidate(m, msi_items[best])) best = i;
    }
    if (first < 0) continue;
    ++representatives;
    // The swap carries the flags along, so they are set again by position afterwards: the first
    // place becomes the representative and the place the best record came from becomes a member.
    if (best != first && !(msi_items[first].line_flags & MSI_REPRESENTATIVE)) swap_msi(first, best);
    msi_items[first].line_flags = static_cast<std::uint16_t>((msi_items[first].line_flags | MSI_REPRESENTATIVE) & ~MSI_MEMBER);
    if (best != first) msi_items[best].line_flags |= MSI_MEMBER;
  }
  // The main line: the best representative without leftover marks takes the first place.
  int first_rep = -1;
  // The first representative is kept unless a later one without leftover marks beats it or the
  // current choice has such marks. The winner takes the first new place, where the main pass
  // expects its reference line.
  int best = -1;
  for (int i = a; i <= msi_last; ++i) {
    const msi& m = msi_items[i];
    if (!(m.line_flags & MSI_REPRESENTATIVE)) continue;
    if (first_rep < 0) {
      first_rep = best = i;
      continue;
    }
    if (m.class_flags & 0xe0) continue;
    const msi& b = msi_items[best];
    if ((b.class_flags & 0xe0) || better_phase_candidate(m, b)) best = i;
  }
  if (first_rep >= 0) swap_msi(first_rep, best);
  return representatives;
}

// ---- comparison and notes ----

int msi_compare_at_ply(int p, int q, int d) {
  // Result: -1 when one line has already ended, 0 same move, 1 differing only in promotion, 2
  // another piece with the same origin and target, 3 the same piece reaching the square from
  // another origin with the same capture, 4 anything else. At least one line must have a node at
  // this ply.
  TOVU_CHECK(p >= 0 && p <= msi_last && q >= 0 && q <= msi_last);
  const node* np = msi_node(msi_items[p], d);
  const node* nq = msi_node(msi_items[q], d);
  TOVU_CHECK(np != NULL || nq != NULL);
  if (!np || !nq) return -1;
  const move& a = np->mv;
  const move& b = nq->mv;
  const auto flags2 = [](const move& m) { return m.flags2 & ~MV2_PRIORITY_BITS; };
  const bool rest_equal = a.reborn == b.reborn && a.sq2 == b.sq2 && a.reborn2 == b.reborn2 &&
                          flags2(a) == flags2(b) && a.extra == b.extra;
  const bool flags_equal = a.flags == b.flags;
  const bool flags_but_promotion = (a.flags & ~MV_PROMOTE) == (b.flags & ~MV_PROMOTE);
  const bool same_man = a.pc == b.pc && a.kind == b.kind;
  if (same_man && a.from == b.from && a.to == b.to && rest_equal) {
    if (flags_equal) return 0;
    if (flags_but_promotion) return 1;
  }
  // A different man onto the same square from the same origin: an interposition.
  if (!same_man && a.from == b.from && a.to == b.to && flags_but_promotion && flags2(a) == flags2(b) &&
      a.extra == b.extra) {
    return 2;
  }
  // An equal origin would already have returned 0 or 1 above, so the origins differ here.
  // Promotion may differ as well.
  if (same_man && a.to == b.to && a.reborn == b.reborn && a.sq2 == b.sq2 && a.reborn2 == b.reborn2 &&
      a.cap == b.cap && flags_but_promotion && flags2(a) == flags2(b) && a.extra == b.extra) {
    return 3;
  }
  return 4;
}

// The entries need no clearing because the two last indexes bound what is read.
void init_note_table() {
  note_last = -1;
  note_overflow_last = -1;
  notes_omitted = 0;
  cooks_omitted = 0;
  note_table_ready = true;
}

namespace {

// Lines that play the same move at the same ply share one note, even if they differ elsewhere. The
// printed bit is ignored, so a note already written is not added again.
bool same_note(const note_entry& e, int line, std::uint16_t kind, int ply, int end) {
  return (e.kind & ~NOTE_PRINTED) == kind && e.ply == ply && e.end == end && e.line >= 0 && e.line <= msi_last &&
         msi_node(msi_items[e.line], ply) && msi_node(msi_items[line], ply) && msi_compare_at_ply(e.line, line, ply) == 0;
}

note_entry make_note(int line, std::uint16_t kind, int ply, int end) {
  return note_entry{static_cast<std::int16_t>(line), kind, static_cast<std::uint16_t>(ply), static_cast<std::int16_t>(end)};
}

const move* line_move(const note_entry& e) {
  const node* n = e.line >= 0 && e.line <= msi_last ? msi_node(msi_items[e.line], e.ply) : nullptr;
  return n ? &n->mv : nullptr;
}

// Null at ply 1, because entry 0 is the root and has no earlier move of the line.
const move* line_previous_move(const note_entry& e) {
  const node* n = e.line >= 0 && e.line <= msi_last && e.ply > 1 ? msi_node(msi_items[e.line], e.ply - 1) : nullptr;
  return n ? &n->mv : nullptr;
}

}  // namespace

// Returns the index of the new or already present note, or -1 when it is not in the table.
int add_note(int line, std::uint16_t kind, int ply, int end) {
  if (!note_table_ready) init_note_table();
  for (int i = 0; i <= note_last; ++i) {
    if (same_note(note_table[i], line, kind, ply, end)) return i;
  }
  if (note_last + 1 < NOTE_TABLE_SIZE) {
    note_table[++note_last] = make_note(line, kind, ply, end);
    return note_last;
  }
  // Full: the note is still counted once, and the printing says that notes were left out.
  for (int i = 0; i <= note_overflow_last; ++i) {
    if (same_note(note_overflow[i], line, kind, ply, end)) return -1;
  }
  // Once this list is full too, a further note is still counted, but its repeats can no longer be
  // recognised.
  if (note_overflow_last + 1 < NOTE_OVERFLOW_SIZE) note_overflow[++note_overflow_last] = make_note(line, kind, ply, end);
  ++notes_omitted;
  if (kind == NOTE_COOK) ++cooks_omitted;
  return -1;
}

namespace {

// Entry a belongs after entry b.
bool note_after(const note_entry& a, const note_entry& b) {
  // Orders by ply, then only moves with the same origin and target: drops by descending piece
  // code, and a promotion after the same move without it. Other pairs count as equal, which is not
  // a consistent ordering for std::sort; the neighbour swaps in sort_note_table cope with it.
  if (a.ply != b.ply) return a.ply > b.ply;
  const move* ma = line_move(a);
  const move* mb = line_move(b);
  if (!ma || !mb || ma->from != mb->from || ma->to != mb->to) return false;
  if (ma->from == NOP && ma->pc != mb->pc) return ma->pc < mb->pc;
  if (ma->pc == mb->pc) return (ma->flags & MV_PROMOTE) && !(mb->flags & MV_PROMOTE);
  return false;
}

}  // namespace

void sort_note_table() {
  // Only unprinted notes are sorted, among the places they already occupy; printed ones stay where
  // they are. format_interposition_run merges neighbours only, so the order decides what it can
  // combine.
  int open[NOTE_TABLE_SIZE];
  int n = 0;
  for (int i = 0; i <= note_last; ++i) {
    if (!(note_table[i].kind & NOTE_PRINTED)) open[n++] = i;
  }
  for (int pass = 0; pass + 1 < n; ++pass) {
    for (int k = 0; k + 1 < n - pass; ++k) {
      if (note_after(note_table[open[k]], note_table[open[k + 1]])) std::swap(note_table[open[k]], note_table[open[k + 1]]);
    }
  }
}

namespace {

void note_kind_to_class(int line, std::uint16_t kind) { msi_items[line].class_flags |= kind; }

std::uint16_t kind_of_class(int c) {
  switch (c) {
    case 1: return NOTE_PROMOTION;
    case 2: return NOTE_INTERPOSITION;
    case 3: return NOTE_CAPTURE_ORDER;
    default: return NOTE_RANGE;
  }
}

// First ply from `from` at which line i's node and line r's node hold the same position.
int meeting_ply(int i, int r, int from) {
  const msi& m = msi_items[i];
  const msi& ref = msi_items[r];
  for (int k = from; msi_node(m, k); ++k) {
    if (same_node_keys(msi_node(m, k), msi_node(ref, k))) return k;
  }
  return -1;
}

// Compares the plies strictly between k and m; with m = k + 1 there are none and the result is
// true.
bool equal_between(int i, int r, int k, int m) {
  for (int p = k + 1; p < m; ++p) {
    if (msi_compare_at_ply(i, r, p) != 0) return false;
  }
  return true;
}

// The class bit is set even when add_note finds no room, so an omitted note still affects whether
// print_solutions prints the line.
void record_note(int line, std::uint16_t kind, int ply, int end) {
  add_note(line, kind, ply, end);
  note_kind_to_class(line, kind);
}

// Both lines reach the same final position, so each difference is a detour. One line can yield
// several notes, one for each stretch between parting and meeting again.
void compare_same_end(int i, int r) {
  const msi& m = msi_items[i];
  const msi& ref = msi_items[r];
  for (int k = 1; k < tree_depth && msi_node(m, k) && msi_node(ref, k); ++k) {
    int c = msi_compare_at_ply(i, r, k);
    if (c == 0) continue;
    if (k + 1 == tree_depth) {
      record_note(i, NOTE_PRE_LAST, k, 0);
      return;
    }
    int meet = meeting_ply(i, r, k + 1);
    if (meet < 0) return;
    std::uint16_t kind = kind_of_class(c);
    // Last ply of the differing stretch: parting at ply 3 and meeting at ply 7 gives 6. It is at
    // least k, so a range note has a nonzero end, while 0 says that the kind alone describes the
    // difference.
    int end = meet - 1;
    if (c == 1 || c == 2) end = 0;
    // Another origin counts as a mere capture order only if the moves up to the meeting ply are
    // equal; otherwise the whole stretch is noted as a range.
    if (c == 3) {
      if (equal_between(i, r, k, meet)) {
        end = 0;
      } else {
        kind = NOTE_RANGE;
      }
    }
    record_note(i, kind, k, end);
    // The loop's increment continues after the meeting ply.
    k = meet;
  }
}

// Finds the first ply that differs from the reference and records at most one note. Differences in
// the last two plies are left to the end, where they have kinds of their own.
void compare_other_end(int i, int r, int pass) {
  const msi& m = msi_items[i];
  const msi& ref = msi_items[r];
  for (int k = 1; k <= tree_depth - 2; ++k) {
    if (!msi_node(m, k) && !msi_node(ref, k)) return;
    int c = msi_compare_at_ply(i, r, k);
    if (c == 0) continue;
    if (!msi_node(m, k)) return;  // the line ends inside the reference line
    if (c >= 1 && c <= 3) {
      int meet = meeting_ply(i, r, k + 1);
      // A small difference that leads back to the reference position is not a separate variation.
      // Pass 1 ends here without a note.
      if (meet >= 0 && (c != 3 || equal_between(i, r, k, meet))) {
        if (pass == 0) record_note(i, kind_of_class(c), k, 0);
        return;
      }
    }
    // A true result gives a variation, recorded in pass 0 only; a false one gives a cook, recorded
    // in either pass.
    if (attacker_moves_at(rule_kind, length, k)) {
      if (pass == 0) record_note(i, NOTE_VARIATION, k, 0);
    } else {
      record_note(i, NOTE_COOK, k, 0);
    }
    return;
  }
  // Reached only when no ply up to tree_depth - 2 differs. The later of the two remaining plies is
  // looked at only if the earlier one agrees or is absent.
  if (m.final->depth != ref.final->depth) return;
  const int last = tree_depth;
  if (last >= 2 && msi_node(m, last - 1) && msi_compare_at_ply(i, r, last - 1) != 0) {
    record_note(i, NOTE_PRE_LAST, last - 1, 0);
  } else if (last >= 1 && msi_node(m, last) && msi_compare_at_ply(i, r, last) != 0) {
    record_note(i, NOTE_LAST, last, 0);
  }
}

}  // namespace

void classify_alternative_lines(int pass) {
  if (!note_table_ready) init_note_table();
  if (msi_last < 0) return;
  // The reference is the first marked record, or in a main pass record 0, where
  // classify_mate_phases has put the main line.
  int r = 0;
  for (int i = 0; i <= msi_last; ++i) {
    if (marked(i)) {
      r = i;
      break;
    }
  }
  for (int i = 0; i <= msi_last; ++i) {
    if (i == r || marked(i)) continue;
    if (same_end(msi_items[i], msi_items[r])) {
      compare_same_end(i, r);
    } else {
      compare_other_end(i, r, pass);
    }
  }
  sort_note_table();
}

void analyze_mate_sequences(int pass) {
  // The order matters: grouping reads the leftover marks, both steps move records, and the
  // comparison stores indexes that must not change afterwards.
  rank_leftover_hands();
  int representatives = classify_mate_phases();
  classify_alternative_lines(pass);
  if (representatives > 0 && pass == 0) print_message("変化別詰・非限定を除去します...\n\n", 1, 9, verbosity >= 1 ? 1 : 0);
}

void print_solutions(node* root, int pass) {
  run_state = RS_PRINT;
  build_msi_array(root, pass);
  analyze_mate_sequences(pass);
  // The cook pass ends with its notes; its lines are not printed as solutions.
  if (pass == 1) return;
  for (int i = 0; i <= msi_last; ++i) {
    const msi& m = msi_items[i];
    // Bits from 256 upwards come from the note kinds, since the leftover and similarity marks stay
    // within the low byte.
    if (marked(i) || m.class_flags >= 256) continue;
    ++solutions;
    // path_phase still holds the line replayed last, so this one must be played before its end
    // position is printed.
    replay_line(m);
    if (!out_problem_only) {
      if (!no_board) {
        print_status_line(stdout, -1);
        std::fputs("\n\n", stdout);
      }
      if (output_file) {
        print_status_line(output_file, -1);
        std::fputs("\n\n", output_file);
      }
    }
    int d = line_end_depth(m);
    TOVU_CHECK(d < path_size);
    print_solution_both(path_phase[d]);
  }
}

// ---- note texts ----

int format_note_move(const move* mv, char* text, const move* previous, int side) {
  const char* same = previous && previous->to == mv->to ? "同" : "";
  const bool other = (mv->flags & MV_OTHER_SIDE) != 0;
  const char* name = short_name(mv->pc);
  // The alternative king name goes to one side only: side 1 for an ordinary move, side 0 for one
  // with MV_OTHER_SIDE.
  if (mv->pc == PC_OU && king_alt_name && (other ? side == 0 : side == 1)) name = king_alt_name;
  int n = std::snprintf(text, NOTE_MOVE_TEXT_SIZE, other ? "%d%sv%s" : "%d%s%s", square_number(mv->to), same, name);
  if (n < 0) n = 0;
  auto append = [&](const char* s) {
    int k = std::snprintf(text + n, NOTE_MOVE_TEXT_SIZE - static_cast<std::size_t>(n), "%s", s);
    if (k > 0) n = std::min(n + k, static_cast<int>(NOTE_MOVE_TEXT_SIZE) - 1);
  };
  // snprintf returns the length the full text would have had. Without this limit the remaining
  // size computed in append would wrap to a huge value.
  if (n >= static_cast<int>(NOTE_MOVE_TEXT_SIZE)) n = static_cast<int>(NOTE_MOVE_TEXT_SIZE) - 1;
  if (mv->flags & MV_PROMOTE) append("成");
  if (mv->from == NOP) {
    append("打");
  } else {
    char origin[16];
    // A move from 77 ends in "<77"; a drop ends in 打 instead.
    std::snprintf(origin, sizeof origin, "<%d", square_number(mv->from));
    append(origin);
  }
  return n;
}

namespace {

// Cuts off what does not fit and keeps the text terminated. The text must already be terminated on
// entry, which is why format_note_text clears its first byte.
void append_text(char* text, std::size_t size, const char* s) {
  std::size_t n = std::strlen(text);
  if (n + 1 < size) std::snprintf(text + n, size - n, "%s", s);
}

void append_note_move(int i, char* text, std::size_t size) {
  const note_entry& e = note_table[i];
  const move* mv = line_move(e);
  if (!mv) return;
  char buf[NOTE_MOVE_TEXT_SIZE];
  format_note_move(mv, buf, line_previous_move(e), attacker_moves_at(rule_kind, length, e.ply));
  append_text(text, size, buf);
}

}  // namespace

// Joins neighbouring unprinted notes of the same kind and ply that drop pieces on one square: X, Y
// and Z on 34 become "34[XYZ]打". Returns the index of the last note used, which is i when there is
// nothing to join.
int format_interposition_run(int i, const note_entry& note, const node* ndp, const move* mv, const move* previous,
                             char* text, std::size_t size) {
  (void)ndp;
  (void)previous;
  int last = i;
  if (mv && mv->from == NOP) {
    while (last + 1 <= note_last) {
      const note_entry& e = note_table[last + 1];
      const move* m2 = line_move(e);
      if ((e.kind & NOTE_PRINTED) || (e.kind & ~NOTE_PRINTED) != (note.kind & ~NOTE_PRINTED) || e.ply != note.ply ||
          !m2 || m2->from != NOP || m2->to != mv->to) {
        break;
      }
      ++last;
    }
  }
  if (last == i) {
    append_note_move(i, text, size);
    return i;
  }
  char buf[NOTE_TEXT_SIZE];
  std::snprintf(buf, sizeof buf, "%d[%s%s", square_number(mv->to), short_name(mv->pc), short_name(line_move(note_table[i + 1])->pc));
  append_text(text, size, buf);
  for (int k = i + 2; k <= last; ++k) append_text(text, size, short_name(line_move(note_table[k])->pc));
  append_text(text, size, "]打");
  // The joined notes are done with, while note i itself is left for the caller to mark.
  for (int k = i + 1; k <= last; ++k) note_table[k].kind |= NOTE_PRINTED;
  return last;
}

// Writes one line of text and returns the last note it covers, so the caller can skip those joined
// into it.
int format_note_text(int i, char* text, std::size_t size) {
  TOVU_CHECK(i >= 0 && i <= note_last);
  const note_entry& e = note_table[i];
  const std::uint16_t kind = e.kind & ~NOTE_PRINTED;
  const node* ndp = e.line >= 0 && e.line <= msi_last ? msi_node(msi_items[e.line], e.ply) : nullptr;
  char head[64];
  text[0] = 0;
  int last = i;
  // Depends on the numeric order of the kinds: NOTE_RANGE and above are the non-unique move
  // orders, so the kinds tested further down must lie below it.
  if (kind >= NOTE_RANGE) {
    std::snprintf(head, sizeof head, "非限定：%d手目〔", static_cast<int>(e.ply));
    append_text(text, size, head);
    append_note_move(i, text, size);
    if (e.end != 0) {
      std::snprintf(head, sizeof head, "〕から%d手目まで\n", static_cast<int>(e.end));
      append_text(text, size, head);
    } else {
      append_text(text, size, "〕");
      append_text(text, size, kind == NOTE_PROMOTION ? "成生" : kind == NOTE_INTERPOSITION ? "合駒" : "獲順");
      append_text(text, size, "\n");
    }
  } else if (kind == NOTE_COOK) {
    std::snprintf(head, sizeof head, "余詰：%d手目〔", static_cast<int>(e.ply));
    append_text(text, size, head);
    append_note_move(i, text, size);
    append_text(text, size, "〕以下");
    if (ndp) {
      // The ply at which the cook ends, shown only beyond the declared length: depth 3 with 6
      // steps gives 9, which is printed when decl_length is 7.
      int end = ndp->depth + ndp->steps;
      if (end > decl_length) {
        std::snprintf(head, sizeof head, " %d手", end);
        append_text(text, size, head);
      }
    }
    append_text(text, size, "\n");
  } else if (kind == NOTE_VARIATION || kind == NOTE_PRE_LAST) {
    if (kind == NOTE_VARIATION) {
      std::snprintf(head, sizeof head, "変化：%d手目〔", static_cast<int>(e.ply));
      append_text(text, size, head);
    } else {
      append_text(text, size, "最終手前変化〔");
    }
    last = format_interposition_run(i, e, ndp, line_move(e), line_previous_move(e), text, size);
    append_text(text, size, kind == NOTE_VARIATION ? "〕以下\n" : "〕\n");
  } else if (kind == NOTE_LAST) {
    append_text(text, size, "最終手余詰〔");
    append_note_move(i, text, size);
    append_text(text, size, "〕\n");
  }
  return last;
}

void print_solution_notes() {
  bool any = false;
  char text[NOTE_TEXT_SIZE];
  // One sweep over the table for the kinds that `wanted` accepts. The printed bit keeps a note
  // from appearing in a later sweep or a later call.
  auto print_kinds = [&](bool (*wanted)(std::uint16_t)) {
    for (int i = 0; i <= note_last; ++i) {
      note_entry& e = note_table[i];
      if ((e.kind & NOTE_PRINTED) || !wanted(e.kind)) continue;
      // Read before the printed bit is set, as the equality would fail afterwards.
      const bool cook = e.kind == NOTE_COOK;
      int last = format_note_text(i, text, sizeof text);
      e.kind |= NOTE_PRINTED;
      print_message(text, 1, 0, 1);
      if (cook) ++cook_count;
      any = true;
      i = last;
    }
  };
  print_kinds([](std::uint16_t k) { return k >= NOTE_VARIATION; });
  print_kinds([](std::uint16_t k) { return k == NOTE_PRE_LAST; });
  print_kinds([](std::uint16_t k) { return k == NOTE_LAST; });
  if (notes_omitted > 0) {
    // Cooks without room in the table still count. Both counters are cleared so that a later call
    // does not add them again.
    cook_count += cooks_omitted;
    print_message("（注記の一部を省略しました）\n", 1, 0, 1);
    notes_omitted = 0;
    cooks_omitted = 0;
    any = true;
  }
  if (any) print_message("\n", 0, 0, 1);
}

// Looks among path_node[ply] and the siblings after it for the node with the position's keys; null
// when there is none. Bit 0x8000 marks nodes already handed out.
node* find_path_node(const phase* position, int mode) {
  const int ply = position->depth;
  TOVU_CHECK(ply >= 0 && ply < path_size);
  node* last = nullptr;
  for (node* n = path_node[ply]; n; n = n->sibling) {
    if (n->board_key != position->board_key || n->hand_key != position->hand_key) continue;
    if (mode == 0) {
      n->flags |= 0x8000;
      return n;
    }
    // Outside mode 0, repeated calls hand out matching siblings one after another and count each
    // as a cook.
    if (!(n->flags & 0x8000)) {
      ++cook_count;
      n->flags |= 0x8000;
      return n;
    }
    last = n;
  }
  // All matches were marked: the last one loses its mark and is returned without being counted.
  if (last) last->flags &= static_cast<std::uint16_t>(~0x8000u);
  return last;
}

}  // namespace tovu
