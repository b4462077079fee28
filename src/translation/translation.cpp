#include "translation/translation.h"

namespace xox {

Line ma(const Line& line) { return clean(recursion(line)); }

}  // namespace xox
