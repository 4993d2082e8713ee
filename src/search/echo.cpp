/*
 * Writes the problem back as text: option lines, heading, fairy piece list, board with hands, and
 * specified moves. Lines are mostly built in a text_buffer over a local array, whose appends cut
 * text at its capacity, and then sent to the stream. print_problem_header drives the full output
 * in a fixed order, while the print_option functions write single option lines separately. The
 * values come from the program's shared option and problem state, which must be set up before a
 * call. Text is handled as cp932, so searches and cuts step by character rather than by byte.
 */
#include "core/line.h"
#include "search/echo.h"

#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "core/text.h"
#include "moves/notation.h"
#include "pieces/fairy_def.h"
#include "pieces/fp_catalog.h"
#include "pieces/piece.h"
#include "platform/console.h"
#include "search/pool.h"

namespace tovu {
namespace {

constexpr const char* version_text = TOVU_VERSION;

// Indexed by rank - 1.
constexpr const char* square_numerals[9] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};

// Room for the longest option line (the /H line with every hint and five-digit values
// takes 149 bytes) and for the longest /M line.
constexpr std::size_t OPTION_LINE_SIZE = 512;
// A fairy piece line: two names, two movement texts of up to 127 bytes, marks and counts.
constexpr std::size_t PIECE_LINE_SIZE = 1024;
// A decorated long name: 63 bytes, a movement text in braces and the royal mark.
constexpr std::size_t DECORATED_NAME_SIZE = 256;
// A hand: 16 kinds of at most a 7-byte face and a 5-digit count, with the head.
constexpr std::size_t HAND_TEXT_SIZE = 256;
constexpr std::size_t MOVE_TOKEN_SIZE = 96;

constexpr std::int64_t MIB = 1LL << 20;
constexpr std::int64_t GIB = 1LL << 30;

// A text of fixed capacity; every append is bounded and the text stays terminated.
struct text_buffer {
  // The storage belongs to the caller and must outlive the buffer; copying a text_buffer copies
  // the pointer, not the text.
  char* s;
  std::size_t size;
  // Bytes before the terminator, kept below size. Code that changes s directly must bring len back
  // into line with it.
  std::size_t len;
};

text_buffer make_text(char* storage, std::size_t size) {
  storage[0] = 0;
  return text_buffer{storage, size, 0};
}

__attribute__((format(printf, 2, 3))) void append(text_buffer& t, const char* format, ...) {
  // A full buffer takes no more. This also keeps the room computed below from wrapping.
  if (t.len + 1 >= t.size) return;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(t.s + t.len, t.size - t.len, format, args);
  va_end(args);
  if (n < 0) {
    t.s[t.len] = 0;
    return;
  }
  // vsnprintf returns the length it wanted, not the length it wrote. With size 8 and len 5,
  // appending "abc" returns 3 but stores 2 bytes, so len must grow by the room of 2.
  std::size_t room = t.size - t.len - 1;
  t.len += static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
}

// Passes the text as an argument, so a percent sign in a name or title is not read as a format.
void append_text(text_buffer& t, const char* text) { append(t, "%s", text); }

// Inserts `text` at byte `pos`; nothing when it does not fit.
void insert_text(text_buffer& t, std::size_t pos, const char* text) {
  std::size_t n = std::strlen(text);
  if (pos > t.len || t.len + n + 1 > t.size) return;
  // The extra byte moves the terminator along with the tail. memmove is required because the two
  // ranges overlap.
  std::memmove(t.s + pos + n, t.s + pos, t.len - pos + 1);
  std::memcpy(t.s + pos, text, n);
  t.len += n;
}

// "," before every item but the first, which gets the option head instead.
void append_item(text_buffer& t, bool& first, const char* head, const char* item) {
  // With head "/X", the items A and O give "/XA,O". The caller reads first afterwards to learn
  // whether anything was added.
  append_text(t, first ? head : ",");
  append_text(t, item);
  first = false;
}

__attribute__((format(printf, 4, 5))) void append_item_f(text_buffer& t, bool& first, const char* head,
                                                         const char* format, ...) {
  // An item longer than 63 bytes is cut here, before it reaches the line.
  char item[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(item, sizeof item, format, args);
  va_end(args);
  append_item(t, first, head, item);
}

char* count_text(std::int64_t value, char* buffer) {
  // format_count takes the number as two long parts, split at a million: 12345678 is passed as 12
  // and 345678. This keeps the remainder within a 32-bit long.
  return format_count(static_cast<long>(value / 1000000), static_cast<long>(value % 1000000), buffer);
}

// Bytes rounded up to MiB.
std::int64_t mib_rounded_up(std::uint64_t bytes) {
  // 0 bytes give 0, 1 byte gives 1 and 1048577 bytes give 2.
  return static_cast<std::int64_t>((bytes + static_cast<std::uint64_t>(MIB) - 1) / static_cast<std::uint64_t>(MIB));
}

// --- cp932 text helpers ---------------------------------------------------------------

std::size_t char_size(const char* p) {
  // A lead byte directly before the terminator counts as one byte, so that a walk over a cut text
  // cannot step past its end.
  return sjis_lead_byte(static_cast<unsigned char>(p[0])) && p[1] ? 2 : 1;
}

// Byte offset of `needle` at a character boundary of `text`; -1 when absent.
long find_text(const char* text, const char* needle) {
  // The second byte of a cp932 character can equal an ASCII character such as "{", so a plain
  // strstr could report a match inside a character. The comparison comes before the end test,
  // which makes an empty needle match at 0 even in an empty text.
  std::size_t n = std::strlen(needle);
  for (const char* p = text;; p += char_size(p)) {
    if (std::strncmp(p, needle, n) == 0) return p - text;
    if (!*p) return -1;
  }
}

bool contains(const char* text, const char* needle) { return find_text(text, needle) >= 0; }

// Offset of the last character of the text; -1 when it is empty.
long last_char_offset(const char* text) {
  // The walk starts at the front because a byte seen from the end does not tell whether it is a
  // character of its own or the second half of one.
  long last = -1;
  for (const char* p = text; *p; p += char_size(p)) last = p - text;
  return last;
}

bool ends_with_char(const char* text, const char* ch) {
  long last = last_char_offset(text);
  return last >= 0 && std::strcmp(text + last, ch) == 0;
}

// Null becomes an empty text. One blank is removed, further ones stay.
const char* skip_one_blank(const char* text) { return text && text[0] == ' ' ? text + 1 : (text ? text : ""); }

// The short name of a code: its display text without the leading blank.
const char* short_name(int pc) { return skip_one_blank(piece_cell[pc & 0xff]); }

// Codes without B_PA_DEFINED are skipped by the piece list and by the hands.
bool in_play(int pc) { return (attr_of(pc) & B_PA_DEFINED) != 0; }

// The movement text kept for a fairy slot row; empty for the other codes.
const char* movement_text(int pc) {
  int id = PIECE(pc).fp_id;
  // The range test protects the index: slot_vector_texts begins at FP_F1.
  return id >= FP_F1 && id <= FP_P9 ? slot_vector_texts[id - FP_F1] : "";
}

// A name that already says the man is royal; 龍王 and 奔王 do not count.
bool names_royal(const char* name) {
  static constexpr const char* words[] = {"王", "玉", "ROYAL", "Royal", "KING", "King", "太子"};
  // The character before p, needed to tell a bare 王 from the second half of 龍王 or 奔王.
  const char* prev = nullptr;
  for (const char* p = name; *p; prev = p, p += char_size(p)) {
    for (const char* w : words) {
      if (std::strncmp(p, w, std::strlen(w)) != 0) continue;
      if (std::strcmp(w, "王") == 0 && prev &&
          (std::strncmp(prev, "龍", std::strlen("龍")) == 0 || std::strncmp(prev, "奔", std::strlen("奔")) == 0)) {
        // Goes on with the other words and later characters, so a royal word further along the
        // name still counts.
        continue;
      }
      return true;
    }
  }
  return false;
}

// The long name with the movement text and the royal mark.
void decorated_name(int pc, text_buffer& t) {
  const std::uint32_t a = attr_of(pc);
  const char* name = skip_one_blank(PIECE(pc).name);
  append_text(t, name);
  // A chameleon gets no movement text. Its royal mark follows the word itself, so "カメレオン A"
  // becomes "カメレオン王 A"; a name without the word stays unmarked.
  if (a & B_PA_CHAMELEON) {
    if (a & B_PA_ROYAL) {
      long at = find_text(t.s, "カメレオン");
      if (at >= 0) {
        std::size_t pos = static_cast<std::size_t>(at) + std::strlen("カメレオン");
        // A blank after the word gives way to the mark's own blank.
        if (t.s[pos] == ' ') {
          // The count of t.len - pos covers the tail and its terminator, since the source starts
          // one byte after pos.
          std::memmove(t.s + pos, t.s + pos + 1, t.len - pos);
          --t.len;
        } else if (std::strncmp(t.s + pos, "　", std::strlen("　")) == 0) {
          std::size_t n = std::strlen("　");
          std::memmove(t.s + pos, t.s + pos + n, t.len - pos - n + 1);
          t.len -= n;
        }
        insert_text(t, pos, "王 ");
      }
    }
    return;
  }
  const char* mv = movement_text(pc);
  // A name that already holds "［" is left without the movement text in braces.
  if (!contains(name, "［") && mv[0]) {
    bool implied = false;
    // A short "=X" text says that the man moves like X, which is redundant when the name contains
    // X. 王 and 玉 count as the same here: "=王" is dropped for a name containing 玉.
    if (mv[0] == '=' && std::strlen(mv) < 5) {
      const char* mark = std::strcmp(mv + 1, "王") == 0 ? "玉" : std::strcmp(mv + 1, "玉") == 0 ? "王" : nullptr;
      implied = contains(name, mv + 1) || (mark && contains(name, mark));
    }
    if (!implied) append(t, "%s{%s}", ends_with_char(t.s, "）") ? "" : " ", mv);
  }
  // The test looks at the bare name, not at the movement text just appended, so a 王 inside the
  // braces does not suppress the mark.
  if ((a & B_PA_ROYAL) && !names_royal(name)) {
    long at = find_text(t.s, "{");
    if (at < 0) at = find_text(t.s, "（");
    if (at < 0) at = find_text(t.s, "［");
    if (at < 0) {
      append_text(t, "王");
    } else {
      std::size_t pos = static_cast<std::size_t>(at);
      // The mark goes before the blank that precedes the bracket: "N {=飛}" becomes "N王 {=飛}".
      if (pos > 0 && t.s[pos - 1] == ' ') --pos;
      insert_text(t, pos, "王");
    }
  }
}

// A blank unless the text already ends with a blank, "）" or "］".
void separate(text_buffer& t) {
  // A byte test is enough, because a blank cannot be the second byte of a cp932 character. The
  // brackets below are two bytes long and need the character walk.
  if (t.len && t.s[t.len - 1] == ' ') return;
  if (ends_with_char(t.s, "）") || ends_with_char(t.s, "］")) return;
  append_text(t, " ");
}

// Builds the name in its own buffer because decorated_name searches and inserts by offsets from
// the start of its text.
void append_piece_part(text_buffer& t, int pc) {
  char name[DECORATED_NAME_SIZE];
  text_buffer n = make_text(name, sizeof name);
  decorated_name(pc, n);
  append(t, "%s: %s", short_name(pc), name);
}

void fairy_piece_line(FILE* stream, int pc) {
  char line[PIECE_LINE_SIZE];
  text_buffer t = make_text(line, sizeof line);
  const std::uint32_t a = attr_of(pc);
  // In the editor the line starts with the slot number, so PC_F1 shows as "F1: ".
  if (run_state == RS_EDITOR) append(t, "F%d: ", pc - PC_F1 + 1);
  append_piece_part(t, pc);
  const std::uint8_t next = PIECE(pc).chameleon_next;
  // 0 and 0xff both mean that no next form is set. The mask takes off the extra bits before the
  // code is used as an index.
  if ((a & B_PA_CHAMELEON) && next != 0xff && next != 0 && piece_records[next & B_PC_MASK]) {
    append(t, "（>%s）", short_name(next & B_PC_MASK));
  }
  const int ppc = pc + PC_PROMOTE;
  // The promoted form lies PC_PROMOTE above the base code. It is shown when one of the two
  // promotion attributes is set and that code is defined; a pending promotion gets a fixed note
  // instead.
  if ((a & (B_PA_PROMOTABLE | B_PA_NO_PROMOTE)) && in_play(ppc)) {
    separate(t);
    append_text(t, ">> ");
    append_piece_part(t, ppc);
  } else if (a & B_PA_PROMOTE_PENDING) {
    separate(t);
    append_text(t, ">>（登録済成駒を予約）");
  }
  // Counts are left out for square pieces and the imitator. A neutral man has one total, such as
  // "[2]"; others show the hi and yo counts, such as "[1+2]".
  if (!(a & (B_PA_SQUARE | B_PA_IMITATOR))) {
    separate(t);
    if (a & B_PA_NEUTRAL) {
      append(t, "[%d]", static_cast<int>(pc_census[pc]));
    } else {
      append(t, "[%d+%d]", static_cast<int>(hi_census[pc]), static_cast<int>(yo_census[pc]));
    }
  }
  // A royal man without promotion attributes gets no closing note.
  const bool plain_royal = (a & B_PA_ROYAL) && !(a & (B_PA_PROMOTABLE | B_PA_NO_PROMOTE));
  // The note follows for an indestructible man or for one that cannot be held in hand; when both
  // apply, 不滅 wins. The branches below pick the separator from the way the line ends so far.
  if (!plain_royal && ((a & B_PA_INDESTRUCTIBLE) || !(a & B_PA_HAND))) {
    if (t.len && t.s[t.len - 1] == ']') {
      append_text(t, ", ");
    } else if (t.len && t.s[t.len - 1] == ' ') {
      t.s[--t.len] = 0;
      append_text(t, ", ");
    } else {
      append_text(t, "、");
    }
    append_text(t, (a & B_PA_INDESTRUCTIBLE) ? "不滅" : "取捨て");
  }
  std::fprintf(stream, "%s\n", line);
}

// --- option lines ------------------------------------------------------------------------

void put_line(FILE* stream, text_buffer& t) {
  // The newline goes into the buffer, so the line needs a byte of room for it and must be rebuilt
  // before another use.
  append_text(t, "\n");
  std::fputs(t.s, stream);
}

// The /H items of the hints in force, the first after `head`.
void append_hint_items(text_buffer& t, const char* head) {
  bool first = true;
  auto with_bound = [&](const char* key, int value, int bound) {
    // A bound of 0 counts as absent: value 3 gives "HMPC=3", and with bound 5 "HMPC=3:5".
    if (bound) {
      append_item_f(t, first, head, "%s=%d:%d", key, value, bound);
    } else {
      append_item_f(t, first, head, "%s=%d", key, value);
    }
  };
  if (hints & HINT_HPPA) append_item(t, first, head, "HPPA");
  if (hints & HINT_HMPC) with_bound("HMPC", hmpc, hmpc_m);
  if (hints & HINT_HMPC2) with_bound("HMPC2", hmpc2, hmpc2_m);
  if (hints & HINT_HPC) with_bound("HPC", hpc, hpc_m);
  if (hints & HINT_YMSPA) append_item(t, first, head, "YMSPA");
  if (hints & HINT_YCPA) append_item(t, first, head, "YCPA");
  if (hints & HINT_YWCPA) append_item(t, first, head, "YWCPA");
  if (hints & HINT_DSQC) {
    append_item_f(t, first, head, "DSQC=%d", static_cast<int>(dsqc));
    // Written with its own comma, since the DSQC item has just been added. The depth is shown when
    // it differs from 8.
    if (dsqc_td != 8) append(t, ",DSQC_TD=%d", static_cast<int>(dsqc_td));
  }
  if (hints & HINT_HRPA) append_item(t, first, head, "HRPA");
  if (hints & HINT_YMPC2) with_bound("YMPC2", ympc2, ympc2_m);
  if (hints & HINT_HCPA) {
    if (hcpa) {
      append_item_f(t, first, head, "HCPA:%d", static_cast<int>(hcpa));
    } else {
      append_item(t, first, head, "HCPA");
    }
  }
  if (hints & HINT_NSMT) append_item(t, first, head, "NSMT");
  if (hints & HINT_HHPC) append_item(t, first, head, "HHPC");
  if (hints & HINT_YHPC) append_item(t, first, head, "YHPC");
}

bool devil_kind() { return (rule_kind & RK_DEVIL_KINDS) != 0; }

// The value 0xffff stands for no depth given, so that 0 remains a depth that can be printed.
bool test_depth_given() { return test_depth != 0xffff; }

// The bucket count that an entry count gets without MHEH= / MYEH=.
std::int64_t default_buckets(std::int64_t entries) {
  // Aims at a tenth of the entries, capped at 2^30, and returns the next power of two above that.
  // For 1,000,000 entries n is 100,000, which has 17 bits, so the result is 131072. Zero entries
  // give 1, and an exact power such as n = 1024 goes up to 2048.
  std::int64_t n = entries / 10;
  if (n > GIB) n = GIB;
  int bits = 0;
  while (n > 0) {
    ++bits;
    n >>= 1;
  }
  return 1LL << bits;
}

// --- move list ---------------------------------------------------------------------------

void append_square(text_buffer& t, int sq) {
  if (sq < BOARD_SQUARES) {
    // Board squares give two digits. The ranges above them name a single coordinate: 95 gives "5*"
    // and 105 gives "*5". Other values add nothing.
    append(t, "%d", square_file(sq) * 10 + square_rank(sq));
  } else if (sq >= 91 && sq <= 99) {
    append(t, "%d*", sq - 90);
  } else if (sq >= 101 && sq <= 109) {
    append(t, "*%d", sq - 100);
  }
}

// Writes a specified move, whose fields may be left open. The parts come in a fixed order: first
// square, destination, piece, then the drop mark or the marks for staying, promotion and
// recolouring, then the origin. NOP and 0xff mark fields that are not set.
void move_token(const move& m, text_buffer& t) {
  const bool drop = m.flags & 0x04;
  const bool same_to = m.flags & 0x40;
  const bool v_mark = m.flags2 & 0x04;
  if (m.sq2 != NOP) {
    append_square(t, m.sq2);
    // With no square, piece or origin set and none of the tested flags, the move is written as
    // "--" alone.
    append_text(t, "-");
  } else if (m.to == NOP && m.pc == 0xff && m.from == NOP && !drop && !same_to &&
             !(m.flags2 & (0x80 | 0x40 | 0x08 | 0x10 | 0x04))) {
    append_text(t, "--");
    return;
  } else if (m.flags & 0x10) {
    append_text(t, "同-");
  } else if (m.flags & 0x20) {
    append_text(t, "**-");
  }
  if (same_to) {
    append_text(t, "同");
  } else if (m.to != NOP) {
    append_square(t, m.to);
  }
  if (v_mark) append_text(t, "v");
  // The bound and the null test come before attr_of, so a code without a record adds no name.
  if (m.pc != 0xff && m.pc < PIECE_CODES && piece_records[m.pc]) {
    const std::uint32_t a = attr_of(m.pc);
    if ((a & B_PA_ROYAL) && (a & B_PA_ROYAL_PAIR)) append_text(t, "$");
    append_text(t, short_name(m.pc));
  } else if (v_mark) {
    // "v" needs something to stand on, so an open piece is shown as a circle.
    append_text(t, "○");
  }
  if (drop) {
    append_text(t, "打");
    // A drop has no origin and no promotion, so the token ends here.
    return;
  }
  if (m.flags2 & 0x08) append_text(t, "居");
  if (m.flags2 & 0x80) {
    append_text(t, "成");
  } else if (m.flags2 & 0x40) {
    append_text(t, "生");
  }
  if (m.flags2 & 0x10) append_text(t, "転");
  if (m.from != NOP) {
    append_text(t, "<");
    append_square(t, m.from);
  } else if (m.flags & 0x08) {
    append_text(t, "<**");
  }
}

// --- board --------------------------------------------------------------------------------

const char* cell_text(const phase* position, int sq) {
  std::uint8_t b = position->board[sq];
  // The imitator is not on the board array: its square holds 0 there and its position is kept
  // apart. A man on the same square takes precedence in the drawing.
  if (b == 0 && position->imitator == sq && role_pc.imitator_pc != 0xff && piece_cell[role_pc.imitator_pc]) {
    return piece_cell[role_pc.imitator_pc];
  }
  // The fallback is a blank and a wide character, three columns in all, which keeps the row
  // aligned.
  return piece_cell[b] ? piece_cell[b] : " ？";
}

void append_board_row(text_buffer& t, const phase* position, int rank) {
  append_text(t, "|");
  // Runs from file 9 down to 1, matching the numbers in FILE_HEADER.
  for (int file = 9; file >= 1; --file) append_text(t, cell_text(position, make_square(file, rank)));
  append(t, "|%s", square_numerals[rank - 1]);
}

constexpr const char* FILE_HEADER = "  ９ ８ ７ ６ ５ ４ ３ ２ １";
constexpr const char* SECOND_FILE_HEADER = "             ９ ８ ７ ６ ５ ４ ３ ２ １";
constexpr const char* FRAME = "+---------------------------+";
// The gap is ten columns, while the rows use eight blanks: a row ends with a two-column rank
// numeral after its bar. A change to one needs the other, and SECOND_FILE_HEADER and
// SECOND_COLUMN, to follow.
constexpr const char* SECOND_FRAME = "          +---------------------------+";

void print_frame(FILE* stream, bool two) {
  std::fputs(FRAME, stream);
  if (two) std::fputs(SECOND_FRAME, stream);
  std::fputs("\n", stream);
}

// The hand text; in the two-hand form a long text keeps its tail, after six blanks, in `rest`.
void hand_text(const std::int16_t* hand, bool split, text_buffer& head, text_buffer& rest) {
  append_text(head, "持駒：");
  bool any = false;
  // hand_order sets the printing order and ends with 0xff. Kinds that are undefined, cannot be
  // held or are not present are passed over.
  for (int i = 0; hand_order[i] != 0xff; ++i) {
    const int pc = hand_order[i];
    if (!in_play(pc) || !(attr_of(pc) & B_PA_HAND) || hand[pc] < 1) continue;
    any = true;
    append_text(head, short_name(pc));
    if (hand[pc] >= 2) append(head, "%d", static_cast<int>(hand[pc]));
  }
  if (!any) append_text(head, "なし");
  // A text shorter than 40 bytes fits before the second column and is not split.
  if (!split || head.len < 40) return;
  for (const char* p = head.s; *p; p += char_size(p)) {
    std::size_t at = static_cast<std::size_t>(p - head.s);
    // Cuts at the first two-byte character from byte 35 on. Digits are single bytes, so a count is
    // not parted from its piece. If there is no such character, the text stays whole.
    if (at >= 35 && char_size(p) == 2) {
      // The tail must be copied before head is cut, because p points into head. Six blanks match
      // the six bytes of "持駒：", so the second line starts below the first piece.
      append(rest, "      %s", p);
      head.s[at] = 0;
      head.len = at;
      return;
    }
  }
}

}  // namespace

void print_problem_header(FILE* stream, std::uint8_t resume_flag) {
  if (stream != stdout && !out_problem_only) {
    std::time_t now = std::time(nullptr);
    // The text from ctime ends with a newline, hence none in the format; the fallback supplies one
    // when ctime returns null.
    const char* when = std::ctime(&now);
    std::fprintf(stream, "%s %s - %s\n", program_name, version_text, when ? when : "\n");
  }
  if (stream == stdout && replaced_std_pieces != 0 && !out_problem_only) std::fputs("\n", stream);
  if (resume_flag == 0xff) std::fprintf(stream, "再開（%s）\n\n", save_name);
  // The call stands first in the condition so that the option lines are written in either case;
  // the rest decides about the blank line after them.
  if (print_options_line(stream) > 0 && (!out_problem_only || stream == stdout)) std::fputs("\n", stream);
  if (problem_title[0]) std::fprintf(stream, "%s\n\n", problem_title);
  print_problem_heading(stream);
  // The first position of the search path is preferred; before a path exists the problem itself is
  // shown.
  const phase* root = path_phase && path_phase[0] ? path_phase[0] : &problem;
  print_board(root, nullptr, stream);
  if (upstream_count > 0) print_specified_moves(stream, 0);
}

// Returns the number of lines written, which the caller uses to decide about a separating blank
// line.
int print_options_line(FILE* stream) {
  int lines = 0;
  char buffer[OPTION_LINE_SIZE];
  char count[COUNT_TEXT_SIZE];
  if (sol_limit_written != -1) {
    std::fprintf(stream, "/L%d\n", static_cast<int>(sol_limit_written));
    ++lines;
  }
  // /M: the tables in use with their sizes, or the fixed sizes of tables not in use.
  text_buffer t = make_text(buffer, sizeof buffer);
  // Once a fixed table is in use, or HAS or YAS is set, the sizes of both fixed tables are shown,
  // even if one of them is not in use.
  if ((mhe_fixed && (options & OPT_MHE)) || (mye_fixed && (options & OPT_MYE)) || (options & (OPT_HAS | OPT_YAS))) {
    append_text(t, "/");
    append_hash_size_text(t.s, t.size);
    // This writes through a text_buffer of its own, so t.len must be measured again before the
    // newline is added.
    t.len = std::strlen(t.s);
    // The size text opens with a comma, so the buffer holds "/,HE=..."; replacing that comma gives
    // "/MHE=...".
    if (t.s[1] == ',') t.s[1] = 'M';
    put_line(stream, t);
    ++lines;
  } else if ((mhe_fixed && !(options & OPT_MHE)) || (mye_fixed && !(options & OPT_MYE))) {
    bool first = true;
    if (mhe_fixed && !(options & OPT_MHE)) append_item(t, first, "/M", "HE-");
    if (mye_fixed && !(options & OPT_MYE)) append_item(t, first, "/M", "YE-");
    put_line(stream, t);
    ++lines;
  }
  t = make_text(buffer, sizeof buffer);
  bool first = true;
  if (test_depth_given()) append_item_f(t, first, "/E", "TD=%d", static_cast<int>(test_depth));
  if (extra_cook_depth) append_item_f(t, first, "/E", "XXD=%d", static_cast<int>(extra_cook_depth));
  if (opt_pl) append_item(t, first, "/E", "PL");
  if (opt_nsam) append_item(t, first, "/E", "NSAM");
  if (options & OPT_WFS) append_item(t, first, "/E", "WFS");
  if (!first) {
    put_line(stream, t);
    ++lines;
  }
  if (sm_unit == 'G' || sm_unit == 'M') {
    const std::int64_t unit = sm_unit == 'G' ? GIB : MIB;
    // Rounds up to the unit, so 1.5 GiB is shown as 2GB. The budget in brackets follows in MB.
    const std::int64_t size = sm_size / unit + (sm_size % unit ? 1 : 0);
    t = make_text(buffer, sizeof buffer);
    append(t, "/ESM=%s%s", count_text(size, count), sm_unit == 'G' ? "GB" : "MB");
    // A separate append, because count is reused: the first number has to be copied into the line
    // before it is overwritten.
    append(t, " (%sMB)", count_text(mib_rounded_up(mem_budget), count));
    put_line(stream, t);
    ++lines;
  }
  if (hints) {
    t = make_text(buffer, sizeof buffer);
    append_hint_items(t, "/H");
    put_line(stream, t);
    ++lines;
  }
  if ((options & OPT_XA) || xl_value != -1 || opt_xo || opt_xp || symmetry_opt) {
    t = make_text(buffer, sizeof buffer);
    first = true;
    if (options & OPT_XA) append_item(t, first, "/X", "A");
    if (xl_value != -1) {
      char digit;
      if (devil_kind()) {
        // The limit takes one character, which suits values from 0 to 9; INT_MAX stands for no
        // limit and is shown as "*".
        digit = rep_limit == INT_MAX ? '*' : static_cast<char>('0' + rep_limit);
      } else {
        digit = static_cast<char>('0' + check_rep_limit);
      }
      append_item_f(t, first, "/X", "L%c", digit);
    }
    if (opt_xo) append_item(t, first, "/X", "O");
    if (opt_xp) append_item_f(t, first, "/X", "P%d", static_cast<int>(opt_xp));
    if (symmetry_opt) append_item(t, first, "/X", "S");
    put_line(stream, t);
    ++lines;
  }
  return lines;
}

void append_hash_size_text(char* text, std::size_t size) {
  if (!text || size == 0) return;
  // Continues after the text already there, so it must be terminated on entry. Each item starts
  // with a comma, and the caller replaces the first one if needed.
  text_buffer t{text, size, std::strlen(text)};
  if (t.len >= size) return;
  char count[COUNT_TEXT_SIZE];
  auto table = [&](const char* key, std::int64_t entries, std::int32_t buckets) {
    append(t, ",%s", key);
    append(t, "=%s", count_text(entries, count));
    // Reckons 24 bytes for an entry: 1,000,000 entries are 24,000,000 bytes, shown as 23MB. The
    // single count buffer is why the parts are appended one by one.
    append(t, "(%sMB)", count_text(mib_rounded_up(static_cast<std::uint64_t>(entries) * 24u), count));
    append(t, "/%s", count_text(buckets, count));
  };
  if (mhe_fixed) table("HE", mhe_entries, mhe_buckets);
  if (mye_fixed) table("YE", mye_entries, mye_buckets);
  if (options & OPT_HAS) append_text(t, ",HAS");
  if (options & OPT_YAS) append_text(t, ",YAS");
}

void print_problem_heading(FILE* stream) {
  char name[RULE_NAME_SIZE];
  char a[COUNT_TEXT_SIZE];
  char b[COUNT_TEXT_SIZE];
  name[0] = 0;
  format_rule_name(name, sizeof name);
  const int forward = static_cast<int>(length) - static_cast<int>(retro_length);
  if (!(rule_kind & RK_RETRO_KINDS)) {
    if (rule_kind & RK_SER_KINDS) {
      // These kinds show the last move apart: a length of 5 reads "4+1手".
      std::fprintf(stream, "%s %s+1手", name, count_text(static_cast<int>(length) - 1, a));
    } else {
      std::fprintf(stream, "%s %s手", name, count_text(length, a));
    }
  } else if (retro_spelled) {
    std::fprintf(stream, "%s -%s+%s手", name, count_text(retro_length, a), count_text(forward, b));
  } else {
    // The rule name has two halves joined by "／". The retro length goes after the first half and
    // the forward length after the second, so a name without the separator fails the check.
    const long at = find_text(name, "／");
    const char* s = at >= 0 ? name + at : NULL;
    TOVU_CHECK(s != NULL);
    // The first half has no terminator of its own, so it is written by length.
    std::fwrite(name, 1, static_cast<std::size_t>(at), stream);
    std::fprintf(stream, " %s手%s %s手", count_text(retro_length, a), s, count_text(forward, b));
  }
  if (range_hi) {
    // Without a lower end the range starts at 1 or 2, whichever has the parity of range_hi: 7
    // gives 1-7 and 8 gives 2-8.
    int start = range_lo ? range_lo : (range_hi % 2 ? 1 : 2);
    std::fprintf(stream, "（順次検索：%s", count_text(start, a));
    std::fprintf(stream, "-%s）", count_text(range_hi, a));
  }
  std::fputs("\n", stream);
  print_fairy_piece_list(stream);
  std::fputs("\n", stream);
}

void print_fairy_piece_list(FILE* stream) {
  for (int pc = PC_F1; pc <= PC_F9; ++pc) {
    if (in_play(pc)) fairy_piece_line(stream, pc);
  }
  for (int code = PC_PRMD; code <= PC_PIT; ++code) {
    int count = 0;
    // These codes are counted from special_squares, not from the piece censuses; a code with no
    // square or no record gets no line.
    for (std::uint8_t s : special_squares) count += s == code ? 1 : 0;
    if (count == 0 || !piece_records[code]) continue;
    const char* cell = piece_cell[code] ? piece_cell[code] : "";
    // Drops the first character of the display text, and leaves an empty text alone so as not to
    // pass its end.
    std::fprintf(stream, "%s: %s [%d]\n", cell[0] ? cell + char_size(cell) : cell, PIECE(code).name, count);
  }
}

void print_board(const phase* position, const phase* final_position, FILE* stream) {
  const bool two = final_position != nullptr;
  // The yo hand goes above the board and the hi hand below. The 0xff of the lower call adds the
  // blank line that closes the diagram.
  print_hands(stream, position->yo_hand, two ? final_position->yo_hand : nullptr, 0);
  std::fputs(FILE_HEADER, stream);
  if (two) std::fputs(SECOND_FILE_HEADER, stream);
  std::fputs("\n", stream);
  print_frame(stream, two);
  char row[256];
  for (int rank = 1; rank <= 9; ++rank) {
    text_buffer t = make_text(row, sizeof row);
    append_board_row(t, position, rank);
    if (two) {
      append_text(t, "        ");
      append_board_row(t, final_position, rank);
    }
    put_line(stream, t);
  }
  print_frame(stream, two);
  print_hands(stream, position->hi_hand, two ? final_position->hi_hand : nullptr, 0xff);
}

void print_hands(FILE* stream, const std::int16_t* hand, const std::int16_t* second_hand, std::uint8_t last) {
  // The first board is 29 columns wide and the gap 10, so the second hand begins above the second
  // board. Bytes serve as columns here, as a two-byte character is two columns wide.
  constexpr int SECOND_COLUMN = 39;
  char head1[HAND_TEXT_SIZE], rest1[HAND_TEXT_SIZE], head2[HAND_TEXT_SIZE], rest2[HAND_TEXT_SIZE];
  text_buffer h1 = make_text(head1, sizeof head1), r1 = make_text(rest1, sizeof rest1);
  text_buffer h2 = make_text(head2, sizeof head2), r2 = make_text(rest2, sizeof rest2);
  const bool two = second_hand != nullptr;
  hand_text(hand, two, h1, r1);
  std::fputs(head1, stream);
  if (two) {
    hand_text(second_hand, true, h2, r2);
    const int pad = SECOND_COLUMN - static_cast<int>(h1.len);
    // Prints a blank padded to the width; the minimum of 1 keeps the hands apart when the first is
    // too long. A head of 20 bytes gets 19 blanks.
    std::fprintf(stream, "%*c%s", pad > 1 ? pad : 1, ' ', head2);
    // The second line is needed as soon as one hand overflowed; the other part may then be empty.
    if (r1.len || r2.len) {
      const int pad2 = SECOND_COLUMN - static_cast<int>(r1.len);
      std::fprintf(stream, "\n%s%*c%s", rest1, pad2 > 1 ? pad2 : 1, ' ', rest2);
    }
  }
  if (stream == stdout) erase_eof_win32(console_out_handle);
  std::fputs(last == 0xff ? "\n\n" : "\n", stream);
}

// Mode 0 writes a listing for the reader, mode 1 the option form that continues with "/EMOVES+=".
void print_specified_moves(FILE* stream, int mode) {
  if (mode == 0) {
    std::fputs("指定手順：", stream);
    if (upstream_count > 8) std::fputs("\n", stream);
  } else {
    std::fputs("/EMOVES=", stream);
  }
  char token[MOVE_TOKEN_SIZE];
  // The moves are numbered from 1, and upstream_cap bounds the index in case the count is larger.
  for (int i = 1; i <= upstream_count && i < upstream_cap; ++i) {
    text_buffer t = make_text(token, sizeof token);
    // Starts a new line before moves 9, 17 and so on, which makes eight to a line.
    if (i > 1 && (i - 1) % 8 == 0) append_text(t, mode == 1 ? "\n/EMOVES+=" : "\n");
    move_token(upstream_moves[i], t);
    append_text(t, " ");
    std::fputs(token, stream);
  }
  std::fputs(mode == 0 ? "\n\n" : "\n", stream);
}

void print_option_l(FILE* stream) {
  if (sol_limit_written != -1) std::fprintf(stream, "/L%d\n", static_cast<int>(sol_limit_written));
}

// Unlike the /M line of print_options_line, this writes plain entry counts without sizes or bucket
// counts.
void print_option_m(FILE* stream) {
  char buffer[OPTION_LINE_SIZE];
  text_buffer t = make_text(buffer, sizeof buffer);
  bool first = true;
  if (mhe_fixed) append_item_f(t, first, "/M", "HE=%" PRId64, mhe_entries);
  if (mye_fixed) append_item_f(t, first, "/M", "YE=%" PRId64, mye_entries);
  if (options & OPT_HAS) append_item(t, first, "/M", "HAS");
  if (options & OPT_YAS) append_item(t, first, "/M", "YAS");
  if (!first) put_line(stream, t);
}

void print_option_e(FILE* stream) {
  char buffer[OPTION_LINE_SIZE];
  text_buffer t = make_text(buffer, sizeof buffer);
  bool first = true;
  // A bucket count is written when the option was given and differs from the default for that
  // entry count; an equal one adds nothing.
  if ((options & OPT_HE_GIVEN) && mhe_fixed && mhe_buckets != default_buckets(mhe_entries)) {
    append_item_f(t, first, "/E", "MHEH=%d", static_cast<int>(mhe_buckets));
  }
  if ((options & OPT_YE_GIVEN) && mye_fixed && mye_buckets != default_buckets(mye_entries)) {
    append_item_f(t, first, "/E", "MYEH=%d", static_cast<int>(mye_buckets));
  }
  if (test_depth_given()) append_item_f(t, first, "/E", "TD=%d", static_cast<int>(test_depth));
  if (extra_cook_depth) append_item_f(t, first, "/E", "XXD=%d", static_cast<int>(extra_cook_depth));
  if (opt_pl) append_item(t, first, "/E", "PL");
  if (opt_nsam) append_item(t, first, "/E", "NSAM");
  if (options & OPT_WFS) append_item(t, first, "/E", "WFS");
  if (!first) put_line(stream, t);
}

void print_option_h(FILE* stream) {
  if (!hints) return;
  char buffer[OPTION_LINE_SIZE];
  text_buffer t = make_text(buffer, sizeof buffer);
  append_hint_items(t, "/H");
  put_line(stream, t);
}

// Covers more items than the /X line of print_options_line: C, D, T, the verbosity and the trace
// bits as two hex digits.
void print_option_x(FILE* stream) {
  char buffer[OPTION_LINE_SIZE];
  text_buffer t = make_text(buffer, sizeof buffer);
  bool first = true;
  if (options & OPT_XA) append_item(t, first, "/X", "A");
  if (opt_xc) append_item(t, first, "/X", "C");
  if (opt_xd) append_item(t, first, "/X", "D");
  if (xl_value != -1) {
    // The devil kinds write xl_value itself, with INT_MAX as "*"; the other kinds write
    // check_rep_limit.
    if (!devil_kind()) {
      append_item_f(t, first, "/X", "L%d", static_cast<int>(check_rep_limit));
    } else if (xl_value == INT_MAX) {
      append_item(t, first, "/X", "L*");
    } else {
      append_item_f(t, first, "/X", "L%d", static_cast<int>(xl_value));
    }
  }
  if (opt_xo) append_item(t, first, "/X", "O");
  if (opt_xp) append_item_f(t, first, "/X", "P%d", static_cast<int>(opt_xp));
  if (symmetry_opt) append_item(t, first, "/X", "S");
  if (opt_xt) append_item(t, first, "/X", "T");
  // Verbosity of 1 or less is not written.
  if (verbosity > 1) append_item_f(t, first, "/X", "V%d", static_cast<int>(verbosity));
  if (xx_bits) append_item_f(t, first, "/X", "X%02x", static_cast<unsigned>(xx_bits));
  if (!first) put_line(stream, t);
}

void print_option_bm(FILE* stream) {
  if (no_board) std::fputs("/BM\n", stream);
}

}  // namespace tovu
