/*
 * Turns moves, positions and the rules of the problem into short Japanese texts and codes. The
 * formatters write through one bounded writer, text_out, so a text too long for its buffer is cut
 * and still terminated. Move texts come from the record in the position, and the part after the
 * man can be handed to a suffix handler bound in slot. Rule texts are built from shared state
 * (rule_kind, cond_bits, length, retro_length, the range and the king squares), so that state must
 * be set for the problem before they are called.
 */
#include "moves/notation.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/rule_words.h"
#include "core/text.h"
#include "moves/handlers.h"
#include "moves/rule_hooks.h"
#include "pieces/piece.h"
#include "pieces/piece_census.h"

namespace tovu {

// Joins the two parts into one digit string and then copies it with commas. With millions above
// zero, units must stay below 1000000, since it is padded to six digits: 12 and 345 give 12000345
// and then 12,000,345.
char* format_count(long millions, long units, char* buffer) {
  char digits[COUNT_TEXT_SIZE];
  const int n = millions ? std::snprintf(digits, sizeof digits, "%ld%06ld", millions, units)
                         : std::snprintf(digits, sizeof digits, "%ld", units);
  std::size_t out = 0;
  // A leading minus sign is skipped when commas are placed, so -123456 becomes -123,456 and not
  // -,123,456.
  const int first = digits[0] == '-' ? 1 : 0;
  for (int i = 0; i < n && out + 1 < COUNT_TEXT_SIZE; ++i) {
    if (i > first && (n - i) % 3 == 0) buffer[out++] = ',';
    buffer[out++] = digits[i];
  }
  buffer[out] = 0;
  return buffer;
}

namespace {

constexpr char CORRUPT_MOVE_TEXT[] = "★手順データ異常発生...";
// Room that a move-suffix handler may fill.
constexpr std::size_t SUFFIX_TEXT_SIZE = 32;
// The reader scans only this many bytes of a line as position text: a longer problem
// line goes on over several lines.
constexpr std::size_t PROBLEM_LINE_WIDTH = 512;

// A bounded text being written: never more than `size` - 1 bytes and a terminator.
struct text_out {
  char* buf;
  std::size_t size;
  std::size_t len = 0;
  // Offset in buf where the current line begins; token measures the line from here, so text put
  // before width was set counts as well.
  std::size_t line_start = 0;
  std::size_t width = 0;   // 0: one line; else the longest line
  bool may_break = false;  // a man stands in the text: a new line is read as position text

