#include "core/line.h"
#include "core/option_words.h"
#include "core/problem.h"
#include "core/rule_words.h"
#include "core/run_state.h"
#include "core/text.h"
#include "run/arrange.h"
#include "run/cmdline.h"
#include "run/option.h"
#include "run/rule.h"
#include "run/validate.h"
#include "search/pool.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/position.h"
#include "moves/emit.h"
#include "moves/hash_keys.h"
#include "moves/orphan_friend.h"
#include "moves/rule_hooks.h"
#include "moves/scan.h"
#include "pieces/fairy_slot.h"
#include "pieces/fp_catalog.h"
#include "pieces/move_table.h"
#include "pieces/piece_adjust.h"
#include "platform/encoding.h"
#include "search/dfpn_numbers.h"
#include "search/diag.h"
#include "search/echo.h"
#include "search/escape_table.h"
#include "search/extract.h"
#include "search/line_table.h"
#include "search/post.h"
#include "search/print.h"

namespace tovu {

char line_buf[LINE_BUF_SIZE];


namespace {

enum { HI_MEN = 1, HI_HAND = 2, YO_MEN = 3, YO_HAND = 4 };

// Only this many bytes of a line are read as position text.
constexpr std::size_t POSITION_SCAN_LIMIT = 512;
constexpr int MAX_HAND_COUNT = 9999;

long moves_line_pos = -1;

// Bytes read ahead from the start of a problem file to tell its encoding.
constexpr std::size_t ENCODING_PROBE_SIZE = 65536;

// A file name for a shell command line, quoted when it holds more than plain characters.
void put_shell_word(const char* name) {
  bool plain = *name != 0;
  for (const char* p = name; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!(std::isalnum(c) || c >= 0x80 || std::strchr("._/+-,=:@%", c))) plain = false;
  }
  if (plain) {
    put_typed(stderr, name);
    return;
  }
  char quoted[2 * FILE_NAME_SIZE + 8];
  std::size_t n = 0;
  quoted[n++] = '\'';
  for (const char* p = name; *p && n + 6 < sizeof quoted; ++p) {
    if (*p == '\'') {
      std::memcpy(quoted + n, "'\\''", 4);
      n += 4;
    } else {
      quoted[n++] = *p;
    }
  }
  quoted[n++] = '\'';
  quoted[n] = 0;
  put_typed(stderr, quoted);
}

// A problem file in UTF-8 or UTF-16 is refused with the command that converts it to cp932.
// Only a stream at its start that can be set back is read ahead.
int refuse_foreign_encoding(FILE* in) {
  if (std::ftell(in) != 0) return 0;
  static char head[ENCODING_PROBE_SIZE];
  const std::size_t n = std::fread(head, 1, sizeof head, in);
  std::clearerr(in);
  if (std::fseek(in, 0, SEEK_SET) != 0) return 0;
  const text_encoding e = guess_text_encoding(head, n);
  if (e == text_encoding::cp932) return 0;
  const char* code = e == text_encoding::utf8 ? "UTF-8" : "UTF-16";
  // The converted copy: "-sjis" before the extension of the last part of the name.
  char converted[FILE_NAME_SIZE + 8];
  const char* base = std::strrchr(input_name, '/');
  base = base ? base + 1 : input_name;
  const char* dot = std::strrchr(base, '.');
  if (!dot || dot == base) dot = base + std::strlen(base);
  std::snprintf(converted, sizeof converted, "%.*s-sjis%s", static_cast<int>(dot - input_name), input_name, dot);
  std::fprintf(stderr, "%s: 入力ファイル ", program_name);
  put_typed(stderr, input_name);
  std::fprintf(stderr, " は%sで書かれています。cp932（シフトJIS）に変換してください...\n  iconv -f %s -t CP932 ",
               code, code);
  put_shell_word(input_name);
  std::fputs(" > ", stderr);
  put_shell_word(converted);
  std::fputs("\n\n", stderr);
  return -1;
}

bool board_is_empty(const phase& p) {
  for (std::uint8_t b : p.board) {
    if (b) return false;
  }
  return true;
}

// The text of one problem is read up to this many bytes, far beyond any real problem: an
// endless stream ends there.
constexpr std::size_t PROBLEM_TEXT_LIMIT = 4u << 20;
std::size_t problem_text_read = 0;

bool problem_text_exhausted() { return problem_text_read > PROBLEM_TEXT_LIMIT; }

// One line into line_buf, its newline (and a CR before it) cut. -1 at the end of the
// stream or of the problem text's limit, -2 for a line that does not fit.
int read_problem_line(FILE* in) {
  if (problem_text_exhausted() || !std::fgets(line_buf, sizeof line_buf, in)) return -1;
  std::size_t n = std::strlen(line_buf);
  // A line cut short by a NUL byte counts as a full buffer.
  problem_text_read += n > 0 && line_buf[n - 1] == '\n' ? n : sizeof line_buf - 1;
  if (n == sizeof line_buf - 1 && line_buf[n - 1] != '\n' && !std::feof(in)) {
    int c;
    while (!problem_text_exhausted() && (c = std::fgetc(in)) != EOF && c != '\n') ++problem_text_read;
    return -2;
  }
  while (n > 0 && (line_buf[n - 1] == '\n' || line_buf[n - 1] == '\r')) line_buf[--n] = 0;
  return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An "/O" line: the name as typed, opened for appending.
int open_output_line(const char* typed, bool persistent) {
  const char* name = skip_blanks(typed);
  std::size_t len = std::strlen(name);
  while (len > 0 && (name[len - 1] == ' ' || name[len - 1] == '\t')) --len;
  if (len >= sizeof output_name) {
    show_input_error("出力ファイル名が長過ぎます（287バイトまで）", name);
    return -1;
  }
  std::memcpy(output_name, name, len);
  output_name[len] = 0;
  if (output_file) std::fclose(output_file);
  output_file = std::fopen(output_name, "a");
  if (!output_file) {
    std::fprintf(stderr, "%s: 出力ファイル ", program_name);
    put_echo(stderr, output_name, len);
    std::fputs(" オープンエラー...\n\n", stderr);
    return -1;
  }
  if (persistent) std::strcpy(output_name_saved, output_name);
  return 0;
}

// An option line ("/" or "//"); `line_start` is the file position of the line.
int read_option_line(char* line, long line_start) {
  bool persistent = line[1] == '/';
  char* p = line + (persistent ? 2 : 1);
  std::uint8_t pf = persistent ? 0xff : 0;
  // The text as typed, at the same offsets as the upper-cased line.
  static char typed[LINE_BUF_SIZE];
  std::memcpy(typed, line_buf, sizeof typed);
  const char* typed_p = typed + (p - line_buf);
  upcase_outside_quotes(p);
  char letter = *p;
  char* value = p + (letter ? 1 : 0);
  const char* typed_value = typed_p + (letter ? 1 : 0);
  switch (letter) {
    case 'O':
      return open_output_line(typed_value, persistent);
    case 'B':
      if (*value == '2') {
        out_problem_only = 2;
        if (persistent) out_problem_only_saved = 2;
      } else if (*value == 'M') {
        no_board = 0xff;
        if (persistent) no_board_saved = 0xff;
      }
      return 0;
    case 'L':
      return parse_l_option(value, pf);
    case 'H':
      return parse_h_option(value, pf);
    case 'E':
      e_option_text = typed_value;
      if (find_keyword(value, "MOVES=") || find_keyword(value, "MOVES+=")) {
        if (moves_line_pos < 0) moves_line_pos = line_start;
        return 0;
      }
      if (parse_e_option(value, pf) != 0) return -1;
      problem = root_template;
      return 0;
    case 'M':
      return parse_m_option(value);
    case 'T':
      return parse_t_option(value) != 0 ? -1 : 0;
    case 'X':
      return parse_x_option(value, pf) != 0 ? -1 : 0;
    case 'P':
      pause_at_exit = 0xff;
      if (persistent) pause_at_exit_saved = 0xff;
      return 0;
    default:
      return 0;
  }
}

// A number for the length after '#'; false (and `*too_large`) when it does not fit `max`.
bool read_length(const char*& p, long long max, long long* value, bool* too_large) {
  *too_large = false;
  if (!is_digit(*p)) return false;
  if (!read_decimal(p, max, value)) {
    *too_large = true;
    return false;
  }
  return true;
}

// "+1" of the series kinds, directly after the number.
int series_plus_one(const char*& p) {
  if (!(rule_kind & RK_SER_PLUS_ONE_KINDS)) return 0;
  if (p[0] != '+' || p[1] != '1') {
    show_input_error("連続系で「+1」指定なし", p);
    return -1;
  }
  p += 2;
  ++length;
  if (range_hi) ++range_hi;
  if (range_lo) ++range_lo;
  return 0;
}

// The length after '#'.
int read_length_spec(const char* p) {
  long long n = 0, m = 0;
  bool too_large = false;
  if (rule_kind & RK_RETRO_KINDS) {
    const char* start = p;
    if (*p != '-') {
      show_input_error("逆算指定手数異常", start);
      return -1;
    }
    ++p;
    if (!read_length(p, MAX_RETRO_LENGTH, &n, &too_large)) {
      show_input_error(too_large ? "逆算手数大き過ぎ" : "逆算指定手数異常", start);
      return -1;
    }
    if (*p != '+') {
      show_input_error("逆算指定手数異常", start);
      return -1;
    }
    ++p;
    if (!read_length(p, MAX_LENGTH - n, &m, &too_large)) {
      show_input_error(too_large ? "詰手数大き過ぎ" : "逆算指定手数異常", start);
      return -1;
    }
    retro_length = static_cast<std::uint16_t>(n);
    length = static_cast<std::uint16_t>(n + m);
    return 0;
  }
  bool sequential = *p == '#';
  if (sequential) ++p;
  const char* start = p;
  if (!read_length(p, MAX_LENGTH, &n, &too_large)) {
    if (too_large) {
      show_input_error("詰手数大き過ぎ", start);
      return -1;
    }
    if (!sequential && length) return 0;  // the rule token gave the length
    show_input_error("詰手数未指定", start);
    return -1;
  }
  if (!sequential) {
    length = static_cast<std::uint16_t>(n);
    range_hi = 0;
    return series_plus_one(p);
  }
  if (*p == '-') {
    ++p;
    if (!read_length(p, MAX_LENGTH, &m, &too_large)) {
      show_input_error(too_large ? "詰手数大き過ぎ" : "順次検索指定エラー", start);
      return -1;
    }
    if (n >= m) {
      show_input_error("順次検索指定エラー", start);
      return -1;
    }
    range_lo = static_cast<std::uint16_t>(n);
    length = range_hi = static_cast<std::uint16_t>(m);
  } else {
    range_lo = 0;
    length = range_hi = static_cast<std::uint16_t>(n);
  }
  return series_plus_one(p);
}

// A man of the position text at `p`; the cursor passes it.
int read_man(const char*& p, int state) {
  const char* start = p;
  std::uint8_t sq = parse_square(p);
  if (sq == NOP) {
    show_input_error("駒位置指定エラー", start);
    return -1;
  }
  if (problem.board[sq] || problem.imitator == sq) {
    show_input_error("駒位置重複", start);
    return -1;
  }
  const char* name = p;
  int pc = parse_piece_name(p);
  if (pc == 255 || pc == 0) {
    show_input_error("盤駒エラー（駒字／面）", name);
    return -1;
  }
  std::uint32_t attr = static_cast<std::uint32_t>(PIECE(pc).attr);
  std::uint8_t side = state == HI_MEN ? B_HI : B_YO;
  if (attr & B_PA_NEUTRAL) {
    side = B_HI | B_YO;
    neutral_present = 0xff;
  }
  if (attr & B_PA_IMITATOR) {
    if (problem.imitator != NOP) {
      show_input_error("複数Imitatorエラー", start);
      return -1;
    }
    problem.imitator = sq;
    return 0;
  }
  if (pc >= PC_PRMD && pc <= PC_PIT) {
    problem.board[sq] = static_cast<std::uint8_t>(pc);
    special_squares[sq] = static_cast<std::uint8_t>(pc);
    ++obstacle_count[pc - PC_PRMD];
    return 0;
  }
  problem.board[sq] = static_cast<std::uint8_t>(pc | side);
  if (attr & B_PA_ROYAL) {
    if (state == HI_MEN) {
      problem.hi_king = sq;
    } else {
      problem.yo_king = sq;
    }
    if (pc != PC_OU) --problem.yo_hand[pc & 0x1f];
  } else if (attr & B_PA_CHAMELEON) {
    int hand = role_pc.chameleon_pc != 0xff ? role_pc.chameleon_pc : (pc & 0x1f);
    --problem.yo_hand[hand];
  } else {
    --problem.yo_hand[pc & 0x1f];
  }
  return 0;
}

// A hand piece with its count.
int read_hand_piece(const char*& p, int state) {
  const char* name = p;
  int pc = parse_piece_name(p);
  if (pc == 255) {
    show_input_error("持駒エラー（駒字／面）", name);
    return -1;
  }
  std::uint32_t attr = static_cast<std::uint32_t>(PIECE(pc).attr);
  if (pc == 0 || !(attr & B_PA_HAND) || pc == PC_ROCK || pc == PC_PIT || (attr & B_PA_IMITATOR)) {
    show_input_error("持駒エラー（持駒属性なし）", name);
    return -1;
  }
  if (pc >= HAND_KINDS || (attr & B_PA_PROMOTED)) {
    show_input_error("持駒エラー（成駒）", name);
    return -1;
  }
  long long n = 1;
  if (is_digit(*p)) {
    const char* digits = p;
    if (!read_decimal(p, MAX_HAND_COUNT, &n)) {
      show_input_error("持駒エラー（駒数過多）", digits);
      return -1;
    }
  }
  if (attr & B_PA_NEUTRAL) neutral_present = 0xff;
  auto count = static_cast<std::int16_t>(n);
  if (state == HI_HAND) {
    if (problem.hi_hand[pc] + n > MAX_HAND_COUNT) {
      show_input_error("持駒エラー（駒数過多）", name);
      return -1;
    }
    problem.hi_hand[pc] = static_cast<std::int16_t>(problem.hi_hand[pc] + count);
    problem.yo_hand[pc] = static_cast<std::int16_t>(problem.yo_hand[pc] - count);
  } else {
    problem.yo_hand[pc] = count;
  }
  return 0;
}

// Position text of one line: 1 when the problem is complete, 0 to read on, -1 refused.
int read_position_text(char* text, int& state) {
  const char* limit = line_buf + std::min(std::strlen(line_buf), POSITION_SCAN_LIMIT);
  const char* p = text;
  while (p < limit && *p) {
    char c = *p;
    if (c == ' ' || c == '\n' || c == '\\') {
      ++p;
    } else if (c == ',') {
      state = YO_MEN;
      ++p;
    } else if (c == '+') {
      ++p;
      if (state == HI_MEN) {
        state = HI_HAND;
      } else if (state == YO_MEN) {
        state = YO_HAND;
        yo_hand_given = 0xff;
        if (*p == '*') {
          ++p;  // the default hand: every piece not placed or held by the attacker
        } else if (*p == '0' || *p == ' ' || *p == '.' || *p == 0) {
          if (*p == '0') ++p;
          for (auto& h : problem.yo_hand) h = 0;
        } else {
          const char* q = p;
          int pc = parse_piece_name(q);
          if (pc == 255) {
            show_input_error("持駒エラー（駒字／面）", p);
            return -1;
          }
          std::uint32_t attr = static_cast<std::uint32_t>(PIECE(pc).attr);
          if (pc == 0 || pc >= HAND_KINDS || !(attr & B_PA_HAND) || (attr & (B_PA_IMITATOR | B_PA_SQUARE))) {
            show_input_error("持駒エラー（指定不可）", p);
            return -1;
          }
          for (auto& h : problem.yo_hand) h = 0;
        }
      }
    } else if (c == '#') {
      if (read_length_spec(p + 1) != 0) return -1;
      return 1;
    } else if (c == '.') {
      if (!length) {
        show_input_error("詰手数未指定", p);
        return -1;
      }
      return 1;
    } else if (state == HI_MEN || state == YO_MEN) {
      if (read_man(p, state) != 0) return -1;
    } else {
      if (read_hand_piece(p, state) != 0) return -1;
    }
  }
  return 0;
}

}  // namespace

void copy_special_squares(phase* position) {
  for (int sq = 0; sq < BOARD_SQUARES; ++sq) {
    if (special_squares[sq]) position->board[sq] = special_squares[sq];
  }
}

void clear_board_value(phase* position, std::uint8_t byte) {
  for (auto& b : position->board) {
    if (b == byte) b = 0;
  }
}

const char* skip_to_blank(const char* text) {
  const char* p = text;
  while (*p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == ' ' || (c >= '\t' && c <= '\r')) break;
    if (c == 0x81 && static_cast<unsigned char>(p[1]) == 0x40) break;
    p += ((c >= 0x80 && c <= 0xa0) || c >= 0xe0) && p[1] ? 2 : 1;
  }
  return p;
}

