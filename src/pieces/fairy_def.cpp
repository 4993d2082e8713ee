/*
 * Reads the text form of a fairy piece and turns it into a row of fp_table. parse_piece_definition
 * cuts the text into a piece_def_record, find_fp_by_target picks the row that the target names,
 * and apply_piece_definition fills the slot's row from the record and its base type. Movement text
 * runs through parse_move_vectors, which splits it at '|', expands shorthands and merges the
 * result into the row's lists. A refusal is printed and returned as -1 with the row left as far as
 * it got, so undoing it is up to the caller.
 */
#include "pieces/fairy_def.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/text.h"
#include "pieces/fairy_slot.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "pieces/piece.h"

namespace tovu {

// Indexed by id - FP_F1, so entries 0 to 8 belong to the F slots and 9 to 17 to the P slots.
// parse_move_vectors stores the upper-cased text here and format_ef_option writes it back out.
char slot_vector_texts[18][VECTOR_TEXT_SIZE];
// Movement text of the D slots, indexed by id - FP_D0. It stays unparsed until
// apply_piece_definition builds a row whose base is that D slot.
char env_vector_texts[9][VECTOR_TEXT_SIZE];

namespace {

// The cast matters where char is signed: a byte such as 0x83 would otherwise arrive as a negative
// number.
bool lead(char c) { return sjis_lead_byte(static_cast<unsigned char>(c)); }
bool letter(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// End of a field: the first character boundary at or after `from` holding a byte of
// `ends`, a newline or the end of the text.
int field_end(const char* s, int from, const char* ends) {
  // A trail byte can equal a separator: "ァ" is 0x83 0x40, and 0x40 is '@'. Stepping two bytes over
  // a lead byte keeps it from ending the field. A lead byte right before the terminator steps by
  // one, so the walk cannot jump past the end.
  int i = from;
  while (s[i] && s[i] != '\n' && !std::strchr(ends, s[i])) i += lead(s[i]) && s[i + 1] ? 2 : 1;
  return i;
}

// Overwrites a consumed field in place instead of removing it. Offsets into the work copy
// therefore still fit the typed text, and '_' ends the neighbouring fields because it is in each
// of the end sets the parser uses.
void blank_out(char* s, int from, int to) {
  for (int i = from; i < to && s[i]; ++i) s[i] = '_';
}

int fail(const def_error_format& f, const char* msg) {
  print_def_error(f, msg);
  return -1;
}

bool has_letter(const char* s, char c) { return std::strchr(s, c) != nullptr; }

// The king's row keeps its code at index 3, the other rows at index 1. The test of names[0] before
// names[1] stops at the null end of an empty list, and a row without a code yields "".
const char* code_of_row(int b) {
  const fp_type& r = fp_table[b];
  if (b == FP_OU) return r.names[3];
  return r.names && r.names[0] && r.names[1] ? r.names[1] : "";
}

void copy_field(char* dst, std::size_t size, const char* src, int len) {
  // A length outside the buffer is clamped, not refused: for size 8 at most 7 bytes are copied and
  // the last one is left for the terminator. `size` must be at least 1.
  if (len < 0) len = 0;
  if (static_cast<std::size_t>(len) >= size) len = static_cast<int>(size) - 1;
  std::memcpy(dst, src, len);
  dst[len] = 0;
}

// --- vector lists --------------------------------------------------------------------
const move_vector* keep_list(const std::vector<move_vector>& v, const char* area) {
  // Empty lists share one object, so a row holds a readable list even when the piece has no
  // vectors of that sort.
  if (v.empty()) return empty_vector_list;
  // One element more than the vectors: the zeroed tail is the (0, 0) entry at which to_vec stops.
  auto* p = static_cast<move_vector*>(pool_calloc(v.size() + 1, sizeof(move_vector), area));
  std::memcpy(p, v.data(), v.size() * sizeof(move_vector));
  return p;
}

std::vector<move_vector> to_vec(const move_vector* l) {
  std::vector<move_vector> v;
  // (0, 0) is the end mark of a stored list, so it can never be an element of one. A null list
  // reads as empty.
  for (int i = 0; l && (l[i].dfile || l[i].drank); ++i) v.push_back(l[i]);
  return v;
}

// The limit takes part in the comparison: (0, -1) with limit 0 and (0, -1) with limit 3 count as
// different here.
bool contains3(const std::vector<move_vector>& l, const move_vector& m) {
  for (auto& w : l) {
    if (w.dfile == m.dfile && w.drank == m.drank && w.limit == m.limit) return true;
  }
  return false;
}

// Merges `add` into a row list: kept in order, new (dfile, drank) appended; the same
// (dfile, drank) with another limit is refused with `conflict`.
int merge_into(const move_vector** row_list, const std::vector<move_vector>& add, const char* conflict,
               const char* area, const def_error_format& f) {
  // The merge works on a copy and hands the row a new block at the end. The old block must stay as
  // it is, because copy_fp_definition lets several rows point to the same list; a refusal also
  // leaves this list pointer unchanged.
  std::vector<move_vector> out = to_vec(*row_list);
  for (const auto& m : add) {
    bool found = false;
    for (const auto& w : out) {
      if (w.dfile == m.dfile && w.drank == m.drank) {
        // With (0, -1) limit 3 in the row, adding (0, -1) limit 5 is refused, while adding limit 3
        // again changes nothing.
        if (w.limit != m.limit) return fail(f, conflict);
        found = true;
      }
    }
    if (!found) out.push_back(m);
  }
  *row_list = keep_list(out, area);
  return 0;
}

// The defender's list becomes the attacker's when both hold the same vectors, limits too.
void share_symmetric(const move_vector* hi, const move_vector** yo) {
  std::vector<move_vector> a = to_vec(hi), b = to_vec(*yo);
  // Equal sizes plus "each of b is in a" prove equal sets, since merged lists hold no (dfile,
  // drank) twice. The order of the vectors may differ.
  if (a.size() != b.size() || a.empty()) return;
  for (auto& m : b) {
    if (!contains3(a, m)) return;
  }
  *yo = hi;
}

// The defender sees the board turned by half a circle, so both signs flip and the limit stays: (1,
// -2, 0) becomes (-1, 2, 0).
std::vector<move_vector> negated(const std::vector<move_vector>& v) {
  std::vector<move_vector> n;
  for (auto& m : v) n.push_back({-m.dfile, -m.drank, m.limit});
  return n;
}

// Takes the vectors from the attacker's side and derives the defender's by negation. Both are
// merged into what the row already holds, so vectors borrowed with '=' earlier in the same text
// remain.
int set_piece_move_vectors(int id, const std::vector<move_vector>& leaps, const std::vector<move_vector>& rides,
                           const def_error_format& f) {
  fp_type& r = fp_table[id];
  const char* conflict = "移動ベクトル不備－同ベクトル値で異なる有効距離";
  if (merge_into(&r.hi_leaps, leaps, conflict, "移動先ベクトル配列領域", f) != 0) return -1;
  if (merge_into(&r.hi_rides, rides, conflict, "移動先ベクトル配列領域", f) != 0) return -1;
  std::vector<move_vector> hl = to_vec(r.hi_leaps);
  for (auto& m : to_vec(r.hi_rides)) {
    // "+0-1|+0-1R" is refused here: the leap and the unlimited ride both read (0, -1, 0).
    // merge_into cannot see this, as it looks at one list at a time.
    if (contains3(hl, m)) return fail(f, "移動ベクトル不備－跳びと走りとで同じベクトル値");
  }
  if (merge_into(&r.yo_leaps, negated(leaps), conflict, "受方跳ね移動先ベクトル領域", f) != 0) return -1;
  if (merge_into(&r.yo_rides, negated(rides), conflict, "受方走り移動先ベクトル領域", f) != 0) return -1;
  // Has to follow both merges, because it compares the finished lists.
  share_symmetric(r.hi_leaps, &r.yo_leaps);
  share_symmetric(r.hi_rides, &r.yo_rides);
  return 0;
}

int popcount(std::uint32_t x) {
  int n = 0;
  // x & (x - 1) drops the lowest set bit, so the loop runs once per set bit.
  for (; x; x &= x - 1) ++n;
  return n;
}

// The kind mixtures that a row may not hold (after a token or a borrowing).
int check_kind_mix(std::uint32_t mt, const def_error_format& f) {
  // `mt` is the union of the kinds already in the row and the ones about to be added. Callers test
  // it before storing it, which also catches a mixture that builds up over several tokens.
  if (popcount(mt & MT_RIDE_KINDS) > 1) return fail(f, "移動ベクトル不備－走り・ホップ系混在");
  if ((mt & MT_HOP_KINDS) && (mt & (MT_LEAP | MT_SHAN))) return fail(f, "移動ベクトル不備－跳び＆跳々／ホップ系混在");
  if ((mt & MT_SHAN) && (mt & (MT_LEAP | MT_RIDE))) return fail(f, "移動ベクトル不備－跳び・走り＆跳々混在");
  // Mao tables are built only for a Mao alone.
  if ((mt & MT_MAO) && (mt & ~(MT_MAO | MT_LONG_LEAP))) {
    return fail(f, "移動ベクトル不備－獅子系、Rose系、一部のホップ系不可");
  }
  return 0;
}

// Tokens of one text are gathered here and reach the row together, after the last of them has
// parsed.
struct parse_lists {
  std::vector<move_vector> leaps, rides;
};

// The same rule as merge_into, but among the tokens of one text: "+0-1R3|+0-1R5" is refused
// because the limits 3 and 5 disagree.
int add_parsed(std::vector<move_vector>& l, const move_vector& m, const def_error_format& f) {
  for (auto& w : l) {
    if (w.dfile == m.dfile && w.drank == m.drank) {
      if (w.limit != m.limit) return fail(f, "移動ベクトル不備－同ベクトル値で異なる有効距離");
      return 0;  // the same vector twice counts once
    }
  }
  l.push_back(m);
  return 0;
}

// A token is sign, digit, sign, digit, then an optional kind letter and limit: "+2-1R3" gives
// dfile 2, drank -1, a ride with limit 3. Without a limit digit the limit is 0.
int parse_token(int id, const char* p, parse_lists& pl, const def_error_format& f) {
  fp_type& r = fp_table[id];
  // The tests go from left to right, so a token that is too short fails at its terminator before a
  // later byte is read.
  if (p[0] != '+' && p[0] != '-') return fail(f, "移動ベクトル値符号不備");
  if (p[1] < '0' || p[1] > '8') return fail(f, "移動ベクトル値不備");
  if (p[2] != '+' && p[2] != '-') return fail(f, "移動ベクトル値不備");
  if (p[3] < '0' || p[3] > '8') return fail(f, "移動ベクトル値不備");
  move_vector m{(p[1] - '0') * (p[0] == '-' ? -1 : 1), (p[3] - '0') * (p[2] == '-' ? -1 : 1), 0};
  char k = p[4];
  char c = k ? p[5] : 0;
  std::uint32_t bit = 0;
  bool ride = false;
  auto count_digit = [&](const char* msg, bool required) -> int {
    // Limits run from 2 to 8. A kind with an optional limit accepts "R" and "R3" but refuses "R0",
    // "R1" and "R9"; 'S' must have a digit.
    if (c >= '2' && c <= '8') {
      m.limit = c - '0';
      return 0;
    }
    if (required || digit(c)) return fail(f, msg);
    return 0;
  };
  switch (k) {
    case 0:
    case 'L':
      if (k == 'L' && digit(c)) return fail(f, "移動ベクトル種類不備");
      bit = MT_LEAP;
      // One coordinate is enough: "+5+0" and "+1-6" both count as long leaps.
      if (std::abs(m.dfile) >= 5 || std::abs(m.drank) >= 5) bit |= MT_LONG_LEAP;
      break;
    case 'S':
      if (count_digit("移動ベクトル値不備－跳々", true) != 0) return -1;
      bit = MT_SHAN;
      break;
    case 'R':
      if (count_digit("移動ベクトル値不備－限定走り", false) != 0) return -1;
      bit = MT_RIDE, ride = true;
      break;
    case 'G':
      if (count_digit("移動ベクトル値不備－限定Ｇホップ", false) != 0) return -1;
      bit = MT_GRASSHOPPER, ride = true;
      break;
    case 'C':
      if (count_digit("移動ベクトル値不備－限定蝗ホップ", false) != 0) return -1;
      bit = MT_LOCUST, ride = true;
      break;
    case 'P':
      if (count_digit("移動ベクトル値不備－限定包ジャンプ", false) != 0) return -1;
      bit = MT_PAO, ride = true;
      break;
    case 'J':
      if (count_digit("移動ベクトル値不備－限定ジャンプ", false) != 0) return -1;
      bit = MT_LION_HOP, ride = true;
      break;
    case 'K':
      if (count_digit("移動ベクトル値不備－カンガルーホップ", false) != 0) return -1;
      bit = MT_KANGAROO, ride = true;
      break;
    default:
      return fail(f, "移動ベクトル種類不備－L/S/R/H/C/P/J/K以外");
  }
  // The mixture is tested before the bit is stored, so a refused kind does not enter the row's
  // move_type.
  if (check_kind_mix(r.move_type | bit, f) != 0) return -1;
  r.move_type |= bit;
  // "+0+0" records its kind in move_type but adds no vector, since (0, 0) stored in a list would
  // end it early.
  if (m.dfile == 0 && m.drank == 0) return 0;
  // Kind 'S' leaves `ride` false, so its vectors travel in the leap list together with their
  // limit.
  return add_parsed(ride ? pl.rides : pl.leaps, m, f);
}

// Expands one "*ab[k[n]]" shorthand piece into its tokens; 0 or -1.
int expand_shorthand(const std::string& piece, std::string& out, const def_error_format& f) {
  const char* p = piece.c_str() + 1;
  // A 9 passes this test but not the 0 to 8 check in parse_token, which sees the expanded tokens
  // next.
  if (!digit(p[0]) || !digit(p[1])) return fail(f, "移動ベクトル形式不備");
  int a = p[0] - '0', b = p[1] - '0';
  if (a == 0 && b == 0) return fail(f, "移動ベクトル不備");
  std::string k;
  const char* q = p + 2;
  if (*q) {
    if (!std::strchr("LSRGCPJK", *q)) return fail(f, "移動ベクトル種類不備");
    k += *q++;
    if (*q) {
      if (!digit(*q)) return fail(f, "移動ベクトル種類不備");
      k += *q++;
    }
    if (*q) return fail(f, "移動ベクトル種類不備");
  }
  // Ordering the two digits makes "*12" and "*21" give the same eight vectors.
  int lo = a < b ? a : b, hi = a < b ? b : a;
  std::vector<std::pair<int, int>> v;
  if (lo == 0) {
    // With a zero the set is the four straight directions: "*01R" expands to
    // "-1+0R|+0-1R|+0+1R|+1+0R".
    v = {{-hi, 0}, {0, -hi}, {0, hi}, {hi, 0}};
  } else if (lo == hi) {
    v = {{-a, -a}, {-a, a}, {a, -a}, {a, a}};
  } else {
    v = {{-hi, -lo}, {-hi, lo}, {-lo, -hi}, {-lo, hi}, {lo, -hi}, {lo, hi}, {hi, -lo}, {hi, lo}};
  }
  for (auto [x, y] : v) {
    char t[5] = {x < 0 ? '-' : '+', static_cast<char>('0' + std::abs(x)), y < 0 ? '-' : '+',
                 static_cast<char>('0' + std::abs(y)), 0};
    if (!out.empty()) out += '|';
    out += t;
    out += k;
  }
  return 0;
}

// The pieces of a text split at '|' (cp932 aware), empty pieces skipped.
std::vector<std::string> split_pieces(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // "ポ" is 0x83 0x7C in cp932 and 0x7C is '|', so both bytes are copied at once and the second
    // is not taken for a separator.
    if (lead(s[i]) && i + 1 < s.size()) {
      cur += s[i];
      cur += s[++i];
    } else if (s[i] == '|') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

void print_def_error(const def_error_format& f, const char* msg) {
  std::fputs(f.head, stderr);
  std::fputs(msg, stderr);
  std::fputs(f.tail, stderr);
}

void upcase_outside_quotes(char* text) {
  bool quoted = false;
  for (char* p = text; *p; ++p) {
    if (lead(*p)) {
      // A lead byte as the very last byte ends the walk here; skipping its partner would step onto
      // the terminator and the loop would then run past it.
      if (!p[1]) break;
      ++p;
    } else if (*p == '"') {
      quoted = !quoted;
    } else if (!quoted && *p >= 'a' && *p <= 'z') {
      *p = static_cast<char>(*p - 'a' + 'A');
    }
  }
}

int find_sjis_char(const char* text, int from, char c) {
  // The walk starts at 0 even when `from` is larger, because whether a byte is a lead or a trail
  // byte can only be told from the start of the text.
  int i = 0;
  while (text[i]) {
    if (i >= from && text[i] == c) return i;
    i += lead(text[i]) && text[i + 1] ? 2 : 1;
  }
  return -1;
}

// `work_in` is the upper-cased text and `typed` the same text as entered, at equal offsets. The
// caller zeroes the record and sets slot_id first, since absent fields are not written. Each step
// blanks what it consumed; the long name goes first because it may contain any of the separators
// used later.
int parse_piece_definition(const char* work_in, const char* typed, piece_def_record* rec, const def_error_format& f) {
  char w[256];
  std::size_t n = std::strlen(work_in);
  if (n > 255) n = 255;
  while (n > 0 && sjis_byte_class(work_in, n) == 2) --n;  // cut at a character boundary
  std::memcpy(w, work_in, n);
  w[n] = 0;
  std::size_t typed_len = std::strlen(typed);
  // 1. long name
  int a = find_sjis_char(w, 0, '`');
  if (a >= 0) {
    int b = find_sjis_char(w, a + 1, '`');
    if (b < 0) return fail(f, "駒名称不備");
    if (b - a - 1 > MAX_LONG_NAME) return fail(f, "駒名称不備");
    // The name keeps the case the user typed. The work copy serves as the source when `typed` is
    // too short to reach the closing mark.
    const char* src = static_cast<std::size_t>(b) <= typed_len ? typed : w;
    copy_field(rec->long_name, sizeof rec->long_name, src + a + 1, b - a - 1);
    rec->has_long_name = true;
    blank_out(w, a, b + 1);
  }
  // 2. target
  int e = field_end(w, 0, ",@/:{#_");
  // Three bytes cover 'N' plus a two-byte name. Length 0 passes: the later lookup then falls back
  // to the slot itself.
  if (e > 3) return fail(f, "対象駒不備");
  copy_field(rec->target, sizeof rec->target, w, e);
  blank_out(w, 0, e);
  // 3. attributes
  a = find_sjis_char(w, 0, '@');
  if (a >= 0) {
    e = field_end(w, a + 1, ",/:{#_");
    char letters[256];
    int k = 0;
    for (int i = a + 1; i < e; ++i) {
      if (w[i] != ' ') letters[k++] = w[i];
    }
    letters[k] = 0;
    // Seven letters, an 'N' that find_fp_by_target may append and the terminator fill the 9 bytes
    // of attr_letters exactly.
    if (k > 7) return fail(f, "駒属性不備");
    for (int i = 0; i < k; ++i) {
      if (lead(letters[i]) || !std::strchr("@HPRNUX.", letters[i])) return fail(f, "駒属性不備");
    }
    if (has_letter(letters, 'R') && has_letter(letters, 'U')) return fail(f, "王属性・不滅属性排他");
    // The first '@' is the separator and is not copied. In "@@R" the stored letters are "@R", and
    // that stored '@' is what makes apply_piece_definition clear the inherited attributes.
    std::memcpy(rec->attr_letters, letters, k + 1);
    blank_out(w, a, e);
  }
  // Decides the form of the letters and the face below, so attributes must be parsed before both.
  // An 'N' in front of the target does not count yet.
  bool neutral = has_letter(rec->attr_letters, 'N');
  // 4. letters
  a = find_sjis_char(w, 0, '/');
  if (a >= 0) {
    e = field_end(w, a + 1, ",:{#_");
    int len = e - a - 1;
    const char* s = w + a + 1;
    if (len != 2 && len != 3) return fail(f, "駒字不備");
    // A plain code has two or three bytes; a neutral one needs its 'N' mark in front and therefore
    // has three.
    if (len == 2) {
      if (neutral) return fail(f, "中立駒字不備");
      if (lead(s[0]) || !letter(s[0])) return fail(f, "駒字不備");
    } else {
      if (lead(s[0]) || !letter(s[0])) return fail(f, neutral ? "中立駒字不備" : "駒字不備");
      if (neutral && (s[0] != 'N' || lead(s[1]))) return fail(f, "中立駒字不備");
      if (!neutral && lead(s[1])) return fail(f, "駒字不備");
    }
    copy_field(rec->letters, sizeof rec->letters, s, len);
    blank_out(w, a, e);
  }
  // 5. face
  a = find_sjis_char(w, 0, ':');
  if (a >= 0) {
    e = field_end(w, a + 1, ",{#_");
    int len = e - a - 1;
    const char* s = w + a + 1;
    if (len != 2 && len != 3) return fail(f, "駒面不備");
    if (neutral) {
      if (len != 3 || s[0] != 'N' || !lead(s[1])) return fail(f, "中立駒面不備");
    }
    copy_field(rec->face, sizeof rec->face, s, len);
    // The work copy is upper-cased, so the mark arrives as 'N' and is stored as the 'n' that faces
    // carry.
    if (neutral) rec->face[0] = 'n';
    blank_out(w, a, e);
  }
  // 6. vectors
  a = find_sjis_char(w, 0, '{');
  if (a >= 0) {
    int b = find_sjis_char(w, a + 1, '}');
    if (b < 0) return fail(f, "移動ベクトル不備");
    if (b - a - 1 >= VECTOR_TEXT_SIZE) return fail(f, "移動ベクトル不備");
    copy_field(rec->vectors, sizeof rec->vectors, w + a + 1, b - a - 1);
    rec->has_vectors = true;
    blank_out(w, a, b + 1);
  }
  // 7. count
  a = find_sjis_char(w, 0, '#');
  if (a >= 0) {
    e = field_end(w, a + 1, ",_");
    int len = e - a - 1;
    if (len < 1 || len > 3) return fail(f, "駒数不備");
    for (int i = a + 1; i < e; ++i) {
      if (!digit(w[i])) return fail(f, "駒数不備");
    }
    copy_field(rec->count, sizeof rec->count, w + a + 1, len);
    // At most three digits reach atoi, so it cannot overflow; 128 to 999 are refused here.
    if (std::atoi(rec->count) > MAX_PIECE_COUNT) return fail(f, "駒数不備");
    blank_out(w, a, e);
  }
  // 8. the slot itself
  if (rec->target[0] && rec->target[1] == '*') {
    // A '*' as second character stands for the slot being defined and is replaced by its id, for
    // example "F3". D slots have no such form.
    if (rec->slot_id[0] != 'F' && rec->slot_id[0] != 'P') return fail(f, "対象駒不備");
    std::snprintf(rec->target, sizeof rec->target, "%s", rec->slot_id);
  }
  return 0;
}

int find_fp_by_target(piece_def_record* rec) {
  const char* t = rec->target;
  // A target such as 'N' plus a two-byte name is compared without its first byte, and with
  // two-byte names only.
  bool nprefix = std::strlen(t) == 3 && t[0] == 'N';
  auto matches = [&](int id) {
    const fp_type& r = fp_table[id];
    if (!(r.attr & B_PA_PIECE) || !r.names) return false;
    for (const char* const* nm = r.names; *nm; ++nm) {
      // Empty names occur in the middle of a list, as the king's names show, and would match an
      // empty target.
      if (!**nm) continue;
      if (nprefix ? (std::strlen(*nm) == 2 && std::strcmp(*nm, t + 1) == 0) : std::strcmp(*nm, t) == 0) return true;
    }
    return false;
  };
  int found = FP_NOT_FOUND;
  if (t[0]) {
    // The lowest matching id wins, so a type of the catalog goes before a slot that shows the same
    // name.
    for (int id = 1; id <= FP_P9 && found == FP_NOT_FOUND; ++id) {
      if (matches(id)) found = id;
    }
  }
  if (found == FP_NOT_FOUND) {
    // An unknown target is not an error in itself: the slot whose name is still slot_id is
    // returned, and the target goes on to serve as its letters or face. For a D definition no F or
    // P row bears "D0" to "D8" by default, so a free target ends as FP_NOT_FOUND.
    for (int id = FP_F1; id <= FP_P9 && found == FP_NOT_FOUND; ++id) {
      const fp_type& r = fp_table[id];
      if (!(r.attr & B_PA_PIECE) || !r.names) continue;
      for (const char* const* nm = r.names; *nm; ++nm) {
        if (**nm && std::strcmp(*nm, rec->slot_id) == 0) found = id;
      }
    }
  }
  if (found != FP_NOT_FOUND && nprefix && !has_letter(rec->attr_letters, 'N')) {
    // The prefix turns into the attribute here, after a row was found, and is not added twice.
    std::strcat(rec->attr_letters, "N");
  }
  return found;
}

void copy_fp_definition(int from, int to) {
  TOVU_CHECK(from < FP_END);
  TOVU_CHECK(to >= FP_F1 && to <= FP_P9);
  const fp_type& s = fp_table[from];
  fp_type& d = fp_table[to];
  // List pointers are shared with the source, not duplicated. Names and count are left alone;
  // apply_piece_definition sets the names, and a count if one was given.
  d.name = s.name;
  d.hi_leaps = s.hi_leaps;
  d.yo_leaps = s.yo_leaps;
  d.hi_rides = s.hi_rides;
  d.yo_rides = s.yo_rides;
  d.attr = s.attr;
  // A slot has no promoted partner yet, so the copied right to promote waits as pending until
  // define_promoted_fairy_piece turns it back.
  if (d.attr & B_PA_PROMOTABLE) d.attr = (d.attr & ~B_PA_PROMOTABLE) | B_PA_PROMOTE_PENDING;
  d.move_type = s.move_type;
  fp_display[to] = fp_display[from];
  d.base = static_cast<std::int16_t>(from);
}

void default_letters(int id, const char* t, bool neutral, const char* slot_id, char out[8]) {
  const fp_type& r = fp_table[id];
  int b = r.base;
  const char* own = slot_id;
  // A P slot without a base takes the code of what the F slot's base promotes to; the F slot's row
  // lies nine rows earlier.
  if (b == -1 && id >= FP_P1 && id <= FP_P9) {
    int fb = fp_table[id - 9].base;
    if (fb >= 0 && fp_table[fb].promoted >= 0) own = fp_table[fp_table[fb].promoted].names[1];
  }
  const char* from = b == -1 ? own : code_of_row(b);
  std::size_t tl = std::strlen(t);
  if (!neutral) {
    if (letter(t[0])) std::snprintf(out, 8, "%s", t);
    else std::snprintf(out, 8, "%s", from);
  } else {
    // "NKN" stays, "KN" becomes "NKN", and a target that is not made of letters gives 'N' plus the
    // code found above.
    if (tl == 3 && letter(t[1])) std::snprintf(out, 8, "%s", t);
    else if (tl == 2 && letter(t[0])) std::snprintf(out, 8, "N%s", t);
    else std::snprintf(out, 8, "N%s", from);
  }
}

void default_face(int id, const char* t, bool neutral, char out[8]) {
  const fp_type& r = fp_table[id];
  int b = r.base;
  // The typed mark 'N' in front of a two-byte character becomes 'n' and no further lookup is
  // needed.
  if (neutral && t[0] == 'N' && lead(t[1])) {
    std::snprintf(out, 8, "n%s", t + 1);
    return;
  }
  char face[8];
  if (lead(t[0])) {
    std::snprintf(face, sizeof face, "%s", t);
  } else if (b == -1) {
    const char* own = r.names[0];
    if (id >= FP_P1 && id <= FP_P9) {
      int fb = fp_table[id - 9].base;
      if (fb >= 0 && fp_table[fb].promoted >= 0) own = fp_table[fp_table[fb].promoted].names[0];
    }
    std::snprintf(face, sizeof face, "%s", own);
    // a neutral slot's own face may already carry its mark
    if (neutral && face[0] == 'n' && lead(face[1])) std::memmove(face, face + 1, std::strlen(face));
  } else if (b >= FP_PAO && b <= FP_LEO) {
    // Picks a face that the slots before this one do not show yet: the first gets "包", the next
    // "砲", the third "炮". In other combinations it falls back to "包".
    bool shown[3] = {};
    const char* pao[3] = {"包", "砲", "炮"};
    for (int k = FP_F1; k < id; ++k) {
      const char* fc = fp_table[k].names ? fp_table[k].names[0] : nullptr;
      for (int i = 0; fc && i < 3; ++i) shown[i] = shown[i] || std::strcmp(fc, pao[i]) == 0;
    }
    const char* pick = "包";
    if (shown[0] && !shown[1] && !shown[2]) pick = "砲";
    else if (shown[0] && shown[1] && !shown[2]) pick = "炮";
    std::snprintf(face, sizeof face, "%s", pick);
  } else if (b == FP_OU) {
    std::snprintf(face, sizeof face, "%s", fp_table[FP_OU].names[2]);
  } else {
    std::snprintf(face, sizeof face, "%s", fp_table[b].names[0]);
  }
  std::string res = neutral ? std::string("n") + face : std::string(face);
  copy_field(out, 8, res.c_str(), static_cast<int>(res.size()));
}

int borrow_move_vectors(int id, const char* name_in, const def_error_format& f) {
  fp_type& r = fp_table[id];
  std::string name = name_in;
  // Quotes around a name protect its lower-case letters from upcase_outside_quotes and must go
  // before the lookup.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  int src = find_fp_by_name(name.c_str());
  if (src == FP_NOT_FOUND) return fail(f, "移動ベクトル流用駒未登録");
  const fp_type& s = fp_table[src];
  std::uint32_t nmt = s.move_type;
  if (nmt & 0x4001ff00u) return fail(f, "移動ベクトル不備－獅子系、Rose系、一部のホップ系不可");
  if (((r.move_type & (MT_LEAP | MT_RIDE)) && (nmt & MT_SHAN)) || ((r.move_type & MT_SHAN) && (nmt & (MT_LEAP | MT_RIDE)))) {
    return fail(f, "移動ベクトル不備－跳び・跳々または跳々・走り混在");
  }
  // Borrowing from a piece without vectors is refused, as it would add nothing to the row.
  if (vector_count(s.hi_leaps) == 0 && vector_count(s.hi_rides) == 0) return fail(f, "移動ベクトル不備－不動駒不可");
  if (check_kind_mix(r.move_type | nmt, f) != 0) return -1;
  r.move_type |= nmt;
  const char* conflict = "移動ベクトル不備－同ベクトル値で異有効距離";
  // Both sides are merged as they stand: the source row already has its own defender lists, so
  // nothing is negated. "=A|=B" thus unites the movements of two types.
  if (merge_into(&r.hi_leaps, to_vec(s.hi_leaps), conflict, "移動先ベクトル配列領域", f) != 0) return -1;
  if (merge_into(&r.hi_rides, to_vec(s.hi_rides), conflict, "移動先ベクトル配列領域", f) != 0) return -1;
  std::vector<move_vector> hl = to_vec(r.hi_leaps);
  for (auto& m : to_vec(r.hi_rides)) {
    if (contains3(hl, m)) return fail(f, "移動ベクトル不備－跳び・走りで同ベクトル値");
  }
  if (merge_into(&r.yo_leaps, to_vec(s.yo_leaps), conflict, "受方跳ね移動先ベクトル領域", f) != 0) return -1;
  if (merge_into(&r.yo_rides, to_vec(s.yo_rides), conflict, "受方走り移動先ベクトル領域", f) != 0) return -1;
  share_symmetric(r.hi_leaps, &r.yo_leaps);
  share_symmetric(r.hi_rides, &r.yo_rides);
  return 0;
}

int parse_move_vectors(int id, const char* text, const def_error_format& f) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s", text);
  upcase_outside_quotes(buf);
  if (id >= FP_F1 && id <= FP_P9) {
    // Kept before parsing, commas included. A refused text is stored as well and is taken back
    // with the caller's snapshot.
    copy_field(slot_vector_texts[id - FP_F1], VECTOR_TEXT_SIZE, buf, static_cast<int>(std::strlen(buf)));
  }
  std::string plain;
  for (const char* p = buf; *p; ++p) {
    // Commas are dropped, not treated as separators: "+0,-1" reads as "+0-1". Two-byte characters
    // are copied whole.
    if (lead(*p) && p[1]) {
      plain += *p++;
      plain += *p;
    } else if (*p != ',') {
      plain += *p;
    }
  }
  std::vector<std::string> pieces;
  for (const std::string& pc : split_pieces(plain)) {
    if (pc[0] == '*') {
      std::string out;
      if (expand_shorthand(pc, out, f) != 0) return -1;
      for (auto& t : split_pieces(out)) pieces.push_back(t);
    } else {
      pieces.push_back(pc);
    }
  }
  parse_lists pl;
  for (const std::string& pc : pieces) {
    if (pc[0] == '_') continue;
    if (pc[0] == '=') {
      // Borrowed vectors enter the row at once, whereas tokens wait in `pl` until the loop ends. A
      // limit conflict between the two therefore shows up in the final merge.
      if (borrow_move_vectors(id, pc.c_str() + 1, f) != 0) return -1;
      continue;
    }
    if (parse_token(id, pc.c_str(), pl, f) != 0) return -1;
  }
  // Texts made of '=' pieces or "+0+0" have nothing left to merge, and the row is already
  // complete.
  if (pl.leaps.empty() && pl.rides.empty()) return 0;
  return set_piece_move_vectors(id, pl.leaps, pl.rides, f);
}

// Expects a row prepared by copy_fp_definition, copy_slot_row or init_fairy_slot. Attributes come
// first because the name, the choice of the movement branch, the letters and the face depend on
// them.
int apply_piece_definition(int id, piece_def_record* rec, const def_error_format& f) {
  fp_type& r = fp_table[id];
  int b = r.base;
  // 1. attributes
  const char* al = rec->attr_letters;
  if (!al[0]) {
    if (b == -1) {
      // A promoted slot built from nothing follows its F slot, nine rows earlier, in whether it
      // can be held in hand.
      if (id >= FP_P1 && id <= FP_P9 && (fp_table[id - 9].attr & B_PA_HAND)) r.attr |= B_PA_HAND;
    } else {
      std::uint32_t ba = fp_table[b].attr;
      if (ba & B_PA_PROMOTABLE) r.attr |= B_PA_PROMOTE_PENDING;
      if (ba & B_PA_PROMOTED) r.attr |= B_PA_PROMOTED;
      if (ba & B_PA_ROYAL) r.attr = (r.attr | B_PA_ROYAL) & ~B_PA_HAND;
      if (ba & B_PA_HAND) r.attr |= B_PA_HAND;
    }
  } else {
    if (has_letter(al, '@')) {
      // Runs before the other letters, so "@@R" leaves royal as the one bit of this group.
      r.attr &= ~(B_PA_ROYAL | B_PA_PROMOTABLE | B_PA_PROMOTED | B_PA_HAND | B_PA_PROMOTE_PENDING);
    }
    if (has_letter(al, 'P')) r.attr |= r.promoted >= 0 ? B_PA_PROMOTABLE : B_PA_PROMOTE_PENDING;
    // Royal takes the hand bit away; the test for 'H' comes later, so "@RH" ends with both.
    if (has_letter(al, 'R')) r.attr = (r.attr | B_PA_ROYAL) & ~B_PA_HAND;
    if (has_letter(al, 'N')) r.attr |= B_PA_NEUTRAL;
    if (has_letter(al, 'U')) r.attr |= B_PA_INDESTRUCTIBLE;
    if (has_letter(al, 'H')) r.attr |= B_PA_HAND;
  }
  bool neutral = (r.attr & B_PA_NEUTRAL) != 0;
  // 2. long name
  if (rec->has_long_name) {
    // The record is a local of the caller, so the row needs a copy that outlives it.
    r.name = pool_strdup(rec->long_name, "フェアリー駒名称領域");
  } else if (neutral) {
    std::string s = std::string("中立") + (r.name ? r.name : "");
    r.name = pool_strdup(s.c_str(), "フェアリー駒名称領域");
  }
  // 3. vectors
  if (r.attr & B_PA_CHAMELEON) {
    if (b == FP_CHAMELEON) {
      delete_chameleons();
    } else if (b >= FP_C1 && b <= FP_C1 + 3) {
      if (!rec->has_vectors) return fail(f, "カメレオン駒指定不備");
      // A board form takes its attributes from the representative if one is installed, otherwise
      // from the catalog row. This replaces whatever the attribute letters set above.
      int hand_row = role_pc.chameleon_pc != 0xff ? PIECE(role_pc.chameleon_pc).fp_id : FP_CHAMELEON;
      r.attr = fp_table[hand_row].attr;
      if (define_chameleon_transform(id, rec->vectors, f) != 0) return -1;
      ++chameleon_count;
    }
    r.count = 0;
  } else if (!rec->has_vectors) {
    // A base outside the D slots keeps the lists that were copied from it. For a D base the stored
    // text is parsed now, because reading the section kept the text without building lists.
    if (b >= FP_D0 && b < FP_END) {
      r.hi_leaps = r.yo_leaps = r.hi_rides = r.yo_rides = empty_vector_list;
      r.move_type = (r.attr & B_PA_NULL_LEAP) ? MT_LEAP : 0;
      if (parse_move_vectors(id, env_vector_texts[b - FP_D0], f) != 0) return -1;
    }
  } else {
    // Given vectors replace the copied ones. Without this reset the merges in parse_move_vectors
    // would add to them.
    r.hi_leaps = r.yo_leaps = r.hi_rides = r.yo_rides = empty_vector_list;
    r.move_type = (r.attr & B_PA_NULL_LEAP) ? MT_LEAP : 0;
    if (parse_move_vectors(id, rec->vectors, f) != 0) return -1;
  }
  // 4. letters
  char letters[8];
  if (rec->letters[0]) std::snprintf(letters, sizeof letters, "%s", rec->letters);
  else default_letters(id, rec->target, neutral, rec->slot_id, letters);
  // 5. face
  char face[8];
  if (rec->face[0]) std::snprintf(face, sizeof face, "%s", rec->face);
  else default_face(id, rec->target, neutral, face);
  // 6. display row and names
  set_fp_display(id, face);
  // 7. the king's four names
  if (b == FP_OU) {
    // The king answers to four names: face, code, and the other face and code. With face "n王" and
    // code "NOU" the last two become "n玉" and "NGY", the neutral mark being set aside for the
    // comparison and put back afterwards.
    row_names* st = row_name_store(id);
    const char* df = fp_display[id].face;
    std::snprintf(st->text[0], 8, "%s", df);
    std::snprintf(st->text[1], 8, "%s", letters);
    bool nf = df[0] == 'n';
    const char* core = df + (nf ? 1 : 0);
    const char* other = std::strcmp(core, "王") == 0 ? "玉" : std::strcmp(core, "玉") == 0 ? "王" : nullptr;
    if (other) std::snprintf(st->text[2], 8, "%s%s", nf ? "n" : "", other);
    else st->text[2][0] = 0;
    bool nl = letters[0] == 'N' && std::strlen(letters) == 3;
    const char* lc = letters + (nl ? 1 : 0);
    const char* oc = std::strcmp(lc, "OU") == 0 ? "GY" : std::strcmp(lc, "GY") == 0 ? "OU" : nullptr;
    if (oc) std::snprintf(st->text[3], 8, "%s%s", nl ? "N" : "", oc);
    else st->text[3][0] = 0;
    for (int i = 0; i < 4; ++i) st->list[i] = st->text[i];
    // Readers stop at this null. A missing counterpart is stored as "" so that the names after it
    // are still reached.
    st->list[4] = nullptr;
    r.names = st->list;
  } else {
    set_row_two_names(id, fp_display[id].face, letters);
  }
  // 8. count
  if (rec->count[0]) r.count = static_cast<std::int16_t>(std::atoi(rec->count));
  return 0;
}

int read_env_piece_section(FILE* stream) {
  char line[256];
  int n = 0;
  bool failed = false, last_failed = false;
  // Program name plus ": ", so the echoed line is indented to where the message text starts.
  int width = static_cast<int>(std::strlen(program_name)) + 2;
  while (n < 9 && std::fgets(line, 128, stream)) {
    std::size_t len = std::strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    if (line[0] == '[') break;
    if (line[0] == '#' || line[0] == 0) continue;
    char head[64], tail[300];
    std::snprintf(head, sizeof head, "%s: 拡張フェアリー駒定義エラー：", program_name);
    std::snprintf(tail, sizeof tail, "...\n%*s%s\n", width, "", line);
    def_error_format f{head, tail};
    char work[256];
    std::snprintf(work, sizeof work, "%s", line);
    upcase_outside_quotes(work);
    piece_def_record rec{};
    std::snprintf(rec.slot_id, sizeof rec.slot_id, "D%d", n);
    // The number is used up even if the line is refused below, which keeps later lines on their
    // own D numbers. Comments and blank lines use none.
    int k = n++;
    // A syntax error ends the reading at once, while the three refusals below go on, so that
    // further lines are still checked.
    if (parse_piece_definition(work, line, &rec, f) != 0) return -1;
    bool bad = false;
    if (!rec.face[0]) {
      print_def_error(f, "駒面なし");
      bad = true;
    } else if (!rec.has_vectors) {
      print_def_error(f, "移動ベクトルなし");
      bad = true;
    } else if (find_fp_by_target(&rec) != FP_NOT_FOUND) {
      std::fprintf(stderr, "%s: 拡張フェアリー駒定義済...\n%*s%s\n", program_name, width, "", line);
      bad = true;
    }
    if (bad) {
      failed = last_failed = true;
      continue;
    }
    int id = FP_D0 + k;
    fp_type& r = fp_table[id];
    set_row_two_names(id, rec.face, rec.target);
    set_fp_display(id, rec.face);
    // The text is stored without being parsed; mistakes in it appear when a slot is based on this
    // row.
    std::snprintf(env_vector_texts[k], VECTOR_TEXT_SIZE, "%s", rec.vectors);
    if (rec.has_long_name) r.name = pool_strdup(rec.long_name, "フェアリー駒名称領域");
    if (rec.count[0]) r.count = static_cast<std::int16_t>(std::atoi(rec.count));
    if (last_failed) std::fputs("\n", stderr);
    last_failed = false;
  }
  return failed ? -1 : 0;
}

}  // namespace tovu