  text_out(char* b, std::size_t s) : buf(b), size(s) {
    if (size) buf[0] = 0;
  }
  void put(const char* s) {
    // A buffer of size 0 is left untouched and a null string adds nothing. Text beyond size - 1
    // bytes is dropped without a sign to the caller, and len counts just what was stored.
    if (!size || !s) return;
    while (*s && len + 1 < size) buf[len++] = *s++;
    buf[len] = 0;
  }
  // Formats into a local piece first, so one call adds at most 127 bytes; longer texts must go
  // through put.
  void putf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char piece[128];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(piece, sizeof piece, fmt, ap);
    va_end(ap);
    put(piece);
  }
  // One token of a problem line: a new line first when it would not fit the line.
  void token(const char* s) {
    const std::size_t n = std::strlen(s);
    // With a width of 512, a 4-byte token after 508 bytes still fits, while after 509 it starts a
    // new line. The test on line_start keeps an overlong token from producing an empty line.
    // Before may_break is set no line is broken, however long it grows.
    if (width && may_break && len > line_start && len - line_start + n > width) {
      put("\n");
      line_start = len;
    }
    put(s);
  }
  char last() const { return len ? buf[len - 1] : 0; }
  bool ends_blank() const {
    char c = last();
    return c == ' ' || c == '\n';
  }
  // The text ends in a single-byte letter or digit (not the second byte of a kanji).
  bool ends_alnum() const {
    if (!len) return false;
    auto c = static_cast<unsigned char>(buf[len - 1]);
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // The second byte of a Shift_JIS character can have the value of an ASCII letter, so the byte
    // value alone does not decide.
    return alnum && sjis_byte_class(buf, len - 1) == 0;
  }
  // A name in Latin letters, set off by '-' from a letter or digit before it.
  void latin(const char* s) {
    if (ends_alnum()) put("-");
    put(s);
  }
};

// Squares run from 0 to 80 in rows of nine; the result has both digits from 1 to 9. Square 0 gives
// 11, square 10 gives 10 + 1 + 11 = 22 and square 80 gives 80 + 8 + 11 = 99. NOP must be filtered
// out by the caller.
int square_number(int sq) { return sq / 9 * 10 + sq % 9 + 11; }

// Both attribute bits are required; a code with just one of them gets no '$'.
bool is_royal_pair(int pc) {
  constexpr std::uint32_t PAIR = B_PA_ROYAL | B_PA_ROYAL_PAIR;
  return (attr_of(pc) & PAIR) == PAIR;
}

// Gives an empty string for a code out of range or without a name, so callers can pass the result
// straight to %s.
const char* cell(int index) {
  if (index < 0 || index > 255) return "";
  const char* c = piece_cell[index];
  return c ? c : "";
}

// The short name of a code; the king as the defender's face when `defender_king`.
const char* short_name(int pc, bool defender_king) {
  if (pc == PC_OU && defender_king && king_alt_name) return king_alt_name;
  return cell(pc);
}

// '$' for a royal-pair code, then its short name.
void put_piece(text_out& t, int pc, bool defender_king) {
  if (is_royal_pair(pc)) t.put("$");
  t.put(short_name(pc, defender_king));
}

// NOP itself is accepted here and stands for no square.
bool is_square_or_nop(int sq) { return sq >= 0 && sq <= NOP; }

// The validity rule of a move or retraction record.
bool move_is_sound(const phase* position) {
  const move& m = position->mv;
  // The destination must be a real square, while from may be NOP (a drop) and sq2 may be NOP (no
  // second square to print).
  if (m.sq2 > NOP || m.to >= NOP || m.from > NOP) return false;
  // The range is checked before the attributes of the code are looked up.
  if (m.pc < 1 || m.pc > 48) return false;
  constexpr std::uint32_t REAL = B_PA_DEFINED | B_PA_PIECE;
  if ((attr_of(m.pc) & REAL) != REAL) return false;
  return is_square_or_nop(position->imitator);
}

// The buffer must hold MOVE_TEXT_SIZE bytes. The -1 tells this case from an empty text, which
// returns 0.
int corrupt(char* buffer) {
  std::snprintf(buffer, MOVE_TEXT_SIZE, "%s", CORRUPT_MOVE_TEXT);
  return -1;
}

}  // namespace

// Writes destination, man, kind of move and origin in that order, and returns the length in bytes.
// A plain move from square 10 to square 1 reads 12, the man's name, then <22. The buffer must have
// room for MOVE_TEXT_SIZE bytes.
int format_move(const phase* position, char* buffer) {
  const move& m = position->mv;
  buffer[0] = 0;
  // An absent move gives an empty text. This has to come before the soundness test, which would
  // report a destination of NOP as corrupt data.
  if (m.to == NOP || m.pc == 0xff) return 0;
  if (!move_is_sound(position)) return corrupt(buffer);
  text_out t(buffer, MOVE_TEXT_SIZE);
  const bool hi_moved = (position->flags & PF_HI_MOVED) != 0;

  bool same = (m.flags & MV_RECAPTURE) != 0;
  // The recapture sign 同 is suppressed for the kinds in RK_SER_MATE_KINDS; for the plus-one kinds
  // it is kept just at the last ply, where depth equals length.
  if (rule_kind & RK_SER_MATE_KINDS) {
    same = false;
  } else if (rule_kind & RK_SER_PLUS_ONE_KINDS) {
    same = same && position->depth == length;
  }
  if (same) {
    if (m.sq2 != NOP) {
      t.putf("同-%d", square_number(m.to));
    } else {
      t.put("同");
    }
  } else if (m.sq2 != NOP) {
    t.putf("%d-%d", square_number(m.sq2), square_number(m.to));
  } else {
    t.putf("%d", square_number(m.to));
  }

  const bool other_side = (cond_bits & COND_AIS) && (m.flags & MV_OTHER_SIDE);
  if (other_side) t.put("v");
  // The man belongs to the mover unless other_side is set, which swaps the owner: when the
  // attacker moved a man of the other side, owner_hi is false and a king gets the defender's face.
  const bool owner_hi = hi_moved != other_side;
  const std::uint32_t attr = attr_of(m.pc);
  // A dropped chameleon is written as the chameleon's own name, '>' and the man it is dropped as;
  // the '$' of a royal pair is not written in this form.
  if (m.from == NOP && (attr & B_PA_CHAMELEON) && role_pc.chameleon_pc != 0xff) {
    t.put(cell(role_pc.chameleon_pc));
    t.put(">");
    t.put(cell(m.pc));
  } else {
    put_piece(t, m.pc, !owner_hi);
  }

  if (m.from == NOP) {
    t.put("打");
  } else {
    // A move that ends where it began is marked 居 even when it promotes, because this test comes
    // first.
    if (m.from == m.to) {
      t.put("居");
    } else if (m.flags & MV_PROMOTE) {
      // 成 marks a promotion. 生 marks a promotion declined, so it needs a promotable man and one
      // end of the move in the mover's zone; elsewhere nothing is written, as there was no choice
      // to record.
      t.put("成");
    } else if ((attr & B_PA_PROMOTABLE) && !(m.flags & MV_EXCHANGE) &&
               (in_promotion_zone(hi_moved ? 0 : 1, m.from) || in_promotion_zone(hi_moved ? 0 : 1, m.to))) {
      t.put("生");
    }
    // A chameleon that changes into a different man shows the new one after '>', taken from extra.
    // One whose next form is itself or undefined (0xff) shows nothing.
    if ((attr & B_PA_CHAMELEON) && PIECE(m.pc).chameleon_next != 0xff && PIECE(m.pc).chameleon_next != m.pc) {
      t.put(">");
      t.put(cell(m.extra));
    }
    if (m.from != m.to) {
      // The handler writes the whole tail, including the origin square, so the plain branch with
      // its 転 and '<' is skipped. It may use SUFFIX_TEXT_SIZE bytes; the zeroed buffer reads as
      // empty text if nothing is written.
      if ((m.flags & (MV_REBIRTH | MV_EXCHANGE)) && slot.format_move_suffix) {
        char tail[SUFFIX_TEXT_SIZE] = {};
        slot.format_move_suffix(position, tail);
        t.put(tail);
      } else {
        if (m.flags & MV_RECOLOUR) t.put("転");
        t.putf("<%d", square_number(m.from));
      }
    } else if (m.flags & MV_RECOLOUR) {
      t.put("転");
    }
  }
  if (role_pc.imitator_pc != 0xff && position->imitator != NOP) t.putf("[I%d]", square_number(position->imitator));
  return static_cast<int>(t.len);
}