char* parse_title(char* text) {
  char* p = skip_blanks(text);
  struct delim {
    const char* open;
    const char* close;
  };
  static const delim delims[] = {{"\x07\x07", "\x07\x07"}, {"\"", "\""}, {"「", "」"}, {"『", "』"}};
  for (const delim& d : delims) {
    std::size_t ol = std::strlen(d.open);
    if (std::strncmp(p, d.open, ol) != 0) continue;
    char* body = p + ol;
    char* close = find_keyword(body, d.close);
    char* end = close ? close : const_cast<char*>(skip_to_blank(body));
    std::size_t len = static_cast<std::size_t>(end - body);
    if (len >= sizeof problem_title) {
      show_input_error("表題が長過ぎます（255バイトまで）", p);
      return nullptr;
    }
    std::memcpy(problem_title, body, len);
    problem_title[len] = 0;
    if (*skip_blanks(problem_title) == 0) problem_title[0] = 0;
    return close ? close + std::strlen(d.close) : end;
  }
  return text;
}


namespace {

// Bytes of the line printed per row when the caret column is too far right.
constexpr int WRAP_WIDTH = 74;

bool is_square_digit(char c) { return c >= '1' && c <= '9'; }

}  // namespace

void show_input_error(const char* message, const char* pos) {
  std::less_equal<const char*> le;
  const char* end = line_buf + strnlen(line_buf, sizeof line_buf - 1);
  if (!pos || !le(line_buf, pos) || !le(pos, end)) {
    std::fprintf(stderr, "？？？　%s...\n", message);
    return;
  }
  // Columns as echoed: a control byte takes two.
  int col = static_cast<int>(echo_width(line_buf, static_cast<std::size_t>(pos - line_buf))) + 1;
  std::fprintf(stderr, "？？？  %s...\n", message);
  const char* p = line_buf;
  while (col >= WRAP_WIDTH + 1) {
    // One row of at most WRAP_WIDTH columns, never ending inside a double-byte character.
    std::size_t n = 0;
    int width = 0;
    while (p + n < end) {
      const std::size_t step = sjis_lead_byte(static_cast<unsigned char>(p[n])) && p + n + 1 < end ? 2 : 1;
      const int w = static_cast<int>(echo_width(p + n, step));
      if (width + w > WRAP_WIDTH) break;
      width += w;
      n += step;
    }
    if (n == 0) break;
    put_echo(stderr, p, n);
    std::fputc('\n', stderr);
    p += n;
    col -= width;
  }
  put_echo(stderr, p, static_cast<std::size_t>(end - p));
  std::fprintf(stderr, "\n%*c\n", col, '*');
}

