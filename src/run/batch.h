// Batch mode: solves each problem of a list in a child run.
#pragma once

#include <cstdio>

namespace tovu {

[[noreturn]] void batch_main(FILE* list);

}  // namespace tovu
