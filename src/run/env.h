// The environment file "tovu_env.txt": extra fairy piece types and system variables.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tovu {

inline constexpr const char* env_file_name = "tovu_env.txt";

extern std::uint8_t win10;
extern std::int32_t trace_width;

// Reads the environment file when there is one; -1 when its piece section failed.
int read_env_file();

// The same from an open stream.
int read_env_stream(FILE* f);

}  // namespace tovu