// An exchange names the square it started from after '/', followed by the man. The king's face is
// chosen the opposite way to format_move: the defender's face when the attacker moved.
int format_move_suffix_default(const phase* position, char* buffer) {
  const move& m = position->mv;
  text_out t(buffer, SUFFIX_TEXT_SIZE);
  if (m.flags & MV_EXCHANGE) {
    t.putf("/%d", square_number(m.from));
    put_piece(t, m.pc, (position->flags & PF_HI_MOVED) != 0);
  } else {
    t.putf("<%d", square_number(m.from));
  }
  return static_cast<int>(t.len);
}

// Adds the rebirth square and the captured man after the origin. Without a valid square or a
// captured man the tail is the plain origin.
int format_move_suffix_circe(const phase* position, char* buffer) {
  const move& m = position->mv;
  text_out t(buffer, SUFFIX_TEXT_SIZE);
  t.putf("<%d", square_number(m.from));
  if ((m.flags & MV_REBIRTH) && m.reborn < NOP && m.cap != 0xff) {
    // Under COND_CR just the low five bits of the captured code are named, so a code of 35 prints
    // as code 3.
    const int cap = (cond_bits & COND_CR) ? (m.cap & 0x1f) : m.cap;
    t.putf("/%d%s", square_number(m.reborn), cell(cap));
  }
  return static_cast<int>(t.len);
}

int format_move_suffix_anticirce(const phase* position, char* buffer) {
  const move& m = position->mv;
  text_out t(buffer, SUFFIX_TEXT_SIZE);
  t.putf("<%d", square_number(m.from));
  if ((m.flags & MV_REBIRTH) && m.reborn < NOP) {
    // The record keeps the code from before the promotion, so the promoted form is built here for
    // the man that is reborn.
    const int pc = (m.flags & MV_PROMOTE) ? (m.pc | PC_PROMOTE) : m.pc;
    t.putf("/%d", square_number(m.reborn));
    put_piece(t, pc, !(position->flags & PF_HI_MOVED));
  }
  return static_cast<int>(t.len);
}

// Unlike the Circe tail, the captured code is named as recorded, without masking.
int format_move_suffix_pwc(const phase* position, char* buffer) {
  const move& m = position->mv;
  text_out t(buffer, SUFFIX_TEXT_SIZE);
  t.putf("<%d", square_number(m.from));
  if ((m.flags & MV_REBIRTH) && m.reborn < NOP && m.cap != 0xff) {
    t.putf("/%d%s", square_number(m.reborn), cell(m.cap));
  }
  return static_cast<int>(t.len);
}

