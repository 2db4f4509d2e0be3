// The project's version, set once in the build (the project() call of the
// top CMakeLists.txt).
#pragma once

namespace vornakel {

#ifndef VORNAKEL_VERSION
#error "the build defines VORNAKEL_VERSION"
#endif

inline constexpr const char* kVersion = VORNAKEL_VERSION;

}  // namespace vornakel
