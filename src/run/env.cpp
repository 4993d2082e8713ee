/*
 * Reads the environment file in two passes over one stream: first the fairy piece section, then
 * the system variables, so the two sections may stand in either order. read_env_file finds and
 * opens the file, and read_env_stream does the reading. Only the first section of each kind is
 * used, and a failed piece section stops the reading before the system variables.
 */
#include "core/option_words.h"
#include "core/run_state.h"
#include "run/env.h"

#include <cstdio>
#include <cstring>

#include "pieces/fairy_def.h"

namespace tovu {


namespace {

// A longer line arrives in pieces of at most 127 bytes, each treated as a line of its own.
constexpr int ENV_LINE_SIZE = 128;

bool begins_with(const char* line, const char* head) { return std::strncmp(line, head, std::strlen(head)) == 0; }

bool is_piece_header(const char* line) {
  return begins_with(line, "[拡張フェアリー駒定義]") || begins_with(line, "[EXT_FP_DEF]");
}

bool is_system_header(const char* line) {
  return begins_with(line, "[システム変数]") || begins_with(line, "[システム版数]") ||
         begins_with(line, "[SYS_VAR]") || begins_with(line, "[SYS_VER]");
}

bool read_line(FILE* f, char* line) {
  if (!std::fgets(line, ENV_LINE_SIZE, f)) return false;
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  return true;
}

// The section ends at the next line starting with '[' or at the end of the file.
void read_system_section(FILE* f) {
  char line[ENV_LINE_SIZE];
  while (read_line(f, line) && line[0] != '[') {
    if (line[0] == '#') continue;
    if (begins_with(line, "WIN10")) {
      win10 = 0xff;
    } else if (begins_with(line, "TRACE_PRINT_WIDTH=")) {
      const char* p = line + std::strlen("TRACE_PRINT_WIDTH=");
      // A '*' or a leading 0 selects the widest setting, 60000.
      if (*p == '*' || *p == '0') {
        trace_width = 60000;
      } else {
        long long v = 0;
        const char* q = p;
        while (*q >= '0' && *q <= '9') {
          v = v * 10 + (*q - '0');
          // Clamping at every digit keeps v small, so a long run of digits cannot overflow.
          if (v > 60000) v = 60000;
          ++q;
        }
        // Zero is left only when no digit was found, since a leading 0 was taken above.
        trace_width = v == 0 ? 50 : static_cast<std::int32_t>(v);
      }
    }
  }
}

}  // namespace

int read_env_file() {
  FILE* f = std::fopen(env_file_name, "r");
  // The current directory comes first, then the program's own directory.
  if (!f && program_dir[0]) {
    // The 16 extra bytes hold the '/', the 12 characters of the file name and the terminator.
    char path[PROGRAM_DIR_SIZE + 16];
    std::snprintf(path, sizeof path, "%s/%s", program_dir, env_file_name);
    f = std::fopen(path, "r");
  }
  // A missing file is no error.
  if (!f) return 0;
  int rc = read_env_stream(f);
  std::fclose(f);
  return rc;
}

int read_env_stream(FILE* f) {
  char line[ENV_LINE_SIZE];
  while (read_line(f, line)) {
    if (is_piece_header(line)) {
      if (read_env_piece_section(f) != 0) return -1;
      break;
    }
  }
  // The second pass starts from the top, so the stream has to be seekable.
  std::rewind(f);
  while (read_line(f, line)) {
    if (is_system_header(line)) {
      read_system_section(f);
      break;
    }
  }
  return 0;
}

}  // namespace tovu