// Writes a move taken back, so the origin leads and the destination follows '<': from square 10 to
// square 1 gives 22, the man, then <12. Empty and corrupt records are treated as in format_move.
int format_retraction(const phase* position, char* buffer) {
  const move& m = position->mv;
  buffer[0] = 0;
  if (m.to == NOP || m.pc == 0xff) return 0;
  if (!move_is_sound(position)) return corrupt(buffer);
  text_out t(buffer, MOVE_TEXT_SIZE);
  if (m.from != NOP) t.putf("%d", square_number(m.from));
  put_piece(t, m.pc, (position->flags & PF_HI_MOVED) != 0);
  if (m.from == NOP) {
    t.put("持");
  } else if (m.flags & MV_PROMOTE) {
    // The man goes back to its unpromoted form, so a promoting move is marked 生 here where
    // format_move writes 成.
    t.put("生");
  }
  t.putf("<%d", square_number(m.to));
  const bool pwc = (cond_bits & COND_PWC) != 0;
  // Under COND_PWC the captured man is not written as (+...), but after '/' when the rebirth flag
  // is set, so it is named at most once.
  if (m.cap != 0xff && !pwc) t.putf("(+%s)", cell(m.cap));
  if (m.flags & MV_REBIRTH) {
    if (pwc) {
      if (m.cap != 0xff) t.putf("/%s", cell(m.cap));
    } else if ((cond_bits & COND_AC) && m.reborn < NOP) {
      t.putf("<%d%s", square_number(m.reborn), cell(m.pc));
    }
  }
  return static_cast<int>(t.len);
}

