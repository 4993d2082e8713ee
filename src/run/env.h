// The environment file "tovu_env.txt".
#pragma once

namespace tovu {

// Reads the environment file when there is one; 0, or -1 after its message.
int read_env_file();

}  // namespace tovu
