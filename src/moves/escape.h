// The defender's move generation: the board walk, the board-move emitters and the
// validation of a child made by a defender move.
#pragma once

#include "moves/emit.h"