namespace {

// The help goal of a retro kind.
void put_help_goal(text_out& t, std::uint32_t k) {
  if (k & RK_HELP_SELF_STALE) {
    t.put("協力自玉ステイルメイト");
  } else if (k & RK_HELP_SELF) {
    t.put("協力自玉詰");
  } else if (k & RK_HELP_STALE) {
    t.put("協力ステイルメイト");
  } else {
    t.put("協力詰");
  }
}

// Whether the length makes the defender move first (the （受先） marker).
bool defender_first(std::uint32_t k) {
  // Retro kinds count the forward part alone: length 5 with retro_length 2 leaves 3 plies, odd,
  // which means the defender starts for the help-self goals and not for the others. Forward kinds
  // with an attacker goal have the defender first at even lengths, the remaining marked kinds at
  // odd ones.
  if (k & RK_RETRO_KINDS) {
    if (!(k & RK_RETRO)) return false;
    const bool odd = ((length - retro_length) & 1) != 0;
    return (k & (RK_HELP_SELF | RK_HELP_SELF_STALE)) ? odd : !odd;
  }
  if (!(k & RK_US_MARKER_KINDS)) return false;
  const bool odd = (length & 1) != 0;
  if (k & RK_ATTACKER_GOAL_KINDS) return !odd;
  return odd;
}

// The names of the conditions of `c` that come before the stipulation.
void put_condition_names(text_out& t, std::uint64_t c) {
  auto has = [c](std::uint64_t bit) { return (c & bit) != 0; };

  // Within an else-if chain the first condition found is the one written, so the order of the
  // tests decides if two bits of a group are set. Separate chains add up, and latin puts '-'
  // between neighbours, as in PWC-Koko.
  if (has(COND_GR)) t.put("強欲");
  else if (has(COND_AS)) t.put("禁欲");
  else if (has(COND_NC)) t.put("取禁");
  else if (has(COND_ANC)) t.put("絶対取禁");
  else if (has(COND_HNC)) t.put("攻方取禁");

  if (has(COND_NP)) t.put("成禁");
  else if (has(COND_ANP)) t.put("絶対成禁");

  if (has(COND_AN)) t.put("安南");
  else if (has(COND_AH)) t.put("安北");
  else if (has(COND_TM)) t.put("対面");
  else if (has(COND_HM)) t.put("背面");
  else if (has(COND_NK)) t.put("ネコ鮮");
  else if (has(COND_NK2)) t.put("ネコネコ鮮");
  else if (has(COND_TK)) t.put("点鏡");
  else if (has(COND_TJ)) t.put("天竺");

  if (has(COND_CR)) t.put("キルケ");
  else if (has(COND_AC)) t.put("アンチキルケ");
  else if (has(COND_PWC)) t.latin("PWC");

  if (has(COND_KO)) t.latin("Koko");

  if (has(COND_MS)) t.latin("Messigny");
  else if (has(COND_ME)) t.latin("Messigny（欧州式）");
  else if (has(COND_MJ)) t.latin("Messigny（日本式）");

  if (has(COND_AD)) t.latin("Andernach");
  else if (has(COND_AA)) t.latin("AntiAndernach");
  else if (has(COND_ZA)) t.put("全Andernach");

  if (has(COND_MD)) {
    t.put("マドラシ");
  } else if (has(COND_KM)) {
    t.latin("Kマドラシ");
  } else if (has(COND_IS)) {
    t.latin("Isardam");
  } else if (has(COND_IB)) {
    t.latin("Isardam（タイプB）");
  } else if (has(COND_IK)) {
    t.latin("Isardam-K");
    if (!has(COND_VERIFY_CHECK)) t.put("（タイプB）");
  }

  if (has(COND_MX)) t.put("マキシ");
  else if (has(COND_MN)) t.put("ミニ");

  if (has(COND_LT)) t.latin("Lortap");
  else if (has(COND_PT)) t.latin("Patrol");

  if (has(COND_TA)) t.latin("Take&Make");
  else if (has(COND_KTA)) t.latin("K-Take&Make");

  if (has(COND_AIS)) t.latin("All-in-Shogi");
  if (has(COND_RF)) t.latin("ライフル");
  if (has(COND_RP)) t.put("リパブリカン");

  if (has(COND_F)) t.put("打歩");
  else if (has(COND_AF)) t.put("打歩可");
  else if (has(COND_SF)) t.put("単純打歩");

  if (has(COND_JD)) t.put("手数指定");
  if (has(COND_NPL)) t.put("駒余り禁");

  if (has(COND_MK)) t.put("駒全マネ禁");
  else if (has(COND_MNC)) t.put("駒全マネ取禁");

  if (has(COND_MULTI_ROYAL)) {
    t.put(hi_royal_count > 2 || yo_royal_count > 2 ? "多玉" : "二玉");
  } else if (has(COND_MGY)) {
    t.put("複玉");
  }
}

// The stipulation's name, with the conditions of `c` that are written into it.
void put_stipulation_name(text_out& t, std::uint32_t k, std::uint64_t c) {
  auto has = [c](std::uint64_t bit) { return (c & bit) != 0; };
  auto prefix = [&] {
    if (has(COND_NMO)) t.put("非王手可");
    else if (has(COND_MNO)) t.put("非王手");
    if (has(COND_2P)) t.put("煙");
  };
  // The retro kinds are tested first because their goal sits in help bits of the same word; the
  // table below would match those bits and name the goal alone.
  if (k & RK_RETRO) {
    if (has(COND_US)) t.put("受先");
    t.put(retro_spelled ? "レトロ" : "協力逆算／");
    if (has(COND_NMO)) t.put("非王手可");
    put_help_goal(t, k);
  } else if (k & RK_FREE_RETRO) {
    if (has(COND_US)) t.put("受先");
    t.put(retro_spelled ? "自由レトロ" : "自由協力逆算／");
    if (has(COND_NMO)) t.put("非王手可");
    put_help_goal(t, k);
  } else if (k & RK_YO_SER_RETRO) {
    const bool stale = (k & RK_HELP_STALE) != 0;
    if (retro_spelled) {
      t.put(stale ? "レトロ連続協力ステイルメイト" : "レトロ連続協力詰");
    } else {
      t.put("受方連続協力逆算／");
      t.put(stale ? "協力ステイルメイト" : "協力詰");
    }
  } else if (k & RK_DEVIL) {
    t.put("悪魔詰");
  } else if (k & RK_DEVIL_SELF) {
    t.put("悪魔自玉詰");
  } else if (k & RK_OLD_DEVIL) {
    t.put("旧悪魔詰");
  } else if (k & RK_OLD_DEVIL_SELF) {
    t.put("旧悪魔自玉詰");
  } else if (k & (RK_DIRECT | RK_SELF)) {
    prefix();
    t.put((k & RK_DIRECT) ? "最善詰" : "最善自玉詰");
  } else {
    prefix();
    static const struct {
      std::uint32_t bit;
      const char* name;
    } kinds[] = {
        {RK_HELP_SELF_STALE, "協力自玉ステイルメイト"},
        {RK_HELP_SELF, "協力自玉詰"},
        {RK_HELP_STALE, "協力ステイルメイト"},
        {RK_HELP_REP, "協力千日手"},
        {RK_HELP_REP_YO, "受先協力千日手"},
        {RK_SER_HELP, "連続協力詰"},
        {RK_SER_HELP_STALE, "連続協力ステイルメイト"},
        {RK_SER_SELF, "連続自玉詰"},
        {RK_SER_SELF_STALE, "連続自玉ステイルメイト"},
        {RK_SER, "連続詰"},
        {RK_SER_STALE, "連続ステイルメイト"},
        {RK_SER_HELP_SELF, "連続協力自玉詰"},
        {RK_SER_HELP_SELF_STALE, "連続協力自玉ステイルメイト"},
    };
    // The name used when no row matches. The scan stops at the first matching row, so the row
    // order is a priority.
    const char* name = "協力詰";
    for (const auto& row : kinds) {
      if (k & row.bit) {
        name = row.name;
        break;
      }
    }
    t.put(name);
  }
}

// The long name; `marker`: with the （受先） parity marker.
void put_rule_name(text_out& t, bool marker) {
  const std::uint64_t c = cond_bits;
  const std::uint32_t k = rule_kind;
  auto has = [c](std::uint64_t bit) { return (c & bit) != 0; };

  put_condition_names(t, c);
  put_stipulation_name(t, k, c);
  if (marker && defender_first(k)) t.put("（受先）");

  if (has(COND_R2F)) t.put("（二歩王取無効）");
  if (has(COND_HS)) t.put("（ヘルプセルフ）");
  // Square numbers of the kings, the second only if set: squares 36 and 44 give 王位置[51/59].
  if (has(COND_POS) && pos_kings[0] < NOP) {
    t.putf("王位置[%d", square_number(pos_kings[0]));
    if (pos_kings[1] < NOP) t.putf("/%d", square_number(pos_kings[1]));
    t.put("]");
  }
}

// A hand in `hand_order`: `lead` with the first kind, then each kind held, its count
// after the name when above 1. `lead` alone for an empty hand when `always`.
void put_hand(text_out& t, const std::int16_t* hand, const char* lead, bool always) {
  char item[48];
  bool first = true;
  for (int i = 0; hand_order[i] != 0xff; ++i) {
    const int pc = hand_order[i];
    if (hand[pc] <= 0 || !(attr_of(pc) & B_PA_DEFINED)) continue;
    // The lead goes into the same token as the first kind, so a line break cannot part the '+'
    // from it.
    const char* before = first ? lead : "";
    if (hand[pc] > 1) {
      std::snprintf(item, sizeof item, "%s%s%d", before, cell(pc), hand[pc]);
    } else {
      std::snprintf(item, sizeof item, "%s%s", before, cell(pc));
    }
    t.token(item);
    first = false;
  }
  if (first && always) t.token(lead);
}

// Order of the text: attacker's men, attacker's hand, comma, defender's men, then neutral men,
// pits and the imitator, and last the defender's hand. That hand writes its '+' even when empty,
// whereas the attacker's is left out.
void put_position(text_out& t, const phase* position) {
  char item[48];
  auto man = [&](int sq, int pc, bool defender_king) {
    std::snprintf(item, sizeof item, "%d%s%s", square_number(sq), is_royal_pair(pc) ? "$" : "",
                  short_name(pc, defender_king));
    t.token(item);
    t.may_break = true;
  };
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = position->board[sq];
    if ((b & B_OWNER_MASK) == B_HI) man(sq, b & B_PC_MASK, false);
  }
  put_hand(t, position->hi_hand, t.ends_blank() ? "+" : " +", false);
  t.token(", ");
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = position->board[sq];
    if ((b & B_OWNER_MASK) == B_YO) man(sq, b & B_PC_MASK, true);
  }
  bool blank_done = false;
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    const std::uint8_t b = position->board[sq];
    const char* name = nullptr;
    // A neutral man carries both owner bits, so the two earlier passes, which compare the full
    // mask, leave it for this one.
    if ((b & B_OWNER_MASK) == B_OWNER_MASK) {
      name = cell(b & B_PC_MASK);
    } else if (b >= PC_PRMD && b <= PC_PIT) {
      name = cell(b);
      // The first byte of the name is dropped for these codes; an empty name is left alone so the
      // pointer stays inside the string.
      if (*name) ++name;
    } else if (sq == position->imitator && role_pc.imitator_pc != 0xff) {
      name = cell(role_pc.imitator_pc);
      if (*name) ++name;
    }
    if (!name) continue;
    // One blank sets this group off, and it is left out when the text already ends in one, as
    // after the comma when the defender has no men.
    if (!blank_done && !t.ends_blank()) t.token(" ");
    blank_done = true;
    std::snprintf(item, sizeof item, "%d%s", square_number(sq), name);
    t.token(item);
    // An imitator on an empty square does not count as a man that allows line breaks.
    if (sq != position->imitator || b) t.may_break = true;
  }
  put_hand(t, position->yo_hand, " +", true);
  t.put(" ");
}

}  // namespace