std::uint8_t parse_square(const char*& cursor) {
  const char* p = cursor;
  if (!is_square_digit(p[0]) || !is_square_digit(p[1])) return NOP;
  cursor = p + 2;
  return static_cast<std::uint8_t>((p[0] - '1') * 9 + (p[1] - '1'));
}

const char* skip_blanks(const char* text) {
  for (;;) {
    auto c = static_cast<unsigned char>(*text);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      ++text;
    } else if (c == 0x81 && static_cast<unsigned char>(text[1]) == 0x40) {
      text += 2;
    } else {
      return text;
    }
  }
}


namespace {

// The "MOVES" option lines, read again from the first one on once the problem is complete;
// -1 after a refused list.
int read_upstream_lines(FILE* in) {
  long back = std::ftell(in);
  if (back < 0 || std::fseek(in, moves_line_pos, SEEK_SET) != 0) return 0;
  int rc = 0;
  static char typed[LINE_BUF_SIZE];
  for (;;) {
    int r = read_problem_line(in);
    if (r == -1) break;
    if (r == -2) continue;
    char* p = skip_blanks(line_buf);
    if (*p != '/') continue;
    std::memcpy(typed, line_buf, sizeof typed);
    char* q = p + (p[1] == '/' ? 2 : 1);
    upcase_outside_quotes(q);
    if (std::strncmp(q, "EMOVES=", 7) == 0 || std::strncmp(q, "EMOVES+=", 8) == 0) {
      if (parse_upstream_moves(q + 1, typed + (q + 1 - line_buf)) != 0) {
        rc = -1;
        break;
      }
    }
  }
  std::clearerr(in);
  std::fseek(in, back, SEEK_SET);
  return rc;
}

}  // namespace

