#include "run/env.h"

namespace tovu {

int read_env_file() { return 0; }

}  // namespace tovu