void format_position(const phase* position, char* buffer, std::size_t size) {
  text_out t(buffer, size);
  put_position(t, position);
}

void format_problem_line(const phase* position, char* buffer, std::size_t size) {
  text_out t(buffer, size);
  // The parity marker is left out: the reader would take its 受先 for the condition.
  put_rule_name(t, false);
  t.put(" ");
  // Set after the rule name is written, so the name is not broken; its bytes still count towards
  // the first line.
  t.width = PROBLEM_LINE_WIDTH;
  put_position(t, position);
  char tail[64];
  const bool series = (rule_kind & RK_SER_PLUS_ONE_KINDS) != 0;
  // Plus-one kinds show the last ply apart: length 6 is written #5+1. Zero stays zero.
  auto less_one = [series](int n) { return series && n > 0 ? n - 1 : n; };
  const char* plus = series ? "+1" : "";
  if (rule_kind & RK_RETRO_KINDS) {
    // Length 5 with retro_length 2 gives #-2+3.
    std::snprintf(tail, sizeof tail, "#-%d+%d", retro_length, length - retro_length);
  } else if (range_hi) {
    if (range_lo) {
      std::snprintf(tail, sizeof tail, "##%d-%d%s", less_one(range_lo), less_one(range_hi), plus);
    } else {
      std::snprintf(tail, sizeof tail, "##%d%s", less_one(range_hi), plus);
    }
  } else {
    std::snprintf(tail, sizeof tail, "#%d%s", less_one(length), plus);
  }
  t.token(tail);
  t.width = 0;
  t.put("\n");
}