namespace {

// Plies that one "--N" of a prescribed move list may leave open.
constexpr long long MAX_OPEN_PLIES = 10000;

// Token separators of a prescribed move list.
bool is_move_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

bool is_square_char(char c) { return (c >= '1' && c <= '9') || c == '*'; }

// A square of a move pattern: two digits, a digit and '*' (any rank), '*' and a digit
// (any file); "**" leaves it open. False when the text is no square.
bool read_pattern_square(char*& p, std::uint8_t* sq) {
  if (!is_square_char(p[0]) || !is_square_char(p[1])) return false;
  if (p[0] == '*' && p[1] == '*') {
    *sq = NOP;
  } else if (p[1] == '*') {
    *sq = static_cast<std::uint8_t>(90 + (p[0] - '0'));
  } else if (p[0] == '*') {
    *sq = static_cast<std::uint8_t>(100 + (p[1] - '0'));
  } else {
    *sq = static_cast<std::uint8_t>((p[0] - '1') * 9 + (p[1] - '1'));
  }
  p[0] = p[1] = ' ';
  p += 2;
  return true;
}

bool take_text(char*& p, const char* text) {
  std::size_t n = std::strlen(text);
  if (std::strncmp(p, text, n) != 0) return false;
  std::memset(p, ' ', n);
  p += n;
  return true;
}

move* upstream_entry(int ply) {
  if (ply >= upstream_cap) {
    int cap = upstream_cap;
    while (ply >= cap) cap *= 2;
    auto* grown = static_cast<move*>(std::realloc(upstream_moves, sizeof(move) * static_cast<std::size_t>(cap)));
    if (!grown) fatal_memory_error("上流手順配列領域－拡張");
    for (int i = upstream_cap; i < cap; ++i) grown[i] = no_move_template;
    upstream_moves = grown;
    upstream_cap = cap;
  }
  return &upstream_moves[ply];
}

// One move pattern token of a "MOVES=" list.
void read_move_pattern(char*& p, const char* typed, const char* line, move* m) {
  std::uint8_t sq = NOP;
  // ab-cd: second square and destination; ab alone: the destination; 同 for "as before".
  // Byte flags holds the pattern marks, flags2 the marks of the move itself.
  const auto read_destination = [&] {
    if (take_text(p, "同")) {
      m->flags |= 0x40;
    } else if (read_pattern_square(p, &sq)) {
      m->to = sq;
    }
  };
  if (take_text(p, "同")) {
    if (*p == '-') {
      *p++ = ' ';
      m->flags |= 0x10;
      read_destination();
    } else {
      m->flags |= 0x40;
    }
  } else if (read_pattern_square(p, &sq)) {
    if (*p == '-') {
      *p++ = ' ';
      m->sq2 = sq;
      if (sq == NOP) m->flags |= 0x20;
      read_destination();
    } else {
      m->to = sq;
    }
  }
  if (*p == 'v' || *p == 'V') *p++ = ' ', m->flags2 |= 0x04;
  if (take_text(p, "○") || !*p || is_move_separator(*p) || *p == ';') {
    m->pc = 0xff;
    m->flags |= 0x01;
  } else {
    const char* name = typed + (p - line);
    const char* after = name;
    int pc = parse_piece_name(after);
    if (pc != 255) {
      std::size_t n = static_cast<std::size_t>(after - name);
      std::memset(p, ' ', n);
      p += n;
      m->pc = static_cast<std::uint8_t>(pc);
    } else {
      m->pc = 0xff;
      m->flags |= 0x01;
    }
  }
  if (take_text(p, "打")) {
    m->flags |= 0x04;
    return;
  }
  if (take_text(p, "居")) m->flags2 |= 0x08;
  if (take_text(p, "成")) {
    m->flags2 |= 0x80;
  } else if (take_text(p, "生")) {
    m->flags2 |= 0x40;
  }
  if (take_text(p, "転")) m->flags2 |= 0x10;
  if (*p == '<') {
    *p++ = ' ';
    if (read_pattern_square(p, &sq)) {
      m->from = sq;
      if (sq == NOP) m->flags |= 0x08;
    }
  }
  // A square and piece after '/', '>' or "<>" are read and skipped.
  if (take_text(p, "<>") || *p == '/' || *p == '>') {
    if (*p == '/' || *p == '>') *p++ = ' ';
    read_pattern_square(p, &sq);
    const char* name = typed + (p - line);
    const char* after = name;
    if (parse_piece_name(after) != 255) {
      std::size_t n = static_cast<std::size_t>(after - name);
      std::memset(p, ' ', n);
      p += n;
    }
  }
  if (p[0] == '[' && p[1] == 'I' && p[2] && p[3] && p[4] == ']') {
    std::memset(p, ' ', 5);
    p += 5;
  }
}

}  // namespace

