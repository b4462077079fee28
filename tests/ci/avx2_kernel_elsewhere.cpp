// An object that defines the AVX2 kernel's Kernel too, as an inline variable
// would in every file that uses it: the linker would keep one of them.

namespace xox::detail {

[[gnu::used]] inline constexpr int avx2Kernel = 0;

}  // namespace xox::detail