void format_rule_name(char* buffer, std::size_t size) {
  text_out t(buffer, size);
  put_rule_name(t, true);
}

namespace {

// The short code of a stipulation.
void put_stipulation_code(text_out& t, std::uint32_t k) {
  auto help_goal = [k]() {
    if (k & RK_HELP_SELF_STALE) return "HS=";
    if (k & RK_HELP_SELF) return "HS#";
    if (k & RK_HELP_STALE) return "H=";
    return "H#";
  };
  if (k & RK_RETRO) {
    t.put("HR/");
    t.put(help_goal());
  } else if (k & RK_FREE_RETRO) {
    t.put("FHR/");
    t.put(help_goal());
  } else if (k & RK_YO_SER_RETRO) {
    t.put((k & RK_HELP_STALE) ? "YSHR/=" : "YSHR/#");
  } else {
    // RK_HELP_REP and RK_HELP_REP_YO share a code; put_condition_codes tells them apart by adding
    // !US for the second.
    static const struct {
      std::uint32_t bit;
      const char* code;
    } kinds[] = {
        {RK_DIRECT, "#"},          {RK_SELF, "S#"},           {RK_DEVIL, "E#"},
        {RK_OLD_DEVIL, "EO#"},     {RK_DEVIL_SELF, "ES#"},    {RK_OLD_DEVIL_SELF, "EOS#"},
        {RK_HELP_STALE, "H="},     {RK_HELP_SELF, "HS#"},     {RK_HELP_SELF_STALE, "HS="},
        {RK_HELP_REP, "H@"},       {RK_HELP_REP_YO, "H@"},    {RK_SER_HELP, "SH#"},
        {RK_SER_HELP_STALE, "SH="}, {RK_SER_SELF, "SS#"},     {RK_SER_SELF_STALE, "SS="},
        {RK_SER_HELP_SELF, "SHS#"}, {RK_SER_HELP_SELF_STALE, "SHS="}, {RK_SER, "Ser-#"},
        {RK_SER_STALE, "Ser-="},
    };
    const char* code = "H#";
    for (const auto& row : kinds) {
      if (k & row.bit) {
        code = row.code;
        break;
      }
    }
    t.put(code);
  }
}

// The short codes of the conditions of `c` (and the 受先 of a stipulation `k` that has it).
void put_condition_codes(text_out& t, std::uint32_t k, std::uint64_t c) {
  auto has = [c](std::uint64_t bit) { return (c & bit) != 0; };
  // Writes the code of the first condition present in a group and nothing if none is. The leading
  // '!' of the codes separates them, so no '-' is needed as in the long names.
  auto first = [&](std::initializer_list<std::pair<std::uint64_t, const char*>> rows) {
    for (const auto& row : rows) {
      if (has(row.first)) {
        t.put(row.second);
        return;
      }
    }
  };
  if (has(COND_US) || (k & RK_HELP_REP_YO)) t.put("!US");
  first({{COND_GR, "!GR"}, {COND_AS, "!AS"}, {COND_NC, "!NC"}, {COND_HNC, "!HNC"}, {COND_ANC, "!ANC"}});
  first({{COND_NP, "!NP"}, {COND_ANP, "!ANP"}});
  first({{COND_AN, "!AN"}, {COND_AH, "!AH"}, {COND_TM, "!TM"}, {COND_HM, "!HM"}, {COND_NK, "!NK"},
         {COND_NK2, "!NK2"}, {COND_TJ, "!TJ"}, {COND_TK, "!TK"}});
  first({{COND_CR, "!CR"}, {COND_AC, "!AC"}, {COND_PWC, "!CX"}});
  first({{COND_KO, "!KO"}});
  first({{COND_ME, "!ME"}, {COND_MJ, "!MJ"}, {COND_MS, "!MS"}});
  first({{COND_AD, "!AD"}, {COND_AA, "!AA"}, {COND_ZA, "!ZA"}});
  if (has(COND_IK)) {
    first({{COND_MD, "!MD"}, {COND_KM, "!KM"}, {COND_IS, "!IS"}, {COND_IB, "!IB"},
           {COND_IK, has(COND_VERIFY_CHECK) ? "!IK" : "!IKB"}});
  } else {
    first({{COND_MD, "!MD"}, {COND_KM, "!KM"}, {COND_IS, "!IS"}, {COND_IB, "!IB"}});
  }
  first({{COND_MX, "!MX"}, {COND_MN, "!MN"}});
  first({{COND_LT, "!LT"}, {COND_PT, "!PT"}});
  first({{COND_TA, "!TA"}, {COND_KTA, "!KTA"}});
  first({{COND_AIS, "!AIS"}});
  first({{COND_RF, "!RF"}});
  first({{COND_RP, "!RP"}});
  first({{COND_F, "!F"}, {COND_AF, "!AF"}, {COND_SF, "!SF"}});
  first({{COND_JD, "!JD"}});
  first({{COND_NPL, "!NPL"}});
  first({{COND_2P, "!2P"}});
  first({{COND_MK, "!MK"}, {COND_MNC, "!MNC"}});
  first({{COND_MGY, "!MGY"}});
  first({{COND_R2F, "!R2F"}});
  first({{COND_HS, "!HS"}});
  first({{COND_NMO, "!NMO"}, {COND_MNO, "!MNO"}});
  if (has(COND_POS) && pos_kings[0] < NOP) {
    t.putf("![%d", square_number(pos_kings[0]));
    if (pos_kings[1] < NOP) t.putf("/%d", square_number(pos_kings[1]));
    t.put("]");
  }
}

}  // namespace