int parse_upstream_moves(char* line, const char* typed) {
  char* p = find_keyword(line, "MOVES+=");
  bool append = p != nullptr;
  if (!p) p = find_keyword(line, "MOVES=");
  if (!p) return 0;
  std::size_t kl = append ? 7 : 6;
  std::memset(p, ' ', kl);
  p += kl;
  if (!upstream_moves) {
    upstream_cap = 100;
    upstream_moves = static_cast<move*>(std::malloc(sizeof(move) * static_cast<std::size_t>(upstream_cap)));
    if (!upstream_moves) fatal_memory_error("上流手順配列領域");
    append = false;
  }
  if (!append) {
    for (int i = 0; i < upstream_cap; ++i) upstream_moves[i] = no_move_template;
    upstream_count = 0;
  }
  int ply = upstream_count;
  for (;;) {
    while (is_move_separator(*p)) ++p;
    if (!*p || *p == '\n' || *p == ';') break;
    if (p[0] == '-' && p[1] == '-') {
      p[0] = p[1] = ' ';
      p += 2;
      long long n = 1;
      if (*p >= '1' && *p <= '9') {
        const char* q = p;
        if (!read_decimal(q, MAX_OPEN_PLIES, &n)) {
          std::memcpy(line, typed, std::strlen(line));  // the line as typed, not as blanked so far
          show_input_error("MOVES=の空き手数が大き過ぎます（10000まで）", p);
          return -1;
        }
        std::memset(p, ' ', static_cast<std::size_t>(q - p));
        p = const_cast<char*>(q);
      }
      ply += static_cast<int>(n);
      upstream_entry(ply);
      continue;
    }
    ++ply;
    move* m = upstream_entry(ply);
    char* before = p;
    read_move_pattern(p, typed, line, m);
    if (p == before) ++p;  // nothing read: step over the character
    while (*p && !is_move_separator(*p) && *p != ';') ++p;
  }
  upstream_count = ply;
  return 0;
}

