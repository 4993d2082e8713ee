// Reading and setting up one problem.
#pragma once

#include <cstdio>

namespace tovu {

// Reads the problem from `in`, validates and sets it up; 0, or -1 after its message.
int arrange_problem(FILE* in);

}  // namespace tovu
