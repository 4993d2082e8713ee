// The environment file "tovu_env.txt": extra fairy piece types and system variables.
#pragma once

#include <cstdint>
#include <cstdio>


namespace tovu {

inline constexpr const char* env_file_name = "tovu_env.txt";


// Reads the environment file when there is one; -1 when its piece section failed.
int read_env_file();

// The same from an open stream.
int read_env_stream(FILE* f);

}  // namespace tovu