void reset_problem_state() {
  run_state = RS_SOLVE;
  std::free(path_phase);
  std::free(path_node);
  path_phase = nullptr;
  path_node = nullptr;
  path_size = 0;
  std::free(path_move);
  path_move = nullptr;
  std::free(mate_text);
  mate_text = nullptr;
  mate_text_size = 0;
  reset_escape_tables();
  reset_msi_array();
  reset_post_state();
  solutions = 0;
  cook_count = 0;
  clear_line_tables();
  reset_pools();
  free_thresholds();
  clear_ordering_bitboards();
  reset_hash_random();
  reset_piece_state();
  reset_rule_state();
  reset_options();
  reset_validate_state();
  problem = root_template;
  problem_title[0] = 0;
  neutral_present = yo_hand_given = 0;
  decl_length = 0;
  for (int& c : obstacle_count) c = 0;
  std::free(upstream_moves);
  upstream_moves = nullptr;
  upstream_cap = upstream_count = 0;
  moves_line_pos = -1;
  line_buf[0] = 0;
  e_option_text = nullptr;
}

int arrange_problem(FILE* in) {
  if (refuse_foreign_encoding(in) != 0) return -1;
  problem = root_template;
  problem_title[0] = 0;
  neutral_present = yo_hand_given = 0;
  for (int& c : obstacle_count) c = 0;
  moves_line_pos = -1;
  problem_text_read = 0;
  int state = HI_MEN;
  for (;;) {
    long line_start = std::ftell(in);
    int r = read_problem_line(in);
    if (r == -1 && problem_text_exhausted()) {
      show_input_error("入力データが大き過ぎます（4MBまで）", nullptr);
      return -1;
    }
    if (r == -1) {
      if (batch_mode == 0xff) exit_program(0);
      show_input_error("入力データ未完了（末尾に「.」と「#手数」のどちらもない）", nullptr);
      return -1;
    }
    if (r == -2) {
      show_input_error("入力行が長過ぎます（1023バイトまで）", nullptr);
      return -1;
    }
    char* p = skip_blanks(line_buf);
    if (!*p || *p == ';') continue;
    if (*p == '/') {
      if (read_option_line(p, line_start) != 0) return -1;
      continue;
    }
    if (check_fairy_promotions() != 0 || build_chameleon_cycle() != 0) return -1;
    build_vector_source_lists();
    if (board_is_empty(problem)) {
      p = parse_title(p);
      if (!p) return -1;
      p = skip_blanks(p);
      if (!*p) continue;
      upcase_outside_quotes(p);
      p = parse_rule_spec(p);
      if (!p) return -1;
      p = skip_blanks(p);
      if (!*p) continue;
      copy_special_squares(&problem);
    } else {
      upcase_outside_quotes(p);
    }
    int done = read_position_text(p, state);
    if (done < 0) return -1;
    if (done > 0) break;
  }
  if (validate_read_problem() != 0) return -1;
  if (moves_line_pos >= 0 && read_upstream_lines(in) != 0) return -1;
  if (run_state == RS_BATCH || run_state == RS_EDITOR) return 0;
  if (validate_problem_position() != 0) return -1;
  return setup_problem();
}

