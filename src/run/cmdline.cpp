/*
 * Turns the program's arguments into option settings, open files and a run state.
 * convert_typed_arguments comes first and swaps in converted option text. parse_command_line then
 * runs pre_pass, which copies file names and "/E" texts in their typed letter case, and only after
 * that loops over get_option, which upper-cases and cuts the arguments in place. The scanner keeps
 * its place in variables of this namespace, so one argument can yield several options over several
 * calls. pre_pass and get_option have to split an argument alike, which both do through
 * option_end.
 */
#include "core/option_words.h"
#include "core/run_state.h"
#include "core/text.h"
#include "run/cmdline.h"
#include "run/option.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/encoding.h"
#include "platform/os.h"

namespace tovu {

// Null until "/R" opens the save file named by save_name.
FILE* in_file = nullptr;
// Value of the option last returned. It points into the argument or at opt_default_copy, and the
// next get_option call undoes the cut that ends it.
char* opt_arg = nullptr;

namespace {

// Scanner state, kept between calls.
int opt_index = 1;
// Start of the next option inside the current argument; null means that argv[opt_index] is read
// next.
char* opt_pos = nullptr;
// The '/' that was replaced by a terminator to end the last value; the next call puts it back.
char* opt_cut = nullptr;
bool opt_end = false;
char* opt_current_arg = nullptr;  // the argument holding the option last returned
char opt_letter = 0;              // its letter, upper-cased
char* opt_default_copy = nullptr;

char e_texts[MAX_E_ARGS][E_TEXT_SIZE];
// pre_pass stores and counts the texts; parse_command_line hands them out through e_text_next in
// the same order.
int e_text_count = 0;
int e_text_next = 0;

// File-name options take the rest of their argument, '/' included.
bool takes_rest(char letter) {
  // toupper needs an unsigned value, since a byte of 0x80 or more may be negative in a plain char.
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return c == 'I' || c == 'O' || c == 'R';
}

// "/dir/..." whose first directory exists: a path, even when it names no file.
bool is_path_in_a_directory(const char* arg) {
  // For "/tmp/p.txt" the second '/' is at offset 4, so "/tmp" is tested. "/T2" has no second '/'
  // and "//" an empty name, and neither is a path.
  const char* slash = std::strchr(arg + 1, '/');
  if (!slash || slash == arg + 1) return false;
  char dir[FILE_NAME_SIZE];
  const auto len = static_cast<std::size_t>(slash - arg);
  if (len >= sizeof dir) return false;
  std::memcpy(dir, arg, len);
  dir[len] = 0;
  return is_existing_directory(dir);
}

// An argument that is a file name as a whole: no leading '/', an existing file, or a path
// whose first directory exists ("/tmp/p.txt" without p.txt); options never begin so.
bool is_file_argument(const char* arg) {
  return arg[0] != '/' || is_existing_file(arg) || is_path_in_a_directory(arg);
}

// End of the option that starts at `p` (which begins with '/').
const char* option_end(const char* p) {
  // "/T2/XD" ends its first option at the second '/', while "/Ia/b" runs to the end of the
  // argument.
  if (takes_rest(p[1])) return p + std::strlen(p);
  const char* q = std::strchr(p + 1, '/');
  return q ? q : p + std::strlen(p);
}

// `typed`: the text is a file name, shown as the user typed it.
[[noreturn]] void name_too_long(const char* what, const char* text, std::size_t size, bool typed) {
  // One byte of the buffer is kept for the terminator, so the limit shown is one below its size.
  std::fprintf(stderr, "%s: %sが長過ぎます（%zuバイトまで）... ", program_name, what, size - 1);
  if (typed) {
    put_typed(stderr, text);
  } else {
    std::fputs(text, stderr);
  }
  std::fputs("\n\n", stderr);
  exit_program(1);
}

void copy_bounded(char* dst, std::size_t size, const char* src, std::size_t len, const char* what,
                  bool file_name = true) {
  // A length equal to the size is refused too, because the terminator needs a byte.
  if (len >= size) name_too_long(what, src, size, file_name);
  std::memcpy(dst, src, len);
  dst[len] = 0;
}

// Keeps the letter case of file names and "/E" texts before the scanner upper-cases them.
void pre_pass(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (is_file_argument(arg)) {
      // Only the first argument sets input_name here; a file name in a later place is passed over.
      if (i == 1) copy_bounded(input_name, sizeof input_name, arg, std::strlen(arg), "入力ファイル名");
      continue;
    }
    for (const char* p = arg; *p;) {
      const char* end = option_end(p);
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
      // A lone '/' has no letter, so its value starts at the terminator and p[2] is not touched.
      const char* val = p[1] ? p + 2 : p + 1;
      // In "//" the first option ends before the place where its value would start; the test makes
      // that length 0 instead of a huge unsigned number.
      std::size_t len = end > val ? static_cast<std::size_t>(end - val) : 0;
      switch (letter) {
        case 'E':
          // Checked before the copy, so e_text_count cannot index past the last row of e_texts.
          if (e_text_count == MAX_E_ARGS) {
            std::fprintf(stderr, "%s: /Eオプションが多過ぎます（%d個まで）... %s\n\n", program_name, MAX_E_ARGS,
                         arg);
            exit_program(1);
          }
          copy_bounded(e_texts[e_text_count++], E_TEXT_SIZE, val, len, "/Eオプション", false);
          break;
        case 'I':
          copy_bounded(input_name, sizeof input_name, val, len, "入力ファイル名");
          break;
        case 'O':
          if (len == 0) {
            // The same name as the bracketed default of 'O' in option_spec; the two have to agree.
            std::strcpy(output_name, "TQ000.TQO");
          } else {
            copy_bounded(output_name, sizeof output_name, val, len, "出力ファイル名");
          }
          break;
        case 'R':
          copy_bounded(save_name, sizeof save_name, val, len, "セーブファイル名");
          break;
        default:
          break;
      }
      p = end;
    }
  }
}

[[noreturn]] void bad_option() {
  // strchr also finds the terminator when opt_letter is 0, so the letter itself is tested as well.
  // A known letter is reported for its argument, another one as a wrong letter.
  const char* what = std::strchr("ROBLEMITHXP", opt_letter) && opt_letter ? "オプション引数なし"
                                                                           : "オプション文字エラー";
  std::fprintf(stderr, "%s: %s... %s\n\n", program_name, what, opt_current_arg ? opt_current_arg : "");
  exit_program(1);
}

// Room for the converted arguments that hold more than ASCII, and for the part of one
// argument being converted.
constexpr std::size_t TYPED_ARGS_SIZE = 32768;
// Converted arguments are packed here one after another. argv points into this array afterwards,
// so its contents have to stay for the rest of the run.
char typed_args[TYPED_ARGS_SIZE];
std::size_t typed_args_used = 0;
char typed_part[TYPED_ARGS_SIZE];

bool is_ascii(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

}  // namespace

void convert_typed_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    // Plain ASCII needs no conversion, and a file name has to keep the bytes the system knows it
    // by.
    if (is_ascii(arg) || is_file_argument(arg)) continue;
    // The options up to a file-name option, whose value (the rest) stays as typed.
    const char* rest = arg;
    while (*rest && !takes_rest(rest[1])) rest = option_end(rest);
    // In "/Eabc/Ifile" only the 5 bytes of "/Eabc" are converted; "/Ifile" is appended unchanged.
    const auto len = static_cast<std::size_t>(rest - arg);
    char* out = typed_args + typed_args_used;
    const std::size_t room = TYPED_ARGS_SIZE - typed_args_used;
    const bool fits = len < sizeof typed_part && room > 0;
    if (fits) {
      std::memcpy(typed_part, arg, len);
      typed_part[len] = 0;
    }
    const bool ok = fits && typed_to_cp932(typed_part, out, room);
    const std::size_t converted = ok ? std::strlen(out) : 0;
    // The conversion may fit while the unchanged rest and its terminator do not, so the sum is
    // checked before the copy.
    if (!ok || converted + std::strlen(rest) + 1 > room) {
      std::fprintf(stderr, "%s: %s... ", program_name,
                   ok || !fits ? "コマンド行が長過ぎます" : "オプションの文字をcp932に変換できません");
      put_typed(stderr, arg);
      std::fputs("\n\n", stderr);
      exit_program(1);
    }
    std::strcpy(out + converted, rest);
    // Counts the terminator too, so the next argument starts behind it.
    typed_args_used += converted + std::strlen(rest) + 1;
    argv[i] = out;
  }
}

