/*
 * Turns the values of "/E", "/H", "/L", "/M", "/T" and "/X" into the global settings, whose start
 * values reset_options sets. "/E" and "/H" texts are searched for keywords in a fixed order,
 * whatever order they were typed in. The search runs on an upper-cased copy, where text already
 * read is blanked so that a shorter keyword cannot match inside it. "/L" and "/M" are comma lists
 * and "/X" is a run of letters, all read from left to right. Several settings have a saved copy
 * that is written along with the current one. Each parser returns 0, or -1 for a value it refuses.
 */
#include "core/option_words.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "core/text.h"
#include "run/option.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <string>

#include "pieces/fairy_slot.h"

namespace tovu {


namespace {

// Bounds for the entry counts of "/M"; a count beyond them is moved to the nearer one.
constexpr long long MAX_ENTRIES = 2000000000LL;
constexpr long long MIN_ENTRIES = 1000000LL;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 0x07 is the mark that parse_fairy_slot_keywords writes over the comma between two definitions.
bool ends_item(char c) { return c == 0 || c == ' ' || c == '\t' || c == ',' || c == 0x07; }

// A number of an option that is not one: the option letter and the text of its item, from
// `item` (the keyword) to a blank, a comma or the end.
void bad_number(char letter, const char* item) {
  std::size_t n = 0;
  while (!ends_item(item[n])) ++n;
  std::fprintf(stderr, "%s: /%cオプションの数値が誤っています... ", program_name, letter);
  put_echo(stderr, item, n);
  std::fputc('\n', stderr);
}

// The copies come from malloc, so they have to go back through free and not through delete.
struct text_free {
  void operator()(char* p) const { std::free(p); }
};
using text_copy = std::unique_ptr<char, text_free>;

// A writable upper-cased copy of an option value.
text_copy work_copy(const char* text, const char* area) {
  // Offsets found in the copy are used again in the typed text, so both need the same length and
  // byte positions.
  std::size_t len = std::strlen(text);
  char* w = static_cast<char*>(std::malloc(len + 1));
  if (!w) fatal_memory_error(area);
  std::memcpy(w, text, len + 1);
  upcase_sjis(w);
  return text_copy(w);
}

// Fills from `from` up to but not including `to`. The length stays the same, so later offsets
// still hold.
void overwrite(char* from, const char* to, char fill) {
  for (char* p = from; p < to; ++p) *p = fill;
}

// Sets or clears a flag byte in the current and, when persistent, the saved copy.
void set_flag(std::uint8_t& cur, std::uint8_t& saved, bool on, std::uint8_t persistent) {
  // Without `persistent` only the current value changes and the saved one keeps its earlier state.
  cur = on ? 0xff : 0;
  if (persistent) saved = cur;
}

void set_hint(std::uint32_t bit, bool on, std::uint8_t persistent) {
  if (on) {
    hints |= bit;
    if (persistent) hints_saved |= bit;
  } else {
    hints &= ~bit;
    if (persistent) hints_saved &= ~bit;
  }
}

// The result is odd and at least 1: 0 gives 1, 6 gives 5 and 7 stays 7. Callers pass at most
// 0xffff, so the cast loses nothing.
std::uint16_t odd_at_least_one(long long m) {
  if (m < 1) return 1;
  if (m % 2 == 0) --m;
  return static_cast<std::uint16_t>(m);
}

// The squares of one obstacle kind; false for a square outside 11..99.
bool parse_obstacles(char* text, std::uint8_t code) {
  const char* kws[3][4] = {{"PRMD", "PYRAMID", nullptr, nullptr},
                           {"ROCK", nullptr, nullptr, nullptr},
                           {"PIT", nullptr, nullptr, nullptr}};
  // Picks the row of keywords, so the rows above have to stand in the order of the codes from
  // SQ_PYRAMID to SQ_PIT.
  int kind = code - SQ_PYRAMID;
  for (const char* kw : kws[kind]) {
    if (!kw) break;
    char key[16];
    std::snprintf(key, sizeof key, "%s-", kw);
    // "ROCK-" removes the kind and the search goes on, so a list after it in the same text still
    // counts.
    if (char* at = find_keyword(text, key)) {
      clear_special_square_kind(code);
      overwrite(at, at + std::strlen(key), '_');
    }
    // "ROCK+=" adds to the squares already set and "ROCK=" replaces them. A '+' after the '=' or
    // after the opening bracket means adding as well.
    std::snprintf(key, sizeof key, "%s+=", kw);
    bool add = false;
    char* at = find_keyword(text, key);
    if (at) {
      add = true;
    } else {
      std::snprintf(key, sizeof key, "%s=", kw);
      at = find_keyword(text, key);
    }
    if (!at) continue;
    char* p = at + std::strlen(key);
    if (*p == '+') {
      add = true;
      ++p;
    }
    if (*p == '(' || *p == '[' || *p == '{') {
      ++p;
      if (*p == '+') {
        add = true;
        ++p;
      }
    }
    // Cleared only once all three places for a '+' have been looked at.
    if (!add) clear_special_square_kind(code);
    for (;;) {
      while (*p == ' ' || *p == ',') ++p;
      if (!is_digit(*p)) break;  // the list ends at the first other character
      // The second digit is tested before it is used, so a single digit at the end of the text is
      // refused and not read past.
      if (*p < '1' || p[1] < '1' || p[1] > '9') {
        std::fprintf(stderr, "%s: /E%sの升目指定エラー（11～99）... ", program_name, kw);
        put_echo(stderr, p, std::strlen(p));
        std::fputc('\n', stderr);
        return false;
      }
      // The first digit counts in nines: "55" gives 4 * 9 + 4 = 40.
      int sq = (p[0] - '1') * 9 + (p[1] - '1');
      // A square named twice is counted once, and one taken over from another kind leaves that
      // kind's count, so the counts keep matching special_squares.
      if (special_squares[sq] != code) {
        if (special_squares[sq] >= SQ_PYRAMID && special_squares[sq] <= SQ_PIT) {
          --special_square_count[special_squares[sq] - SQ_PYRAMID];
        }
        special_squares[sq] = code;
        ++special_square_count[kind];
      }
      p += 2;
    }
    // Blanks the keyword and its list before the next spelling of the same kind is searched for.
    overwrite(at, p, '_');
  }
  return true;
}

bool is_alnum(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "KEY=" n in the "/E" text `w` (`typed`: the same text as typed): 0 when the keyword is
// absent, 1 with the value, -1 after the message for a value without digits, above `max`,
// or run on into letters (`units`: the letters that may follow it).
int keyword_number(char* w, const char* typed, const char* key, long long max, long long* value, char** after,
                   const char* units = "") {
  char* at = find_keyword(w, key);
  if (!at) return 0;
  const char* p = at + std::strlen(key);
  // read_decimal passes all the digits even when the number is too large, so the check below sees
  // what follows the number.
  const bool ok = read_decimal(p, max, value);
  const char* end = p;
  while (*end && std::strchr(units, *end)) ++end;
  // "TD=12X" is refused because a letter runs on from the number. With `units` "GMB", "SM=2GB" is
  // accepted, since both letters are stepped over first.
  if (!ok || is_alnum(*end)) {
    bad_number('E', typed + (at - w));
    return -1;
  }
  *after = const_cast<char*>(p);
  // Only the keyword and its digits are blanked; `after` points at a unit letter, if there is one,
  // for the caller to read.
  overwrite(at, *after, '_');
  return 1;
}

// The position of the highest set bit: 5 gives 3, 8 gives 4 and 0 gives 0.
int bits_needed(long long n) {
  int b = 0;
  while (n > 0) {
    ++b;
    n >>= 1;
  }
  return b;
}

// The fairy slot keywords "F%d=", "F%d-", "P%d=", "P%d-" ("FP=" and "PP=" for slot 1):
// 1 when there is none, otherwise 0 or -1 after every slot was processed.
int parse_fairy_slot_keywords(char* w, const char* text) {
  // The typed text is used only when its length matches, since positions found in `w` are applied
  // to it. Otherwise the text passed in takes its place.
  const char* typed_all = e_option_text && std::strlen(e_option_text) == std::strlen(text) ? e_option_text : text;
  struct found_kw {
    char* at;
    std::size_t len;
  };
  // Indexed by slot number, so row 0 stays unused. The columns follow `forms`: define, delete,
  // define promoted, delete promoted.
  found_kw kws[10][4] = {};
  bool any = false;
  for (int d = 1; d <= 9; ++d) {
    const char* forms[4][2] = {{"F%d=", "FP="}, {"F%d-", nullptr}, {"P%d=", "PP="}, {"P%d-", nullptr}};
    for (int k = 0; k < 4; ++k) {
      char key[8];
      std::snprintf(key, sizeof key, forms[k][0], d);
      char* at = find_keyword(w, key);
      // The unnumbered spelling is tried only for slot 1, and only when the numbered one is
      // absent.
      if (!at && d == 1 && forms[k][1]) {
        std::snprintf(key, sizeof key, "%s", forms[k][1]);
        at = find_keyword(w, key);
      }
      if (!at) continue;
      kws[d][k] = {at, std::strlen(key)};
      any = true;
      if (at > w && at[-1] == ',') at[-1] = 0x07;  // each definition ends at the next one
    }
  }
  // 1 tells parse_e_option to go on with its other keywords.
  if (!any) return 1;
  int rc = 0;
  // A separate pass, because the end of a definition is known only after every keyword has been
  // found and marked. Slots are handled in rising order, with the piece before its promoted form.
  for (int d = 1; d <= 9; ++d) {
    for (int k = 0; k < 4; ++k) {
      char* at = kws[d][k].at;
      if (!at) continue;
      if (k == 1) {
        delete_fairy_piece(d);
        continue;
      }
      if (k == 3) {
        delete_promoted_fairy_piece(d);
        continue;
      }
      char* end = at;
      while (*end && *end != 0x07) ++end;
      std::size_t off = static_cast<std::size_t>(at - w), len = static_cast<std::size_t>(end - at);
      std::string work(at, len);
      std::string typed(typed_all + off, len);
      // "FP=" and "PP=" name slot 1 as "F1=" and "P1=" do
      if (work[1] == 'P' && work[2] == '=') work[1] = typed[1] = '1';
      // In the editor an old definition may still stand, so it is removed first. A new base piece
      // also drops the promoted form of its slot.
      if (run_state == RS_EDITOR) {
        delete_promoted_fairy_piece(d);
        if (k == 0) delete_fairy_piece(d);
      }
      int r = k == 0 ? define_fairy_piece(work.c_str(), typed.c_str(), d)
                     : define_promoted_fairy_piece(work.c_str(), typed.c_str(), d);
      // One refused definition does not stop the remaining slots.
      if (r != 0) rc = -1;
    }
  }
  return rc;
}

}  // namespace

// Moves `p` past the digits. Without a digit `p` stays, and on failure `value` keeps its old
// content.
bool read_decimal(const char*& p, long long max, long long* value) {
  if (!is_digit(*p)) return false;
  long long v = 0;
  bool ok = true;
  while (is_digit(*p)) {
    int d = *p - '0';
    // Tests before multiplying, so v cannot overflow. With max 65535 and v = 6553, the digit 5
    // passes, since (65535 - 5) / 10 is 6553, while the digit 6 fails, since its limit is 6552.
    // The test of d alone covers a max below 9.
    if (ok && (d > max || v > (max - d) / 10)) ok = false;
    if (ok) v = v * 10 + d;
    ++p;
  }
  if (ok) *value = v;
  return ok;
}

// The second byte of a two-byte character can equal an ASCII letter, so a hit there has to be
// passed over. A hit inside a longer word does count, so callers look for the longer keyword
// first.
char* find_keyword(char* text, const char* keyword) {
  if (!*keyword) return *text ? text : nullptr;
  // Each occurrence is taken when it starts a character: the characters are stepped
  // through up to it, from the last boundary reached.
  char* p = text;
  while (char* hit = std::strstr(p, keyword)) {
    while (p < hit) p += sjis_lead_byte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
    if (p == hit) return p;
  }
  return nullptr;
}

// Current and saved values are reset together, so that neither keeps anything from an earlier
// problem.
void reset_options() {
  options = options_saved = hints = hints_saved = 0;
  sol_limit = sol_limit_saved = 10;
  sol_limit_written = -1;
  trace_depth = 0;
  trace_all = 0;
  hmpc = hpc = 2;
  hmpc_m = hmpc2 = hmpc2_m = hpc_m = dsqc = ympc2 = ympc2_m = hcpa = 0;
  dsqc_td = 8;
  mhe_entries = mye_entries = 1000000;
  mhe_fixed = mye_fixed = 0;
  escape_tables_off = 0;
  mhe_buckets = mye_buckets = 0x800000;
  sm_size = 0x40000000;
  sm_unit = 0;
  sm_given = 0;
  extra_cook_depth = extra_cook_depth_saved = 0;
  test_depth = test_depth_saved = 0xffff;
  opt_pl = opt_pl_saved = opt_nsam = opt_nsam_saved = 0;
  batch_mode = 0;
  // The squares and their counts have to be cleared together, because parse_obstacles only adjusts
  // the counts by differences.
  std::memset(special_squares, 0, sizeof special_squares);
  for (int& c : special_square_count) c = 0;
  opt_xc = opt_xd = opt_xd_saved = opt_xo = symmetry_opt = opt_xt = 0;
  opt_xp = 0;
  xl_value = -1;
  check_rep_limit = 0;
  verbosity = verbosity_saved = 1;
  xx_bits = 0;
}

void clear_special_square_kind(std::uint8_t code) {
  for (auto& s : special_squares) {
    if (s == code) s = 0;
  }
  // The range check guards the index; another code has no count to reset.
  if (code >= SQ_PYRAMID && code <= SQ_PIT) special_square_count[code - SQ_PYRAMID] = 0;
}

// The order of the steps matters: each one blanks what it has read before the next searches the
// same copy. Fairy slot keywords end the work at once, and a refused obstacle or number returns
// before the flags are looked at.
int parse_e_option(const char* text, std::uint8_t persistent) {
  text_copy copy = work_copy(text, "/Eオプション領域");
  char* w = copy.get();
  const char* typed_all = e_option_text && std::strlen(e_option_text) == std::strlen(text) ? e_option_text : text;
  int rc = 0;
  long long n = 0;
  char* after = nullptr;
  // 1. Fairy slot keywords; when any is present only they are processed.
  if (int slot_rc = parse_fairy_slot_keywords(w, text); slot_rc != 1) {
    return slot_rc;
  }
  // 2. Chameleon board forms.
  if (char* at = find_keyword(w, "CX=")) {
    // The definition runs to a blank or 0x07, so commas belong to it. Stepping by whole characters
    // keeps a second byte from being taken for an end.
    char* end = at;
    while (*end && *end != ' ' && *end != 0x07) end += sjis_lead_byte(static_cast<unsigned char>(*end)) && end[1] ? 2 : 1;
    std::size_t off = static_cast<std::size_t>(at - w), len = static_cast<std::size_t>(end - at);
    std::string work(at, len);
    std::string typed(typed_all + off, len);
    // In the editor a new definition replaces the earlier chameleons.
    if (run_state == RS_EDITOR) delete_chameleons();
    if (define_chameleons(work.c_str(), typed.c_str()) != 0) {
      // Outside the editor a refused definition ends the run; in the editor the caller gets -1.
      if (run_state != RS_EDITOR) exit_program(1);
      rc = -1;
    }
    overwrite(at, end, '_');
  }
  if (char* at = find_keyword(w, "CX-")) {
    delete_chameleons();
    overwrite(at, at + 3, '_');
  }
  for (std::uint8_t code = SQ_PYRAMID; code <= SQ_PIT && rc == 0; ++code) {
    if (!parse_obstacles(w, code)) rc = -1;
  }
  if (rc == 0) {
    // Each number keyword: 1 when read, -1 refused (its message shown).
    const auto number = [&](const char* key, const char* alias, long long max, const char* units = "") {
      // The second spelling is tried only when the first is absent.
      int r = keyword_number(w, typed_all, key, max, &n, &after, units);
      if (r == 0 && alias) r = keyword_number(w, typed_all, alias, max, &n, &after, units);
      if (r < 0) rc = -1;
      return r > 0;
    };
    // The bucket count is a power of two above the number given: 1000 needs 10 bits and gives
    // 1024. The cap at 30 bits keeps the largest input, 1 << 30, within a signed 32-bit value.
    if (number("MHEH=", "M9H=", 1LL << 30)) {
      mhe_buckets = static_cast<std::int32_t>(1LL << std::min(bits_needed(n), 30));
    }
    if (number("MYEH=", "M10H=", 1LL << 30)) {
      mye_buckets = static_cast<std::int32_t>(1LL << std::min(bits_needed(n), 30));
    }
    // The limit leaves room for the shift by 30 below, so even the largest value in G does not
    // overflow.
    if (number("SM=", nullptr, LLONG_MAX >> 30, "GMB")) {
      sm_unit = 0;
      long long bytes = n;
      if (*after == 'G' || *after == 'M') {
        sm_unit = *after;
        // "SM=2G" gives 2 << 30 = 2147483648 and "SM=2M" gives 2 << 20 = 2097152; without G or M
        // the number is taken as bytes.
        bytes = n << (*after == 'G' ? 30 : 20);
        *after = '_';
      }
      sm_size = bytes;
      sm_given = 0xff;
    }
    if (number("XXD=", nullptr, MAX_LENGTH)) {
      // Clearing the lowest bit rounds an odd depth down, so 7 becomes 6.
      extra_cook_depth = static_cast<std::uint16_t>(n & ~1LL);
      extra_cook_depth_saved = extra_cook_depth;
    }
    if (number("TD=", nullptr, 0xffff)) {
      test_depth = test_depth_saved = static_cast<std::uint16_t>(n);
    }
    if (rc != 0) return rc;
    struct flag_kw {
      const char* key;
      std::uint8_t* cur;
      std::uint8_t* saved;
    };
    for (const flag_kw& f : {flag_kw{"PL", &opt_pl, &opt_pl_saved}, flag_kw{"NSAM", &opt_nsam, &opt_nsam_saved}}) {
      if (char* at = find_keyword(w, f.key)) {
        char* end = at + std::strlen(f.key);
        // A '-' right after the keyword switches the flag off; the bare keyword switches it on.
        bool off = *end == '-';
        set_flag(*f.cur, *f.saved, !off, 0xff);
        overwrite(at, end + (off ? 1 : 0), '_');
      }
    }
    if (char* at = find_keyword(w, "WFS")) {
      bool off = at[3] == '-';
      if (off) {
        options &= ~OPT_WFS;
        options_saved &= ~OPT_WFS;
      } else {
        options |= OPT_WFS;
        options_saved |= OPT_WFS;
      }
      overwrite(at, at + 3 + (off ? 1 : 0), '_');
    }
    if (char* at = find_keyword(w, "BATCH")) {
      batch_mode = 0xff;
      overwrite(at, at + 5, '_');
    }
    if (batch_mode == 0xff && find_keyword(w, "ND")) {
        exit_program(0);
    }
  }
  (void)persistent;
  return rc;
}

int parse_h_option(const char* text, std::uint8_t persistent) {
  text_copy copy = work_copy(text, "/Hオプション領域");
  char* w = copy.get();
  bool bad = false;
  const char* item = text;  // the keyword last taken, in `text`: a malformed number shows it
  // A keyword, then '-' or its value; blanked once read. Returns the text after it.
  auto take = [&](const char* k) -> char* {
    // The keyword is blanked at once, while `item` remembers where it stood in the text for a
    // later message.
    char* at = find_keyword(w, k);
    if (!at) return nullptr;
    std::size_t len = std::strlen(k);
    overwrite(at, at + len, ' ');
    item = text + (at - w);
    return at + len;
  };
  // The digits after the mark ('=' or ':') at q, q passing them; false (the first time with
  // its message) when there are none or they exceed a 16-bit value.
  auto number = [&](const char*& q, long long* n) -> bool {
    // q moves only on success, so after a failure it still stands at the mark.
    const char* d = q + 1;
    if (read_decimal(d, 0xffff, n)) {
      q = d;
      return true;
    }
    // Only the first malformed number gets a message, though the rest of the text is still read.
    if (!bad) bad_number('H', item);
    bad = true;
    return false;
  };
  // '=' n and optionally ':' m; false without the '=' or for a malformed number.
  auto value_pair = [&](char* p, long long* n, long long* m, bool* has_m) -> bool {
    const char* q = p;
    if (*q != '=' || !number(q, n)) return false;
    *has_m = *q == ':';
    if (*has_m && !number(q, m)) return false;
    // A letter or digit running on from the number, as in "HPC=3X", makes the whole value
    // malformed, and nothing is stored.
    if (is_alnum(*q)) {
      if (!bad) bad_number('H', item);
      bad = true;
      return false;
    }
    overwrite(p, const_cast<char*>(q), ' ');
    return true;
  };
  auto plain = [&](const char* k, std::uint32_t bit) {
    if (char* p = take(k)) {
      bool off = *p == '-';
      if (off) *p = ' ';
      set_hint(bit, !off, persistent);
    }
  };
  // Does nothing when the keyword was absent. A '-' clears the hint and leaves its values, and
  // "=n:m" sets both. A bare keyword sets the hint with the values it already has, but only where
  // `bare_sets` allows it.
  auto with_value = [&](char* p, std::uint32_t bit, std::uint16_t* nv, std::uint16_t* mv, bool bare_sets) {
    if (!p) return;
    long long n = 0, m = 0;
    bool has_m = false;
    if (*p == '-') {
      *p = ' ';
      set_hint(bit, false, persistent);
    } else if (value_pair(p, &n, &m, &has_m)) {
      set_hint(bit, true, persistent);
      *nv = static_cast<std::uint16_t>(n);
      // The second value is kept odd: "HMPC=3:6" stores 3 and 5.
      if (has_m && mv) *mv = odd_at_least_one(m);
    } else if (bare_sets && *p != '=') {
      // The test for '=' keeps a refused number from switching the hint on.
      set_hint(bit, true, persistent);
    }
  };

  plain("HPPA", HINT_HPPA);
  // Has to come before "HMPC", which would match the start of "HMPC2".
  if (char* p = take("HMPC2")) {
    with_value(p, HINT_HMPC2, &hmpc2, &hmpc2_m, false);
  } else if (char* q = take("TQ_TMMP")) {
    long long n = 0, m = 0;
    bool has_m = false;
    if (*q == '-') {
      *q = ' ';
      set_hint(HINT_HMPC2, false, persistent);
    } else if (value_pair(q, &n, &m, &has_m)) {
      set_hint(HINT_HMPC2, true, persistent);
      // Sets the same hint as "HMPC2", but a second value after ':' is read and not kept.
      hmpc2 = static_cast<std::uint16_t>(n);
    }
  }
  // Not looked up while the HMPC2 hint is on, whether it was set just now or by an earlier option.
  if (!(hints & HINT_HMPC2)) with_value(take("HMPC"), HINT_HMPC, &hmpc, &hmpc_m, true);
  // "HHPC" and "YHPC" both contain "HPC", so they have to be read and blanked before it.
  plain("HHPC", HINT_HHPC);
  plain("YHPC", HINT_YHPC);
  with_value(take("HPC"), HINT_HPC, &hpc, &hpc_m, true);
  plain("YMSPA", HINT_YMSPA);
  plain("YCPA", HINT_YCPA);
  plain("YWCPA", HINT_YWCPA);
  // Has to come before "DSQC", which is the start of this keyword. A '-' brings back the start
  // value 8, and an odd number is rounded down to an even one.
  if (char* p = take("DSQC_TD")) {
    long long n = 0;
    if (*p == '-') {
      *p = ' ';
      dsqc_td = 8;
    } else if (const char* q = p; *q == '=' && number(q, &n)) {
      dsqc_td = static_cast<std::uint16_t>(n & ~1LL);
      overwrite(p, const_cast<char*>(q), ' ');
    }
  }
  with_value(take("DSQC"), HINT_DSQC, &dsqc, nullptr, false);
  plain("HRPA", HINT_HRPA);
  with_value(take("YMPC2"), HINT_YMPC2, &ympc2, &ympc2_m, false);
  if (char* p = take("HCPA")) {
    long long n = 0;
    if (*p == '-') {
      *p = ' ';
      // This keyword takes its value after ':' and not '='. Without a value the hint is set and
      // hcpa keeps what it had.
      set_hint(HINT_HCPA, false, persistent);
    } else if (const char* q = p; *q != ':' || number(q, &n)) {
      set_hint(HINT_HCPA, true, persistent);
      if (*p == ':') hcpa = static_cast<std::uint16_t>(n);
    }
  }
  plain("NSMT", HINT_NSMT);
  return bad ? -1 : 0;
}

int parse_l_option(const char* text, std::uint8_t persistent) {
  // Each value overwrites the one before, so "10,5" leaves 5. Values ahead of a malformed item
  // have already been stored when -1 is returned.
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    // -1 to -4 are the stop reasons of the end label; no other value below 0.
    bool neg = *p == '-';
    if (neg) ++p;
    long long v = 0;
    // The limit for the digits depends on the sign: "-4" is accepted and "-5" refused.
    bool ok = read_decimal(p, neg ? 4 : INT32_MAX, &v);
    while (*p == ' ' || *p == '\t') ++p;
    if (!ok || (*p && *p != ',')) {
      // The whole list: an empty item has no text of its own.
      std::fprintf(stderr, "%s: /Lオプションの数値が誤っています... ", program_name);
      put_echo(stderr, text, std::strlen(text));
      std::fputc('\n', stderr);
      return -1;
    }
    auto value = static_cast<std::int32_t>(neg ? -v : v);
    sol_limit = value;
    sol_limit_written = value;
    if (persistent) sol_limit_saved = value;
    // A comma at the very end is accepted, since the loop then finds the end of the text.
    if (*p == ',') ++p;
  }
  return 0;
}

int parse_m_option(const char* text) {
  const char* p = text;
  bool bad = false;
  // Stops after the item with the first bad number; items ahead of it have taken effect.
  while (*p && !bad) {
    const char* end = std::strchr(p, ',');
    std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
    char tok[64];
    if (len < sizeof tok) {
      std::memcpy(tok, p, len);
      tok[len] = 0;
      upcase_sjis(tok);
      // Cuts the item into name and value; `val` stays null without a '=', which is how "HE"
      // differs from "HE=".
      char* eq = std::strchr(tok, '=');
      const char* val = nullptr;
      if (eq) {
        *eq = 0;
        val = eq + 1;
      }
      // '=' n or n "MB"; a count outside the table's range is clamped to it.
      auto entries = [&](std::int64_t* out) {
        // Without a value the count the caller has just set, MIN_ENTRIES, stays.
        if (!val) return;
        const char* q = val;
        long long n = 0;
        // The limit keeps the multiplication by 1 << 20 below from overflowing.
        if (!read_decimal(q, LLONG_MAX >> 20, &n) || (*q && std::strcmp(q, "MB") != 0)) {
          bad_number('M', p);
          bad = true;
          return;
        }
        // "240MB" gives 240 * 1048576 / 24 = 10485760 entries. "1MB" gives 43690, which is then
        // raised to MIN_ENTRIES.
        if (q[0] == 'M' && q[1] == 'B') n = n * (1LL << 20) / 24;
        if (n < MIN_ENTRIES) n = MIN_ENTRIES;
        if (n > MAX_ENTRIES) n = MAX_ENTRIES;
        if (out) *out = n;
      };
      auto is = [&](const char* a, const char* b) {
        return std::strcmp(tok, a) == 0 || (b && std::strcmp(tok, b) == 0);
      };
      if (!val && is("-", nullptr)) {
        options &= ~(OPT_MHE | OPT_MYE);
        mhe_fixed = mye_fixed = 0;
        // Switching a table off clears its option bit and also notes it here; naming the table
        // again later removes the note.
        escape_tables_off = OPT_MHE | OPT_MYE;
      } else if (!val && is("HE-", "9-")) {
        options &= ~OPT_MHE;
        mhe_fixed = 0;
        escape_tables_off |= OPT_MHE;
      } else if (!val && is("YE-", "10-")) {
        options &= ~OPT_MYE;
        mye_fixed = 0;
        escape_tables_off |= OPT_MYE;
      } else if (is("HE", "9")) {
        options |= OPT_MHE | OPT_HE_GIVEN;
        mhe_fixed = 0xff;
        escape_tables_off &= ~OPT_MHE;
        mhe_entries = MIN_ENTRIES;
        entries(&mhe_entries);
      } else if (is("YE", "10")) {
        options |= OPT_MYE | OPT_YE_GIVEN;
        mye_fixed = 0xff;
        escape_tables_off &= ~OPT_MYE;
        mye_entries = MIN_ENTRIES;
        entries(&mye_entries);
      } else if (is("YE2", "14")) {
        entries(nullptr);  // accepted; nothing changes
      } else if (!val && is("HAS", "-1")) {
        options |= OPT_HAS;
      } else if (!val && is("YAS", "-2")) {
        options |= OPT_YAS;
      }
    }
    if (!end) break;
    p = end + 1;
  }
  return bad ? -1 : 0;
}

int parse_t_option(const char* text) {
  const char* p = text;
  // "A" alone takes depth 2, just as an empty value does, and turns trace_all on as well.
  if (*p == 0 || (p[0] == 'A' && p[1] == 0)) {
    trace_depth = 2;
    if (*p == 'A') trace_all = 0xff;
    return 0;
  }
  if (p[0] == '-' && p[1] == 0) {
    // Only the depth goes back to 0; trace_all is left as it was.
    trace_depth = 0;
    return 0;
  }
  long long n = 0;
  const bool ok = read_decimal(p, 0xffff, &n);
  const bool all = ok && *p == 'A';
  if (all) ++p;
  // "3A" gives depth 3 with trace_all on, while "3B" is refused. Both settings are written only
  // after this check.
  if (!ok || *p) {
    std::fprintf(stderr, "%s: /Tオプションの値が誤っています... ", program_name);
    put_echo(stderr, text, std::strlen(text));
    std::fputc('\n', stderr);
    return -1;
  }
  if (all) trace_all = 0xff;
  trace_depth = static_cast<std::uint16_t>(n);
  return 0;
}

int parse_x_option(const char* text, std::uint8_t persistent) {
  char w[64];
  // The text and its terminator have to fit the 64 bytes of `w`, which the strcpy below relies on.
  if (std::strlen(text) >= sizeof w) {
    std::fprintf(stderr, "%s: /Xオプションが長過ぎます（63バイトまで）...\n", program_name);
    return -1;
  }
  std::strcpy(w, text);
  upcase_sjis(w);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (const char* p = w; *p;) {
    char c = *p++;
    switch (c) {
      case 'A':
        options |= OPT_XA;
        break;
      case 'C':
        opt_xc = 0xff;
        break;
      case 'D':
        set_flag(opt_xd, opt_xd_saved, true, persistent);
        break;
      case 'L':
        // "L0" to "L2" set both limits and "L*" lifts xl_value to the largest value. A bare "L"
        // resets xl_value to -1; in the last two cases check_rep_limit stays.
        if (*p >= '0' && *p <= '2') {
          xl_value = check_rep_limit = *p++ - '0';
        } else if (*p == '*') {
          xl_value = INT32_MAX;
          ++p;
        } else {
          xl_value = -1;
        }
        break;
      case 'O':
        opt_xo = 0xff;
        break;
      case 'P':
        if (is_digit(*p)) {
          long long n = 0;
          const char* digits = p;
          // Moves p past the digits, so the loop goes on with the next letter. digits - 1 in the
          // message is the 'P' itself.
          if (!read_decimal(p, 0xffff, &n)) {
            bad_number('X', digits - 1);
            return -1;
          }
          opt_xp = static_cast<std::uint16_t>(n);
        } else {
          opt_xp = 2;
        }
        break;
      case 'S':
        symmetry_opt = 0xff;
        break;
      case 'T':
        opt_xt = 0xff;
        break;
      case 'V':
        if (*p >= '1' && *p <= '9') {
          verbosity = static_cast<std::uint8_t>(*p++ - '0');
        } else {
          verbosity = 1;
        }
        if (persistent) verbosity_saved = verbosity;
        break;
      case 'X': {
        int hi = hex(p[0]);
        // The second digit is read only after a valid first one, so a text ending here is not read
        // past its terminator.
        int lo = hi >= 0 ? hex(p[1]) : -1;
        if (lo < 0) {
          std::fprintf(stderr, "%s: /XXxxオプションの値が誤っています...\n", program_name);
          return -1;
        }
        // The bits add up over repeated uses: "X01X80" gives 0x81.
        xx_bits |= static_cast<std::uint8_t>(hi * 16 + lo);
        p += 2;
        break;
      }
      default:
        // Other characters are passed over, among them the blank that option_spec supplies for a
        // bare "/X".
        break;
    }
  }
  return 0;
}

}  // namespace tovu