namespace {

// An Orphan, Friend, chameleon, Imitator or neutral man in play.
bool irregular_men_in_play() {
  return role_pc.orphan_pc != 0xff || role_pc.friend_pc != 0xff || role_pc.chameleon_pc != 0xff ||
         role_pc.imitator_pc != 0xff || neutral_present;
}

// Keeps the search options that the kind and the pieces allow.
void adjust_search_options() {
  const bool dfpn = (rule_kind & RK_DFPN_KINDS) != 0;
  if (options & OPT_WFS) {
    const bool kind_ok = (rule_kind & RK_WFS_KINDS) != 0;
    const bool conditions_ok = (cond_bits & COND_WFS_UNSERVED) == 0;
    const bool pieces_ok = !(move_types_used & (MT_LION | MT_LOCUST | MT_MARINE)) && !irregular_men_in_play();
    if (!kind_ok || !conditions_ok || !pieces_ok || (options & (OPT_HAS | OPT_YAS))) options &= ~OPT_WFS;
  }
  if (!dfpn && !(options & OPT_WFS)) {
    // A table switched off by the user stays off.
    if (!mhe_fixed && !mye_fixed) options |= (OPT_MHE | OPT_MYE) & ~escape_tables_off;
    options |= OPT_HE_GIVEN | OPT_YE_GIVEN;
  } else {
    options &= OPT_XA | OPT_WFS | OPT_HAS | OPT_YAS;
  }
  if (options & OPT_HAS) options &= ~OPT_HE_GIVEN;
  if (options & OPT_YAS) options &= ~OPT_YE_GIVEN;
}

template <typename T>
T* alloc_zeroed(std::size_t count, const char* area_name) {
  T* p = static_cast<T*>(std::calloc(count, sizeof(T)));
  if (!p) fatal_memory_error(area_name);
  return p;
}

}  // namespace