void reset_option_scanner() {
  opt_index = 1;
  opt_pos = nullptr;
  // Restores the argument that was cut last, so that the same argv can be scanned again.
  if (opt_cut) *opt_cut = '/';
  opt_cut = nullptr;
  opt_end = false;
  opt_arg = nullptr;
  opt_current_arg = nullptr;
  opt_letter = 0;
}

// Returns the next option letter with its value in opt_arg, '*' for a file name, '?' for a refused
// option, or -1 at the end. For "/T4/XD" the first call cuts at the second '/' and returns 'T'
// with "4". The next call restores that '/', starts there and returns 'X' with "D".
int get_option(char** argv, const char* letters) {
  opt_arg = nullptr;
  if (opt_cut) {
    *opt_cut = '/';
    opt_cut = nullptr;
  }
  if (opt_end || !argv || !letters) return -1;
  if (!opt_pos) {
    // The scan ends at the null pointer that closes argv; no count is passed in.
    char* arg = argv[opt_index];
    if (!arg) {
      opt_end = true;
      return -1;
    }
    opt_current_arg = arg;
    opt_letter = 0;
    if (is_file_argument(arg)) {  // a file name is never cut or upper-cased
      ++opt_index;
      opt_arg = arg;
      return '*';
    }
    // Done once per argument, before its first option is cut off, since the cut would hide the
    // rest. This also changes names after "/I", "/O" and "/R", which is why their callers use the
    // copies made by pre_pass.
    upcase_sjis(arg);
    opt_pos = arg;
  }
  char* cur = opt_pos;
  char* end = const_cast<char*>(option_end(cur));
  if (*end == '/') {
    opt_cut = end;
    *end = 0;
  } else {
    // This option reaches the end of the argument, so the next call moves on to the following one.
    ++opt_index;
  }
  opt_pos = opt_cut;  // the next option starts at the cut '/', or in the next argument
  if (cur[0] != '/') {
    opt_arg = cur;
    return '*';
  }
  char letter = cur[1];
  opt_letter = letter;
  char* value = letter ? cur + 2 : cur + 1;
  // Look the letter up, stepping over the bracketed defaults.
  const char* s = letters;
  while (*s) {
    if (*s == '[') {
      const char* close = std::strchr(s, ']');
      // An unclosed bracket is an error in the program's own letter table, not in the user's
      // input, hence the plain exit.
      if (!close) std::exit(2);
      s = close + 1;
      continue;
    }
    if (*s == ':') {
      ++s;
      continue;
    }
    if (letter && *s == letter) break;
    ++s;
  }
  if (!*s) {
    if (opt_cut) ++opt_index;  // the rest of this argument is dropped
    opt_pos = nullptr;
    // Reached for an unknown letter and also for a missing one, since a letter of 0 matches
    // nothing in the table.
    return '?';
  }
  if (s[1] == ':') {
    // A ':' after the letter makes the value compulsory.
    if (!*value) return '?';
    opt_arg = value;
  } else if (s[1] == '[') {
    // A '[' makes the value optional: "/T" alone yields the "2" of "T[2]", and "/T5" yields "5".
    if (*value) {
      opt_arg = value;
    } else {
      const char* close = std::strchr(s + 2, ']');
      if (!close) std::exit(2);
      std::size_t len = static_cast<std::size_t>(close - (s + 2));
      char* copy = static_cast<char*>(std::malloc(len + 1));
      if (!copy) std::exit(2);
      std::memcpy(copy, s + 2, len);
      copy[len] = 0;
      // The previous default is freed only now, so opt_arg from a bare option stays valid until
      // another bare option replaces it.
      std::free(opt_default_copy);
      opt_default_copy = copy;
      opt_arg = copy;
    }
  } else if (*value) {
    // The letter takes no value, so trailing text such as "/PX" is refused.
    return '?';
  }
  return letter;
}

