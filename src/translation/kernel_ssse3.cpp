// The vector kernel for processors with SSSE3, built with -mssse3 alone:
// nothing else here may run before the processor is known to have it.

#include "translation/vector_kernel.h"

namespace xox::detail {

Bulk translateWithSsse3(std::string_view line, char* out, std::size_t room) {
  return vector::translateSixteens(line, out, room, {});
}

}  // namespace xox::detail