void format_rule_abbrev(char* buffer, std::size_t size) {
  text_out t(buffer, size);
  const std::uint32_t k = rule_kind;
  put_stipulation_code(t, k);
  // A length of 0 leaves the number out, and the condition codes follow the stipulation directly.
  if (length) {
    if (k & RK_RETRO_KINDS) {
      t.putf("-%d+%d", retro_length, length - retro_length);
    } else if (range_hi && range_lo) {
      t.putf("%d-%d", range_lo, range_hi);
    } else if (k & RK_SER_PLUS_ONE_KINDS) {
      t.putf("%d+1", length - 1);
    } else {
      t.putf("%d", length);
    }
  }
  put_condition_codes(t, k, cond_bits);
}

void format_stipulation(char* name, char* code, std::size_t size) {
  text_out n(name, size);
  // Passing no conditions drops the words otherwise written into the name, such as 受先 or 煙.
  put_stipulation_name(n, rule_kind, 0);
  text_out c(code, size);
  put_stipulation_code(c, rule_kind);
}

void format_conditions(std::uint64_t conditions, char* name, char* code, std::size_t size) {
  text_out n(name, size);
  // The mask limits both texts to the requested conditions that are in force. The name can stay
  // empty while the code does not: COND_US alone gives !US but no name, since its word belongs to
  // the stipulation.
  put_condition_names(n, cond_bits & conditions);
  text_out c(code, size);
  put_condition_codes(c, 0, cond_bits & conditions);
}

}  // namespace tovu
