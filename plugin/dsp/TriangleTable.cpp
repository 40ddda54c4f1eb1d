#include "TriangleTable.h"

namespace kv
{
// Constant-initialised: worked out while compiling, never at start-up.
constexpr TriangleSegments kTriangleSegments {};
} // namespace kv