int setup_problem() {
  if (!(rule_kind & (RK_DIRECT | RK_SELF))) extra_cook_depth = 0;
  if (length + extra_cook_depth > MAX_LENGTH) {
    std::fprintf(stderr, "%s: /EXXD=%dで手数が大き過ぎます（詰手数と合わせて%dまで）...\n", program_name,
                 extra_cook_depth, MAX_LENGTH);
    return -1;
  }
  const int longest = range_hi ? range_hi : length + extra_cook_depth;
  const int plies = longest + PLY_SLACK;
  const bool dfpn = (rule_kind & RK_DFPN_KINDS) != 0;
  path_size = plies;
  path_phase = alloc_zeroed<phase*>(static_cast<std::size_t>(plies), "局面構造体ポインタ配列領域");
  set_mem_budget(plies);
  // A node shortage of the df-pn searches prunes the tree from the root before it reclaims
  // (the post-processing puts its own prune in for the time it runs).
  shortage_hooks = {prune_mate_tree_at_shortage, [] { print_status_line(stdout, -1); }, print_memory_statistics};

  ndp_root = node_alloc();
  TOVU_CHECK(ndp_root != NULL);
  phase* root = ndp_root->php;
  *root = problem;
  root->next = nullptr;
  root->mv = no_move_template;
  root->hi_king = root->yo_king = NOP;
  root->check_state = 0;
  std::memcpy(root->eff_kind, root->board, sizeof root->eff_kind);
  root->flags = 0;
  if (cond_bits & COND_NC) root->flags |= PF_NO_CAPTURE;
  const bool hi_first = (rule_kind & RK_SER_HELP_KINDS) || attacker_moves_first(rule_kind, decl_length);
  if (!hi_first) root->flags |= PF_HI_MOVED;
  path_phase[0] = root;

  adjust_search_options();
  if (dfpn || (options & OPT_WFS)) {
    for (int d = 1; d < plies; ++d) path_phase[d] = phase_alloc();
  }
  path_node = alloc_zeroed<node*>(static_cast<std::size_t>(plies), "作業用ノード構造体配列領域");
  path_node[0] = ndp_root;
  mate_text_size = static_cast<std::size_t>(longest + 8) * 32;
  mate_text = alloc_zeroed<char>(mate_text_size, "詰手順編集領域");
  last_mate_phase = root_template;
  path_move = alloc_zeroed<move>(static_cast<std::size_t>(plies), "最終検索手順用手構造体配列領域");
  for (int d = 0; d < plies; ++d) path_move[d] = no_move_template;
  if (cond_bits & COND_TJ) alloc_tenjiku_checkers(plies);
  if (role_pc.orphan_pc != 0xff || role_pc.friend_pc != 0xff) {
    // One entry per man of the kind, counted without the promotion bit (a promoted slot's
    // men are counted with its unpromoted form).
    auto men_of = [](std::uint8_t pc) {
      if (pc == 0xff) return -1;
      const int kind = pc & ~PC_PROMOTE;
      TOVU_CHECK(kind < HAND_CODES);
      return static_cast<int>(pc_census[kind]);
    };
    alloc_orphan_friend_lists(plies, men_of(role_pc.orphan_pc), men_of(role_pc.friend_pc));
  }

  init_hash_key_tables();
  compute_hash_keys(root);
  ndp_root->board_key = root->board_key;
  ndp_root->hand_key = root->hand_key;
  enter_root_on_line(root);

  print_problem_header(stdout, resume_open ? 0xff : 0);

  set_rule_hooks();
  slot.scan_check_state(root);
  validating = 0xff;
  const int illegal = slot.scan_analysis(root);
  validating = 0;
  if (illegal) {
    show_input_error("盤上制約エラー", nullptr);
    return -1;
  }
  if (validate_start_position(root) != 0) return -1;

  if (dfpn || (options & OPT_WFS)) {
    alloc_thresholds(plies);
    mhe_refs_hist = alloc_zeroed<std::int32_t>(REFS_HIST_SIZE, "局面参照回数配列領域");
    mye_reuse_depth = initial_reuse_depth(longest);
  } else {
    setup_escape_tables(longest);
  }
  return 0;
}

}  // namespace tovu
