/*
 * Precomputes, for each piece code, side and square, the squares it can reach: byte lists of
 * leaps, lists of rays or paths, and boards with those squares marked. `build_move_tables` starts
 * afresh and runs `build_piece_tables` over the codes in `used_pcs` order, so a code can borrow
 * tables from an earlier one with equal vectors, as recorded in `built`. Lists and boards come
 * from growing pools whose blocks are freed together, not one by one. A finished build can be
 * saved as a byte image and put back at the same addresses.
 */
#include "pieces/move_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/run_state.h"
#include "pieces/piece.h"

namespace tovu {

// These tables have one entry for each square 0..80 and one for 81, which stands for no square.
std::uint8_t* hi_near_tbl[82];
std::uint8_t* yo_near_tbl[82];
std::uint8_t* hi_line_tbl[82];
std::uint8_t* yo_line_tbl[82];
std::uint8_t* lion_tbl[82];
std::uint8_t* king_step_tbl[82];
std::uint8_t* leap_source_tbl[82];
std::uint8_t* ride_source_tbl[82];
// Each row 0..80 is a permutation of the 81 squares that begins with the square itself.
std::uint8_t sq_order[82][82];
// Goes up whenever tables are built, forgotten, released or restored, so a copy kept beside
// derived data tells whether that data is out of date.
std::uint32_t movement_generation = 0;
move_vector leap_vectors_in_play[MAX_VECTORS_IN_PLAY];
move_vector ride_vectors_in_play[MAX_VECTORS_IN_PLAY];
int leap_vectors_in_play_count;
int ride_vectors_in_play_count;

namespace {

// Never destroyed, so the blocks stay reachable until the process ends.
struct kept_block {
  void* at;
  std::size_t bytes;
};
// The order of the blocks matters: the saved image covers the first ones, and later ones are freed
// on restore.
std::vector<kept_block>& kept_blocks() {
  static auto* blocks = new std::vector<kept_block>;
  return *blocks;
}

// --- pools -------------------------------------------------------------------------
constexpr int BOARDS_PER_CHUNK = 82;
// Counted in bytes, while RIDE_CHUNK counts pointers. A longer list gets a chunk of its own size.
constexpr int LEAP_CHUNK = 10000;
constexpr int RIDE_CHUNK = 1000;

std::uint8_t* board_chunk = nullptr;
int boards_left = 0;

std::uint8_t* leap_chunk_end = nullptr;
std::uint8_t* leap_pos = nullptr;   // the current list's terminator
std::uint8_t* leap_free = nullptr;  // first free byte
// How many more entries may be appended to the open list.
int leap_reserve = 0;

std::uint8_t** ride_chunk_end = nullptr;
std::uint8_t** ride_pos = nullptr;
std::uint8_t** ride_free = nullptr;
int ride_reserve = 0;

// Reached when a list is extended beyond the count it was opened with, or before one was opened.
[[noreturn]] void pool_misuse(const char* what) {
  std::fprintf(stderr, "%s: %s移動先領域処理に異常がありました...\n", program_name, what);
  exit_program(2);
}

// --- the state of each code's last build ---------------------------------------------
struct built_info {
  // A snapshot of what the tables were made from. Sharing tests compare against it and not against
  // the code's current row, which may have changed since.
  bool built;
  std::uint32_t mt;
  bool null_leap;
  const move_vector* leaps[2];
  const move_vector* rides[2];
  // False means the board pointers may be borrowed from the other side or another code, so they
  // must be copied before new marks are made.
  bool attack_owned[2];
};
built_info built[PIECE_CODES];
// One map per code and side, kept when a code is cleared so that a rebuild reuses it and the pool
// does not grow.
std::uint8_t* dead_store[PIECE_CODES][2];

// The lists of leap_source_tbl and ride_source_tbl (not in the pools) and the vectors in
// play they were last built from: they follow those vectors alone.
struct source_lists {
  // -1 differs from any real count and so forces the first build.
  int leaps = -1, rides = -1;
  move_vector leap[MAX_VECTORS_IN_PLAY];
  move_vector ride[MAX_VECTORS_IN_PLAY];
  std::uint8_t leap_lists[82][MAX_VECTORS_IN_PLAY + 1];
  std::uint8_t ride_lists[82][MAX_VECTORS_IN_PLAY + 1];
};
source_lists sources;

// A square is file * 9 + rank, so square 40 is file 4, rank 4.
int file_of(int s) { return s / 9; }
int rank_of(int s) { return s % 9; }
// File and rank are tested apart, so a step can't wrap: square 8 plus one rank gives -1, not 9. A
// start of -1 or 81 also gives -1, which lets steps be chained.
int step(int s, int df, int dr) {
  if (s < 0 || s > 80) return -1;
  int f = file_of(s) + df, r = rank_of(s) + dr;
  if (f < 0 || f > 8 || r < 0 || r > 8) return -1;
  return f * 9 + r;
}

// These return references to the per-code pointers, each of which leads to 82 entries. The
// pointers must have been allocated before an entry is touched.
std::uint8_t**& leap_tbl(int side, int pc) { return side ? yo_leap_tbl[pc] : hi_leap_tbl[pc]; }
std::uint8_t**& attack_tbl(int side, int pc) { return side ? yo_attack_tbl[pc] : hi_attack_tbl[pc]; }
std::uint8_t***& ride_tbl(int side, int pc) { return side ? yo_ride_tbl[pc] : hi_ride_tbl[pc]; }
std::uint8_t***& aux_tbl(int side, int pc) { return side ? yo_aux_tbl[pc] : hi_aux_tbl[pc]; }

const fp_type& row_of(int pc) { return fp_table[PIECE(pc).fp_id]; }
const move_vector* leaps_of(int pc, int side) { return side ? row_of(pc).yo_leaps : row_of(pc).hi_leaps; }
const move_vector* rides_of(int pc, int side) { return side ? row_of(pc).yo_rides : row_of(pc).hi_rides; }
bool null_leap(int pc) { return (static_cast<std::uint32_t>(PIECE(pc).attr) & B_PA_NULL_LEAP) != 0; }

// Order counts here, because the tables list their squares in vector order.
bool same_vectors(const move_vector* a, const move_vector* b, bool with_limit) {
  int n = vector_count(a);
  if (n != vector_count(b)) return false;
  for (int i = 0; i < n; ++i) {
    if (a[i].dfile != b[i].dfile || a[i].drank != b[i].drank) return false;
    if (with_limit && a[i].limit != b[i].limit) return false;
  }
  return true;
}

// An empty byte list / an empty pointer list.
std::uint8_t* empty_leap_list() { return alloc_leap_dests(1); }
// Gives n null slots that can be indexed by square, plus the terminator. Each append clears the
// next slot and uses one unit of the reserve.
std::uint8_t** pointer_block(int n) {
  std::uint8_t** p = alloc_ride_dests(n);
  std::uint8_t** start = p;
  for (int i = 0; i < n; ++i) {
    *p = nullptr;
    p = alloc_ride_dests(0);
  }
  return start;
}

// Each square overwrites the terminator, and the append then writes a new one behind it: squares
// 10 and 19 become the bytes 10, 19, 0xff.
std::uint8_t* make_list(const std::vector<int>& squares) {
  std::uint8_t* p = alloc_leap_dests(static_cast<int>(squares.size()) + 1);
  std::uint8_t* start = p;
  for (int s : squares) {
    *p = static_cast<std::uint8_t>(s);
    p = alloc_leap_dests(0);
  }
  return start;
}

// The inner lists come from the leap pool, so building them doesn't disturb the pointer list that
// is open in the ride pool.
std::uint8_t** make_list_of_lists(const std::vector<std::vector<int>>& lists) {
  std::uint8_t** p = alloc_ride_dests(static_cast<int>(lists.size()) + 1);
  std::uint8_t** start = p;
  for (const auto& l : lists) {
    *p = make_list(l);
    p = alloc_ride_dests(0);
  }
  return start;
}

// The squares that a table entry reaches: leap list and every ray or path.
void mark_list(std::uint8_t* board, const std::uint8_t* list) {
  // Marks are added and nothing is cleared, so several parts can build up on one board. A null
  // list marks nothing.
  for (; list && *list != 0xff; ++list) board[*list] = 0xff;
}
void mark_rays(std::uint8_t* board, std::uint8_t** rays) {
  for (; rays && *rays; ++rays) mark_list(board, *rays);
}

// --- attack boards -------------------------------------------------------------------
// Makes pc's boards of this side its own before new squares are marked.
void own_attack_boards(int side, int pc) {
  std::uint8_t**& t = attack_tbl(side, pc);
  // Entry 0 stands for the whole table: either all boards are set or none.
  if (built[pc].attack_owned[side] && t[0]) return;
  for (int s = 0; s < 82; ++s) {
    std::uint8_t* b = alloc_dest_board();
    // Copying keeps the marks of the borrowed boards, while their owner no longer sees later
    // changes.
    if (t[s]) std::memcpy(b, t[s], 82);
    t[s] = b;
  }
  built[pc].attack_owned[side] = true;
}

// Marks squares of one movement part in pc's boards, sharing when pc has none yet and a
// pure earlier code of the family has boards for the same vectors.
using part_marker = void (*)(std::uint8_t* board, int side, int pc, int s);
// The markers read the finished lists, so a part's lists must be built before its boards.
void mark_leap_part(std::uint8_t* board, int side, int pc, int s) { mark_list(board, leap_tbl(side, pc)[s]); }
void mark_ride_part(std::uint8_t* board, int side, int pc, int s) { mark_rays(board, ride_tbl(side, pc)[s]); }

// How the vectors of a family are compared for sharing.
struct family_rule {
  std::uint32_t family;
  bool use_leaps;   // the leap list holds the family's vectors (leaps, Shan, Mao legs)
  bool with_limit;  // `limit` compared
  bool leap_rule;   // leap boards: at least one vector and equal NULL_LEAP bits
};
const move_vector* family_vectors(const family_rule& f, int pc, int side) {
  return f.use_leaps ? leaps_of(pc, side) : rides_of(pc, side);
}
// Reads the snapshot of the earlier code, whereas `family_vectors` reads the current row of the
// code being built.
const move_vector* built_vectors(const family_rule& f, int c, int side) {
  return f.use_leaps ? built[c].leaps[side] : built[c].rides[side];
}

// Marks the squares of one movement part in pc's boards of one side. Without boards yet,
// the defender takes the attacker's boards of a symmetric part, or either side takes the
// boards of an earlier code that holds this family only and has the same vectors.
void attack_boards_for_part(int side, int pc, part_marker mark, const family_rule& f) {
  std::uint8_t**& t = attack_tbl(side, pc);
  // Sharing is possible for the first part alone. Once a leap part has set the boards, a ride part
  // has to add its marks to them.
  if (!t[0]) {
    // Relies on side 0 having been done first for this part.
    if (side == 1 && same_vectors(family_vectors(f, pc, 1), family_vectors(f, pc, 0), f.with_limit) &&
        attack_tbl(0, pc)[0]) {
      std::memcpy(t, attack_tbl(0, pc), 82 * sizeof(std::uint8_t*));
      built[pc].attack_owned[1] = false;
      return;
    }
    // The scan ends at pc itself, so borrowing goes from earlier codes to later ones.
    for (int j = 0; used_pcs[j] != pc && used_pcs[j] != 0xff; ++j) {
      int c = used_pcs[j];
      if (!built[c].built || !(static_cast<std::uint32_t>(PIECE(c).attr) & B_PA_DEFINED)) continue;
      // MT_LONG_LEAP is masked out so that it doesn't count as a second family. Another family's
      // bit rules the code out, since its boards would hold that family's squares too.
      std::uint32_t cmt = built[c].mt & ~MT_LONG_LEAP;
      if (!(cmt & f.family) || (cmt & ~f.family)) continue;
      if (f.leap_rule && (vector_count(family_vectors(f, pc, side)) == 0 || built[c].null_leap != null_leap(pc))) {
        continue;
      }
      if (!same_vectors(built_vectors(f, c, side), family_vectors(f, pc, side), f.with_limit)) continue;
      if (!attack_tbl(side, c)[0]) continue;
      std::memcpy(t, attack_tbl(side, c), 82 * sizeof(std::uint8_t*));
      built[pc].attack_owned[side] = false;
      return;
    }
  }
  // The defender's boards may still be the attacker's: they get their own first.
  if (side == 0 && yo_attack_tbl[pc][0] && yo_attack_tbl[pc][0] == t[0]) own_attack_boards(1, pc);
  own_attack_boards(side, pc);
  // Board 81 gets no marks and stays empty.
  for (int s = 0; s < 81; ++s) mark(t[s], side, pc, s);
}

// Leap lists ignore the limit, so it isn't compared here. In the other families it sets the length
// of a ray or path, and lists that differ in it can't share.
const family_rule LEAP_FAMILY = {MT_LEAP | MT_LION, true, false, true};
const family_rule SHAN_FAMILY = {MT_SHAN, true, true, false};
const family_rule MAO_FAMILY = {MT_MAO, true, true, false};
const family_rule RIDE_FAMILY = {MT_RIDE_KINDS, false, true, false};
const family_rule BENT_FAMILY = {MT_BENT_HOPPERS, false, true, false};
const family_rule CIRCULAR_FAMILY = {MT_CIRCULAR, false, true, false};

// --- leap lists ----------------------------------------------------------------------
void build_leap_lists(int side, int pc) {
  std::uint8_t** t = leap_tbl(side, pc);
  // A defender with the same vectors takes the attacker's lists, so side 0 must be built first.
  if (side == 1 && same_vectors(leaps_of(pc, 1), leaps_of(pc, 0), false)) {
    std::memcpy(t, leap_tbl(0, pc), 82 * sizeof(std::uint8_t*));
    return;
  }
  for (int j = 0; used_pcs[j] != pc && used_pcs[j] != 0xff; ++j) {
    int c = used_pcs[j];
    if (!built[c].built || !(static_cast<std::uint32_t>(PIECE(c).attr) & B_PA_DEFINED)) continue;
    // Other movement kinds of the earlier code don't matter here, unlike for the boards, as these
    // lists hold leaps alone.
    if (!(built[c].mt & (MT_LEAP | MT_LION))) continue;
    if (built[c].null_leap != null_leap(pc)) continue;
    if (!same_vectors(built[c].leaps[side], leaps_of(pc, side), false)) continue;
    std::memcpy(t, leap_tbl(side, c), 82 * sizeof(std::uint8_t*));
    return;
  }
  const move_vector* v = leaps_of(pc, side);
  for (int s = 0; s < 81; ++s) {
    std::vector<int> d;
    for (int i = 0; v[i].dfile || v[i].drank; ++i) {
      int q = step(s, v[i].dfile, v[i].drank);
      // Leaps off the board are left out: from square 0 the eight neighbour steps leave three, to
      // 1, 9 and 10.
      if (q >= 0) d.push_back(q);
    }
    // A null leap lets the piece stay, so its own square is added as a destination.
    if (null_leap(pc)) d.push_back(s);
    t[s] = make_list(d);
  }
  t[81] = empty_leap_list();
}

// These boards are common to all codes, so they are allocated once and then collect marks.
void ensure_boards(std::uint8_t** tbl) {
  if (tbl[0]) return;
  for (int k = 0; k < 82; ++k) tbl[k] = alloc_dest_board();
}

// The two sides use each other's lists because their vectors are negated: the squares a defender
// reaches from s are those from which an attacker reaches s. With an attacker step of (0,-1),
// square 40 is marked on the attacker's board of square 39. Marks are not taken back when a code
// is forgotten, so the boards may show more than the present codes can do.
void mark_near_boards(int pc) {
  ensure_boards(hi_near_tbl);
  ensure_boards(yo_near_tbl);
  for (int s = 0; s < 81; ++s) {
    mark_list(hi_near_tbl[s], yo_leap_tbl[pc][s]);
    mark_list(yo_near_tbl[s], hi_leap_tbl[pc][s]);
  }
}

// The same reversal for rays. Whole rays are marked to their end, with no regard to pieces
// standing in between.
void mark_line_boards(int pc) {
  ensure_boards(hi_line_tbl);
  ensure_boards(yo_line_tbl);
  for (int s = 0; s < 81; ++s) {
    mark_rays(hi_line_tbl[s], yo_ride_tbl[pc][s]);
    mark_rays(yo_line_tbl[s], hi_ride_tbl[pc][s]);
  }
}

// --- rays, stepped paths, circular paths ---------------------------------------------
bool share_ride_table(int side, int pc, const family_rule& f) {
  std::uint8_t*** t = ride_tbl(side, pc);
  // The limit is compared in every case, because the table holds full rays or paths.
  if (side == 1 && same_vectors(family_vectors(f, pc, 1), family_vectors(f, pc, 0), true)) {
    std::memcpy(t, ride_tbl(0, pc), 82 * sizeof(std::uint8_t**));
    return true;
  }
  for (int j = 0; used_pcs[j] != pc && used_pcs[j] != 0xff; ++j) {
    int c = used_pcs[j];
    if (!built[c].built || !(static_cast<std::uint32_t>(PIECE(c).attr) & B_PA_DEFINED)) continue;
    std::uint32_t cmt = built[c].mt;
    // the earlier code's ride table must hold this family's rays or paths
    bool same_family = f.family == MT_SHAN ? (cmt & MT_SHAN) && !(cmt & (MT_LEAP | MT_LION))
                                           : (cmt & f.family) != 0;
    if (!same_family) continue;
    if (!same_vectors(built_vectors(f, c, side), family_vectors(f, pc, side), true)) continue;
    std::memcpy(t, ride_tbl(side, c), 82 * sizeof(std::uint8_t**));
    return true;
  }
  return false;
}

// Holds one ray without squares, not zero rays, so a reader may look at the first ray's first byte
// without a null test.
std::uint8_t** empty_ray_list() {
  std::vector<std::vector<int>> one(1);
  return make_list_of_lists(one);
}

void build_ride_rays(int side, int pc) {
  if (share_ride_table(side, pc, RIDE_FAMILY)) return;
  std::uint8_t*** t = ride_tbl(side, pc);
  const move_vector* v = rides_of(pc, side);
  for (int s = 0; s < 81; ++s) {
    std::vector<std::vector<int>> rays;
    for (int i = 0; v[i].dfile || v[i].drank; ++i) {
      // Zero means no limit: nine steps are more than the eight that fit on the board.
      int n = v[i].limit ? v[i].limit : 9;
      std::vector<int> ray;
      int q = s;
      // From square 40 the vector (0,1) gives 41, 42, 43, 44 and then leaves the board.
      for (int k = 0; k < n; ++k) {
        q = step(q, v[i].dfile, v[i].drank);
        if (q < 0) break;
        ray.push_back(q);
      }
      // Directions blocked by the edge at once are dropped, so a square's list can start with the
      // null terminator.
      if (!ray.empty()) rays.push_back(ray);
    }
    t[s] = make_list_of_lists(rays);
  }
  t[81] = empty_ray_list();
}

// Stepped leaps (kind S): the vectors are the leap list, `limit` the number of steps.
void build_stepped_leaps(int side, int pc) {
  if (share_ride_table(side, pc, SHAN_FAMILY)) return;
  std::uint8_t*** t = ride_tbl(side, pc);
  const move_vector* v = leaps_of(pc, side);
  for (int s = 0; s < 81; ++s) {
    std::vector<std::vector<int>> paths;
    for (int i = 0; v[i].dfile || v[i].drank; ++i) {
      int n = v[i].limit ? v[i].limit : 1;
      // The path counts only if its last square is on the board; the squares between then are too,
      // and need no test. From square 0, (0,2) with limit 3 gives 2, 4, 6, but with limit 5 it
      // would end on rank 10 and is left out.
      if (step(s, v[i].dfile * n, v[i].drank * n) < 0) continue;
      std::vector<int> path;
      int q = s;
      for (int k = 0; k < n; ++k) {
        q = step(q, v[i].dfile, v[i].drank);
        path.push_back(q);
      }
      paths.push_back(path);
    }
    t[s] = make_list_of_lists(paths);
  }
  t[81] = empty_ray_list();
}

void build_ride_paths(int side, int pc) {
  if (share_ride_table(side, pc, CIRCULAR_FAMILY)) return;
  std::uint8_t*** t = ride_tbl(side, pc);
  const move_vector* v = rides_of(pc, side);
  int nv = vector_count(v);
  for (int s = 0; s < 81; ++s) {
    std::vector<std::vector<int>> paths;
    for (int i = 0; i < nv; ++i) {
      // Every vector starts two paths, one turning through the list forwards and one backwards.
      for (int dir = 0; dir < 2; ++dir) {
        // Without a limit a path may take one full turn of the list.
        int limit = v[i].limit ? v[i].limit : nv;
        std::vector<int> path;
        int q = s;
        for (int k = 1; k <= limit; ++k) {
          // The backward index is lifted above zero because % keeps the sign in C++: with eight
          // vectors and i = 0 the steps use 0, 7, 6 and so on.
          int idx = dir == 0 ? (i + k - 1) % nv : ((i - k + 1) % nv + nv) % nv;
          q = step(q, v[idx].dfile, v[idx].drank);
          if (q < 0 || q == s) break;  // off the board, or back on its own square
          path.push_back(q);
        }
        if (path.empty()) continue;
        bool dup = false;
        // Both directions share their first step, so paths cut short after it are equal and are
        // stored once. A square keeps at most 16 paths.
        for (const auto& p : paths) dup = dup || p == path;
        if (!dup && paths.size() < 16) paths.push_back(path);
      }
    }
    t[s] = make_list_of_lists(paths);
  }
  t[81] = empty_ray_list();
}

// --- Mao / Moa -----------------------------------------------------------------------
void build_mao_tables(int pc) {
  // The attacker's legs alone are read; both sides end up with the same tables.
  const move_vector* legs = leaps_of(pc, 0);
  std::uint8_t*** paths = ride_tbl(0, pc);
  std::uint8_t*** aux = aux_tbl(0, pc);
  std::uint8_t** leap = leap_tbl(0, pc);
  for (int s = 0; s < 81; ++s) {
    std::vector<std::vector<int>> ps;
    // Indexed by leg square. Squares that are not a leg keep a null entry.
    std::uint8_t** a = pointer_block(82);
    std::vector<int> dests;
    for (int i = 0; legs[i].dfile || legs[i].drank; ++i) {
      int df = legs[i].dfile, dr = legs[i].drank;
      int tq = step(s, df, dr);
      if (tq < 0) continue;
      // Each leg is a path of one square. The attack and line boards are marked from these paths,
      // so they show the legs and not the landing squares.
      ps.push_back({tq});
      std::vector<int> next;
      if (df == 0 || dr == 0) {
        // A leg of (1,0) goes on by (1,1) or (1,-1), which makes (2,1) and (2,-1) in total.
        int pf = dr, pr = df;  // perpendicular unit
        for (int sg : {1, -1}) {
          int q = step(tq, df + sg * pf, dr + sg * pr);
          if (q >= 0) next.push_back(q);
        }
      } else {
        // A diagonal leg of (1,1) goes on straight, to (2,1) or (1,2).
        for (int q : {step(tq, df, 0), step(tq, 0, dr)}) {
          if (q >= 0) next.push_back(q);
        }
      }
      a[tq] = make_list(next);
      dests.insert(dests.end(), next.begin(), next.end());
    }
    paths[s] = make_list_of_lists(ps);
    aux[s] = a;
    TOVU_CHECK(dests.size() <= 32);
    leap[s] = make_list(dests);
  }
  paths[81] = empty_ray_list();
  aux[81] = pointer_block(82);
  leap[81] = empty_leap_list();
  // Must come before `mark_line_boards`, which reads the ride tables of both sides.
  std::memcpy(yo_ride_tbl[pc], paths, 82 * sizeof(std::uint8_t**));
  std::memcpy(yo_aux_tbl[pc], aux, 82 * sizeof(std::uint8_t**));
  std::memcpy(yo_leap_tbl[pc], leap, 82 * sizeof(std::uint8_t*));
  attack_boards_for_part(0, pc, mark_ride_part, MAO_FAMILY);
  std::memcpy(yo_attack_tbl[pc], hi_attack_tbl[pc], 82 * sizeof(std::uint8_t*));
  built[pc].attack_owned[1] = false;
  mark_line_boards(pc);
}

// --- bent hoppers --------------------------------------------------------------------
void build_bent_hopper_tables(int pc, std::uint32_t kind) {
  // The rays must exist before the boards. What gets marked are the squares along them, where a
  // hurdle may stand, not the landing squares.
  for (int side = 0; side < 2; ++side) build_ride_rays(side, pc);
  for (int side = 0; side < 2; ++side) attack_boards_for_part(side, pc, mark_ride_part, BENT_FAMILY);
  mark_line_boards(pc);
  const move_vector* v = rides_of(pc, 0);
  std::uint8_t*** aux = aux_tbl(0, pc);
  for (int s = 0; s < 81; ++s) {
    std::uint8_t** a = pointer_block(82);
    for (int i = 0; v[i].dfile || v[i].drank; ++i) {
      int df = v[i].dfile, dr = v[i].drank;
      int q = s;
      // Walks to the edge whatever the vector's limit, so each square of the line has an entry for
      // a hurdle standing there.
      for (;;) {
        q = step(q, df, dr);
        if (q < 0) break;
        std::vector<std::pair<int, int>> turns;
        bool diag = df != 0 && dr != 0;
        if (kind == MT_MOOSE) {
          // Turns by 45 degrees past the hurdle: (1,0) becomes (1,1) or (1,-1), and (1,1) becomes
          // (1,0) or (0,1).
          if (!diag) turns = {{df + dr, dr + df}, {df - dr, dr - df}};
          else turns = {{df, 0}, {0, dr}};
        } else if (kind == MT_EAGLE) {
          // Turns by 90 degrees: (1,0) becomes (0,1) or (0,-1).
          if (!diag) turns = {{dr, df}, {-dr, -df}};
          else turns = {{df, -dr}, {-df, dr}};
        } else if (kind == MT_SPARROW) {
          // Turns by 135 degrees, partly back: (1,0) becomes (-1,1) or (-1,-1).
          if (!diag) turns = {{-df + dr, -dr + df}, {-df - dr, -dr - df}};
          else turns = {{-df, 0}, {0, -dr}};
        } else {
          // Turns straight back, landing just before the hurdle; for a hurdle next to the start,
          // that is the start square.
          turns = {{-df, -dr}};
        }
        std::vector<int> land;
        for (auto [tf, tr] : turns) {
          int l = step(q, tf, tr);
          if (l >= 0) land.push_back(l);
        }
        a[q] = make_list(land);
      }
    }
    aux[s] = a;
  }
  aux[81] = pointer_block(82);
  // The landings come from the attacker's vectors and serve both sides.
  std::memcpy(yo_aux_tbl[pc], aux, 82 * sizeof(std::uint8_t**));
}

// --- equihoppers ---------------------------------------------------------------------
void build_equihopper_tables(int pc) {
  // For these codes the leap table is not a list. Entry [s][t] is the landing square for a hurdle
  // on t, so code that walks 0xff-ended lists must not read it.
  std::uint8_t** leap = leap_tbl(0, pc);
  std::uint8_t** att = attack_tbl(0, pc);
  std::uint8_t*** ride = ride_tbl(0, pc);
  std::uint8_t*** aux = aux_tbl(0, pc);
  for (int s = 0; s < 82; ++s) {
    std::uint8_t* map = alloc_dest_board();
    // 81 means that a hurdle on this square gives no landing.
    std::memset(map, 81, 82);
    std::uint8_t* board = alloc_dest_board();
    std::vector<int> landings, line_landings, hurdles, line_hurdles;
    std::vector<std::vector<int>> between;
    if (s < 81) {
      for (int t = 0; t < 81; ++t) {
        if (t == s) continue;
        int df = file_of(t) - file_of(s), dr = rank_of(t) - rank_of(s);
        // The landing mirrors the start through the hurdle: from square 0 over square 10 it is
        // square 20.
        int m = step(s, 2 * df, 2 * dr);
        if (m < 0) continue;
        map[t] = static_cast<std::uint8_t>(m);
        // Landings are marked 1 and hurdles 2. A square that is both keeps the value written last.
        board[m] = 1;
        board[t] = 2;
        landings.push_back(m);
        hurdles.push_back(t);
        int adf = std::abs(df), adr = std::abs(dr);
        // True for straight or diagonal lines with the hurdle at least two squares away; with an
        // adjacent hurdle there is nothing else in between to check.
        bool line = (df == 0 || dr == 0 || adf == adr) && (adf > adr ? adf : adr) >= 2;
        if (line) {
          line_landings.push_back(m);
          line_hurdles.push_back(t);
          int uf = (df > 0) - (df < 0), ur = (dr > 0) - (dr < 0);
          std::vector<int> b;
          // Collects the squares that lie between start and landing, without the hurdle: start 0,
          // hurdle 2 and landing 4 give 1 and 3.
          for (int q = step(s, uf, ur); q != m; q = step(q, uf, ur)) {
            if (q != t) b.push_back(q);
          }
          between.push_back(b);
        }
      }
    }
    leap[s] = map;
    att[s] = board;
    // The order is fixed: list 0 has all landings, list 1 the line landings, and list 2 + i the
    // squares between for line landing i. The hurdle lists in the aux table run parallel to the
    // first two.
    std::vector<std::vector<int>> r = {landings, line_landings};
    r.insert(r.end(), between.begin(), between.end());
    ride[s] = make_list_of_lists(r);
    aux[s] = make_list_of_lists({hurdles, line_hurdles});
  }
  built[pc].attack_owned[0] = true;
  std::memcpy(yo_leap_tbl[pc], leap, 82 * sizeof(std::uint8_t*));
  std::memcpy(yo_attack_tbl[pc], att, 82 * sizeof(std::uint8_t*));
  std::memcpy(yo_ride_tbl[pc], ride, 82 * sizeof(std::uint8_t**));
  std::memcpy(yo_aux_tbl[pc], aux, 82 * sizeof(std::uint8_t**));
  built[pc].attack_owned[1] = false;
}

// --- dead squares --------------------------------------------------------------------
bool has_any_vector(int pc) {
  // The attacker's lists are enough to decide this for both sides when the defender's are their
  // negation.
  const fp_type& r = row_of(pc);
  return vector_count(r.hi_leaps) || vector_count(r.hi_rides) || null_leap(pc);
}

// Finds the squares where a piece would have no move at all. In a map 0xff is alive and 0 is dead,
// and a null map means alive everywhere. An attacker whose single step is (0,-1) is dead on rank
// 0.
void build_dead_squares(int pc, bool neutral_merge) {
  bool dead_any = false;
  for (int side = 0; side < 2; ++side) {
    std::uint8_t alive[82] = {};
    bool all_alive = true;
    for (int s = 0; s < 81; ++s) {
      const std::uint8_t* l = leap_tbl(side, pc)[s];
      std::uint8_t** rays = ride_tbl(side, pc)[s];
      // The last test is for the single empty ray that stands in where a code has no rides.
      bool a = (l && *l != 0xff) || (rays && rays[0] && rays[0][0] != 0xff);
      alive[s] = a ? 0xff : 0;
      all_alive = all_alive && a;
    }
    std::uint8_t*& map = side ? yo_dead_tbl[pc] : hi_dead_tbl[pc];
    if (all_alive) {
      map = nullptr;
      continue;
    }
    if (!dead_store[pc][side]) {
      dead_store[pc][side] = static_cast<std::uint8_t*>(pool_calloc(82, 1, "行き処のない駒領域"));
    }
    map = dead_store[pc][side];
    std::memcpy(map, alive, 82);
    // A code without any vector or null leap is dead on every square but doesn't get the
    // attribute.
    if (has_any_vector(pc)) dead_any = true;
  }
  // Either side may move a neutral piece, so a square stays dead only when it is dead for both.
  if (neutral_merge && (static_cast<std::uint32_t>(PIECE(pc).attr) & B_PA_NEUTRAL)) {
    if (!hi_dead_tbl[pc] || !yo_dead_tbl[pc]) {
      hi_dead_tbl[pc] = yo_dead_tbl[pc] = nullptr;  // alive everywhere for one side
      dead_any = false;
    } else {
      bool any = false;
      for (int s = 0; s < 81; ++s) {
        // The OR keeps 0 just where both maps have 0; both sides then hold the merged result.
        std::uint8_t m = hi_dead_tbl[pc][s] | yo_dead_tbl[pc][s];
        hi_dead_tbl[pc][s] = yo_dead_tbl[pc][s] = m;
        any = any || m == 0;
      }
      dead_any = dead_any && any;
    }
  }
  if (dead_any) PIECE(pc).attr |= static_cast<std::int32_t>(B_PA_DEAD_SQ);
}

// Vectors that differ in the limit alone count as one, and the first is kept. Once the list is
// full, further vectors are left out.
void add_distinct(move_vector* list, int& count, const move_vector* v) {
  for (int i = 0; v[i].dfile || v[i].drank; ++i) {
    bool found = false;
    for (int j = 0; j < count && !found; ++j) found = list[j].dfile == v[i].dfile && list[j].drank == v[i].drank;
    if (!found && count < MAX_VECTORS_IN_PLAY) list[count++] = v[i];
  }
}

// Clears pointers, not the boards and lists behind them, so other codes that borrowed them are
// unaffected.
void clear_code_tables(int pc) {
  for (int side = 0; side < 2; ++side) {
    std::memset(leap_tbl(side, pc), 0, 82 * sizeof(std::uint8_t*));
    std::memset(attack_tbl(side, pc), 0, 82 * sizeof(std::uint8_t*));
    std::memset(ride_tbl(side, pc), 0, 82 * sizeof(std::uint8_t**));
    std::memset(aux_tbl(side, pc), 0, 82 * sizeof(std::uint8_t**));
  }
  hi_dead_tbl[pc] = yo_dead_tbl[pc] = nullptr;
  built[pc] = built_info{};
}

void build_square_proximity_order() {
  std::vector<move_vector> leaps, rides;
  auto add = [](std::vector<move_vector>& l, const move_vector* v) {
    for (int i = 0; v[i].dfile || v[i].drank; ++i) {
      bool found = false;
      for (auto& w : l) found = found || (w.dfile == v[i].dfile && w.drank == v[i].drank);
      if (!found) l.push_back(v[i]);
    }
  };
  for (int j = 0; used_pcs[j] != 0xff; ++j) {
    int pc = used_pcs[j];
    std::uint32_t a = static_cast<std::uint32_t>(PIECE(pc).attr);
    if (!(a & B_PA_DEFINED) || !(a & B_PA_PIECE)) continue;
    // The defender's vectors lead from s to the squares from which an attacker could reach it, so
    // those squares come early in the order.
    add(leaps, row_of(pc).yo_leaps);
    add(rides, row_of(pc).yo_rides);
  }
  auto cheb = [](int df, int dr) { return std::max(std::abs(df), std::abs(dr)); };
  for (int s = 0; s < 81; ++s) {
    int f = file_of(s), r = rank_of(s);
    int n = 0;
    bool seen[81] = {};
    // A square keeps the place where it was first put, and -1 for off the board is ignored.
    auto put = [&](int q) {
      if (q < 0 || seen[q]) return;
      seen[q] = true;
      sq_order[s][n++] = static_cast<std::uint8_t>(q);
    };
    put(s);
    for (int dr : {1, 0, -1}) {
      for (int df : {-1, 0, 1}) {
        if (df || dr) put(step(s, df, dr));
      }
    }
    // For each distance the leaps come before the rides. A ride vector fits when the distance is a
    // multiple of its own length: (1,0) reaches distance 3 with k = 3, while (2,2) has no square
    // there.
    for (int d = 2; d <= 8; ++d) {
      for (auto& v : leaps) {
        if (cheb(v.dfile, v.drank) == d) put(step(s, v.dfile, v.drank));
      }
      for (auto& v : rides) {
        int m = cheb(v.dfile, v.drank);
        if (m > d || d % m) continue;
        int k = d / m;
        put(step(s, v.dfile * k, v.drank * k));
      }
    }
    // Adds what no vector reached, ring by ring. Eight rings cover the board even from a corner,
    // so the count must come to 81.
    for (int d = 2; d <= 8; ++d) {
      for (int rr = r + d; rr >= r - d; --rr) {
        for (int ff = f - d; ff <= f + d; ++ff) {
          if (cheb(ff - f, rr - r) != d || ff < 0 || ff > 8 || rr < 0 || rr > 8) continue;
          put(ff * 9 + rr);
        }
      }
    }
    TOVU_CHECK(n == 81);
  }
}

// Drops the pointers without freeing: the blocks stay in `kept_blocks` until the pools are
// released. `sources` is left alone, as it lies outside the pools.
void reset_pools_and_globals() {
  board_chunk = nullptr;
  boards_left = 0;
  leap_chunk_end = leap_pos = leap_free = nullptr;
  leap_reserve = 0;
  ride_chunk_end = ride_pos = ride_free = nullptr;
  ride_reserve = 0;
  for (auto* t : {hi_near_tbl, yo_near_tbl, hi_line_tbl, yo_line_tbl, lion_tbl, king_step_tbl, leap_source_tbl,
                  ride_source_tbl}) {
    std::memset(t, 0, 82 * sizeof(std::uint8_t*));
  }
  std::memset(sq_order, 0, sizeof sq_order);
  std::memset(built, 0, sizeof built);
  std::memset(dead_store, 0, sizeof dead_store);
  leap_vectors_in_play_count = ride_vectors_in_play_count = 0;
}

// --- the image of a whole build ------------------------------------------------------
// The tables' globals and the contents of the pool blocks as the last whole build left
// them; the blocks themselves stay, so every pointer of the image still holds.
struct table_image {
  bool saved = false;
  std::size_t blocks = 0;           // the first kept blocks, which the image covers
  std::vector<unsigned char> bytes;  // the globals, then the blocks' contents in turn
};
table_image& image() {
  static auto* i = new table_image;
  return *i;
}

struct region {
  void* at;
  std::size_t size;
};

// Every global of this file that a whole build sets (movement_generation only goes up).
template <typename F>
void for_each_table_region(F f) {
  // Saving and restoring both walk this list, and the image has no headers, so the order and sizes
  // must be the same each time. The pool positions are included, so allocation goes on from the
  // point where the save was made.
  const region regions[] = {
      {hi_near_tbl, sizeof hi_near_tbl},
      {yo_near_tbl, sizeof yo_near_tbl},
      {hi_line_tbl, sizeof hi_line_tbl},
      {yo_line_tbl, sizeof yo_line_tbl},
      {lion_tbl, sizeof lion_tbl},
      {king_step_tbl, sizeof king_step_tbl},
      {leap_source_tbl, sizeof leap_source_tbl},
      {ride_source_tbl, sizeof ride_source_tbl},
      {sq_order, sizeof sq_order},
      {leap_vectors_in_play, sizeof leap_vectors_in_play},
      {ride_vectors_in_play, sizeof ride_vectors_in_play},
      {&leap_vectors_in_play_count, sizeof leap_vectors_in_play_count},
      {&ride_vectors_in_play_count, sizeof ride_vectors_in_play_count},
      {&board_chunk, sizeof board_chunk},
      {&boards_left, sizeof boards_left},
      {&leap_chunk_end, sizeof leap_chunk_end},
      {&leap_pos, sizeof leap_pos},
      {&leap_free, sizeof leap_free},
      {&leap_reserve, sizeof leap_reserve},
      {&ride_chunk_end, sizeof ride_chunk_end},
      {&ride_pos, sizeof ride_pos},
      {&ride_free, sizeof ride_free},
      {&ride_reserve, sizeof ride_reserve},
      {built, sizeof built},
      {dead_store, sizeof dead_store},
  };
  for (const region& r : regions) f(r.at, r.size);
  // The number of blocks must be set before the walk begins.
  for (std::size_t i = 0; i < image().blocks; ++i) f(kept_blocks()[i].at, kept_blocks()[i].bytes);
}

}  // namespace

// Pointers into the pools that were handed out earlier must not be used after this.
void release_table_pools() {
  ++movement_generation;
  for (const kept_block& b : kept_blocks()) std::free(b.at);
  kept_blocks().clear();
  // An image refers to block addresses, so it can't outlive the blocks.
  image().saved = false;
  image().blocks = 0;
  image().bytes.clear();
  image().bytes.shrink_to_fit();
  reset_pools_and_globals();
}

void save_table_image() {
  table_image& im = image();
  // Set before the walk, which uses it to know how many blocks to copy.
  im.blocks = kept_blocks().size();
  im.bytes.clear();
  for_each_table_region([&](void* at, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(at);
    im.bytes.insert(im.bytes.end(), p, p + size);
  });
  im.saved = true;
}

// Returns false if nothing was saved, and then changes nothing. Otherwise everything built since
// the save is lost.
bool restore_table_image() {
  table_image& im = image();
  if (!im.saved) return false;
  ++movement_generation;
  std::vector<kept_block>& kept = kept_blocks();
  // Blocks added after the save are freed, and nothing in the image points to them. The older
  // blocks keep their addresses and get their contents back.
  for (std::size_t i = im.blocks; i < kept.size(); ++i) std::free(kept[i].at);
  kept.resize(im.blocks);
  const unsigned char* from = im.bytes.data();
  for_each_table_region([&](void* at, std::size_t size) {
    std::memcpy(at, from, size);
    from += size;
  });
  return true;
}

void* pool_calloc(std::size_t n, std::size_t size, const char* area) {
  // A request for zero bytes may return null from calloc, which would look like a failure here.
  if (n == 0) n = 1;
  if (size == 0) size = 1;
  void* p = std::calloc(n, size);
  if (!p) fatal_memory_error(area);
  // Recording the block hands it to the pools, so callers must not free it. Its contents also
  // become part of the next image.
  kept_blocks().push_back({p, n * size});
  return p;
}

char* pool_strdup(const char* text, const char* area) {
  std::size_t len = std::strlen(text);
  auto* p = static_cast<char*>(pool_calloc(len + 1, 1, area));
  // The terminator isn't copied, as the zeroed block already supplies it.
  std::memcpy(p, text, len);
  return p;
}

// A chunk holds 82 boards, just enough for one code's table of one side.
std::uint8_t* alloc_dest_board() {
  if (boards_left == 0) {
    board_chunk = static_cast<std::uint8_t*>(pool_calloc(BOARDS_PER_CHUNK, 82, "移動先盤面領域"));
    boards_left = BOARDS_PER_CHUNK;
  }
  std::uint8_t* b = board_chunk;
  board_chunk += 82;
  --boards_left;
  std::memset(b, 0, 82);
  return b;
}

// With n of 1 or more this opens a new list and returns its first slot. With 0 it moves to the
// next slot of the open list; the caller fills the slot it has before asking for the next.
std::uint8_t* alloc_leap_dests(int n) {
  if (n >= 1) {
    // room for n entries and the terminator
    if (!leap_free || leap_chunk_end - leap_free < n + 1) {
      int size = n + 1 > LEAP_CHUNK ? n + 1 : LEAP_CHUNK;
      leap_free = static_cast<std::uint8_t*>(pool_calloc(size, 1, "跳び移動先領域"));
      leap_chunk_end = leap_free + size;
    }
    leap_pos = leap_free;
    *leap_pos = 0xff;
    // The next list starts right after the present terminator, so reserve that was not used costs
    // nothing. An older list can't be extended once another has been opened.
    leap_free = leap_pos + 1;
    leap_reserve = n;
    return leap_pos;
  }
  if (leap_reserve <= 0 || !leap_pos) pool_misuse("跳び");
  --leap_reserve;
  ++leap_pos;
  *leap_pos = 0xff;
  leap_free = leap_pos + 1;
  return leap_pos;
}

// Works like `alloc_leap_dests`, with pointers for entries and null as the terminator.
std::uint8_t** alloc_ride_dests(int n) {
  if (n >= 1) {
    if (!ride_free || ride_chunk_end - ride_free < n + 1) {
      int size = n + 1 > RIDE_CHUNK ? n + 1 : RIDE_CHUNK;
      ride_free = static_cast<std::uint8_t**>(pool_calloc(size, sizeof(std::uint8_t*), "走り移動先領域"));
      ride_chunk_end = ride_free + size;
    }
    ride_pos = ride_free;
    *ride_pos = nullptr;
    ride_free = ride_pos + 1;
    ride_reserve = n;
    return ride_pos;
  }
  if (ride_reserve <= 0 || !ride_pos) pool_misuse("走り");
  --ride_reserve;
  ++ride_pos;
  *ride_pos = nullptr;
  ride_free = ride_pos + 1;
  return ride_pos;
}

bool piece_tables_built(int pc) { return pc >= 0 && pc < PIECE_CODES && built[pc].built; }

void forget_piece_tables(int pc) {
  ++movement_generation;
  // Without allocated tables there is nothing to clear, and clearing would write through null.
  if (pc < 0 || pc >= PIECE_CODES || !hi_leap_tbl[pc]) return;
  clear_code_tables(pc);
}

// Vectors are added and not removed: those of a forgotten code stay until the next whole build or
// restore.
void register_piece_vectors(int pc) {
  std::uint32_t mt = PIECE(pc).move_type;
  if (mt & MT_LEAP) add_distinct(leap_vectors_in_play, leap_vectors_in_play_count, row_of(pc).hi_leaps);
  if (mt & (MT_SHAN | MT_RIDE | MT_GRASSHOPPER | MT_SPARROW | MT_EAGLE | MT_MOOSE | MT_HAMSTER)) {
    add_distinct(ride_vectors_in_play, ride_vectors_in_play_count, row_of(pc).hi_rides);
  }
}

void build_piece_tables(int pc) {
  ++movement_generation;
  // The sharing loops walk `used_pcs` up to this code, so it has to be listed there first.
  TOVU_CHECK(in_used_pcs(pc));
  clear_code_tables(pc);  // fresh tables: nothing shared is ever changed for this code
  // `build_dead_squares` can set this bit but doesn't clear it, so an old value would otherwise
  // survive.
  PIECE(pc).attr &= ~static_cast<std::int32_t>(B_PA_DEAD_SQ);
  std::uint32_t mt = PIECE(pc).move_type;
  built_info& b = built[pc];
  // A code takes at most one branch here and one in the chain below, so it can join a leap part
  // with a ride part, whose squares add up on the same boards.
  if (mt & (MT_LEAP | MT_LION)) {
    build_leap_lists(0, pc);
    build_leap_lists(1, pc);
    attack_boards_for_part(0, pc, mark_leap_part, LEAP_FAMILY);
    attack_boards_for_part(1, pc, mark_leap_part, LEAP_FAMILY);
    mark_near_boards(pc);
  } else if (mt & MT_SHAN) {
    build_stepped_leaps(0, pc);
    build_stepped_leaps(1, pc);
    attack_boards_for_part(0, pc, mark_ride_part, SHAN_FAMILY);
    attack_boards_for_part(1, pc, mark_ride_part, SHAN_FAMILY);
    mark_line_boards(pc);
  } else if (mt & MT_MAO) {
    build_mao_tables(pc);
  }
  if (mt & MT_RIDE_KINDS) {
    build_ride_rays(0, pc);
    build_ride_rays(1, pc);
    attack_boards_for_part(0, pc, mark_ride_part, RIDE_FAMILY);
    attack_boards_for_part(1, pc, mark_ride_part, RIDE_FAMILY);
    mark_line_boards(pc);
  } else if (mt & MT_SPARROW) {
    build_bent_hopper_tables(pc, MT_SPARROW);
  } else if (mt & MT_EAGLE) {
    build_bent_hopper_tables(pc, MT_EAGLE);
  } else if (mt & MT_MOOSE) {
    build_bent_hopper_tables(pc, MT_MOOSE);
  } else if (mt & MT_HAMSTER) {
    build_bent_hopper_tables(pc, MT_HAMSTER);
  } else if (mt & MT_EQUIHOPPERS) {
    build_equihopper_tables(pc);
  } else if (mt & MT_CIRCULAR) {
    build_ride_paths(0, pc);
    build_ride_paths(1, pc);
    attack_boards_for_part(0, pc, mark_ride_part, CIRCULAR_FAMILY);
    attack_boards_for_part(1, pc, mark_ride_part, CIRCULAR_FAMILY);
    mark_line_boards(pc);
  }
  // Every per-square table has an empty item at NOP.
  for (int side = 0; side < 2; ++side) {
    if (!leap_tbl(side, pc)[81]) leap_tbl(side, pc)[81] = empty_leap_list();
    if (!ride_tbl(side, pc)[81]) ride_tbl(side, pc)[81] = empty_ray_list();
    if (!attack_tbl(side, pc)[81]) {
      // a code without any movement: empty boards everywhere
      if (!attack_tbl(side, pc)[0]) own_attack_boards(side, pc);
      else attack_tbl(side, pc)[81] = alloc_dest_board();
    }
    for (int s = 0; s < 81; ++s) {
      // Squares left without an entry use the empty item of square 81, so readers don't need a
      // null test.
      if (!leap_tbl(side, pc)[s] && !(mt & MT_EQUIHOPPERS)) leap_tbl(side, pc)[s] = leap_tbl(side, pc)[81];
      if (!ride_tbl(side, pc)[s]) ride_tbl(side, pc)[s] = ride_tbl(side, pc)[81];
    }
  }
  // The hoppers left out here keep null maps, which count as alive everywhere; whether they can
  // move depends on hurdles.
  if (!(mt & (MT_BENT_HOPPERS | MT_EQUIHOPPERS))) {
    build_dead_squares(pc, true);
  }
  register_piece_vectors(pc);
  // Filled in last, when the tables are complete, for the sharing tests of later codes.
  b.built = true;
  b.mt = mt;
  b.null_leap = null_leap(pc);
  for (int side = 0; side < 2; ++side) {
    b.leaps[side] = leaps_of(pc, side);
    b.rides[side] = rides_of(pc, side);
  }
}

void build_vector_source_lists() {
  const std::size_t leap_bytes = static_cast<std::size_t>(leap_vectors_in_play_count) * sizeof(move_vector);
  const std::size_t ride_bytes = static_cast<std::size_t>(ride_vectors_in_play_count) * sizeof(move_vector);
  source_lists& sl = sources;
  // The counts are compared first, so that the byte comparisons cover the same length on both
  // sides.
  if (sl.leaps != leap_vectors_in_play_count || sl.rides != ride_vectors_in_play_count ||
      std::memcmp(sl.leap, leap_vectors_in_play, leap_bytes) != 0 ||
      std::memcmp(sl.ride, ride_vectors_in_play, ride_bytes) != 0) {
    for (int s = 0; s < 82; ++s) {
      int nl = 0, nr = 0;
      if (s < 81) {
        for (int i = 0; i < leap_vectors_in_play_count; ++i) {
          // The vector is subtracted to find the square a move comes from: for (0,-1) and square
          // 39 that is 40.
          int q = step(s, -leap_vectors_in_play[i].dfile, -leap_vectors_in_play[i].drank);
          if (q >= 0) sl.leap_lists[s][nl++] = static_cast<std::uint8_t>(q);
        }
        for (int i = 0; i < ride_vectors_in_play_count; ++i) {
          // Just one step back is stored, the last square of a ride before its target.
          int q = step(s, -ride_vectors_in_play[i].dfile, -ride_vectors_in_play[i].drank);
          if (q >= 0) sl.ride_lists[s][nr++] = static_cast<std::uint8_t>(q);
        }
      }
      sl.leap_lists[s][nl] = 0xff;
      sl.ride_lists[s][nr] = 0xff;
    }
    sl.leaps = leap_vectors_in_play_count;
    sl.rides = ride_vectors_in_play_count;
    std::memcpy(sl.leap, leap_vectors_in_play, leap_bytes);
    std::memcpy(sl.ride, ride_vectors_in_play, ride_bytes);
  }
  // Set on every call, even when the lists are unchanged, because a whole build resets these
  // pointers to null.
  for (int s = 0; s < 82; ++s) {
    leap_source_tbl[s] = sl.leap_lists[s];
    ride_source_tbl[s] = sl.ride_lists[s];
  }
}

// The steps depend on each other: the pools are reset, the per-code tables allocated and the
// standard pieces registered before a code can be built. The source tables stay null here until
// `build_vector_source_lists` fills them.
void build_move_tables() {
  ++movement_generation;
  reset_pools_and_globals();
  std::memset(hand_pcs, 0xff, sizeof hand_pcs);
  alloc_piece_tables();
  register_standard_pieces();
  // Follows `used_pcs` order, so each code finds the earlier ones finished and can borrow from
  // them.
  for (int j = 0; used_pcs[j] != 0xff; ++j) {
    int pc = used_pcs[j];
    std::uint32_t a = static_cast<std::uint32_t>(PIECE(pc).attr);
    if ((a & B_PA_DEFINED) && (a & B_PA_PIECE)) build_piece_tables(pc);
  }
  for (int s = 0; s < 82; ++s) {
    lion_tbl[s] = alloc_dest_board();
    // Points at the list of PC_OU and is no copy, so that code must have been built by now.
    king_step_tbl[s] = hi_leap_tbl[PC_OU][s];
    mark_list(lion_tbl[s], hi_leap_tbl[PC_OU][s]);
  }
  build_square_proximity_order();
  move_types_used = 0;
}

}  // namespace tovu
