// An object of the rest of the program that keeps the same std::min as a
// kernel built with shared_min.h: the linker would keep one of the two.

#include "shared_min.h"
