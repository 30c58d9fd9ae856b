// Rect in test messages and traces: "(left, top, right, bottom)". Rect lives in the global
// namespace, so its printer does too.
#pragma once

#include <ostream>

#include "platform/types.h"

inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