int stored_e_text_count() { return e_text_count; }
const char* stored_e_text(int i) { return i >= 0 && i < e_text_count ? e_texts[i] : nullptr; }

void reset_command_line() {
  reset_option_scanner();
  e_text_count = e_text_next = 0;
  e_option_text = nullptr;
  input_name[0] = 0;
  std::strcpy(output_name, "TQ000.TQO");
  output_name_saved[0] = 0;
  std::strcpy(save_name, "TQ000.tqs");
  no_board = no_board_saved = 0;
  resume_open = 0;
}

FILE* parse_command_line(int argc, char** argv) {
  run_state = RS_COMMAND_LINE;
  pre_pass(argc, argv);
  FILE* problem = nullptr;
  for (;;) {
    int c = get_option(argv, option_spec);
    if (c == -1) break;
    switch (c) {
      case '*':
      case 'I':
        // A second problem file replaces the first, whose stream is closed here.
        if (problem) std::fclose(problem);
        // Opens the copy kept by pre_pass, because the text of an "/I" option is upper-cased by
        // now.
        problem = std::fopen(input_name, "r");
        // A directory or a device (/dev/zero would be read for ever) is no problem file.
        if (problem && !reads_to_an_end(fileno(problem))) {
          std::fclose(problem);
          problem = nullptr;
        }
        if (!problem) {
          std::fprintf(stderr, "%s: 入力ファイル ", program_name);
          put_typed(stderr, input_name);
          std::fputs(" オープンエラー...\n\n", stderr);
          exit_program(1);
        }
        break;
      case 'O':
        if (output_file) std::fclose(output_file);
        // Append mode keeps what an earlier run wrote to the file.
        output_file = std::fopen(output_name, "a");
        if (!output_file) {
          std::fprintf(stderr, "%s: 出力ファイル ", program_name);
          put_typed(stderr, output_name);
          std::fputs(" オープンエラー...\n\n", stderr);
          exit_program(1);
        }
        std::strcpy(output_name_saved, output_name);
        break;
      case 'B':
        if (opt_arg[0] == '2') {
          out_problem_only = out_problem_only_saved = 2;
        } else if (opt_arg[0] == 'M') {
          no_board = no_board_saved = 0xff;
        }
        break;
      case 'L':
        if (parse_l_option(opt_arg, 0xff) != 0) exit_program(1);
        break;
      case 'E':
        // opt_arg is upper-cased, so the typed text is published beside it for the parser to take
        // names from.
        e_option_text = e_text_next < e_text_count ? e_texts[e_text_next++] : opt_arg;
        if (parse_e_option(opt_arg, 0xff) != 0) exit_program(1);
        break;
      case 'M':
        if (parse_m_option(opt_arg) != 0) exit_program(1);
        break;
      case 'T':
        if (parse_t_option(opt_arg) != 0) exit_program(1);
        break;
      case 'H':
        if (parse_h_option(opt_arg, 0xff) != 0) exit_program(1);
        break;
      case 'X':
        if (parse_x_option(opt_arg, 0xff) != 0) exit_program(1);
        break;
      case 'R':
        if (in_file) std::fclose(in_file);
        in_file = std::fopen(save_name, "r");
        // A save file that does not open gives no message here; the run then goes on as if "/R"
        // were absent.
        if (in_file) resume_open = 0xff;
        break;
      case 'P':
        pause_at_exit = pause_at_exit_saved = 0xff;
        break;
      default:
        bad_option();
    }
  }
  // Batch mode needs a list to read, so without an input file it is dropped and the editor is
  // chosen below.
  if (batch_mode == 0xff && !problem) batch_mode = 0;
  // A resumed save comes before everything else, then a missing problem file, then batch mode.
  if (resume_open == 0xff) {
    run_state = RS_RESUME;
  } else if (!problem) {
    run_state = RS_EDITOR;
  } else if (batch_mode == 0xff) {
    run_state = RS_BATCH;
  } else {
    run_state = RS_SOLVE;
  }
  return problem;
}

}  // namespace tovu
