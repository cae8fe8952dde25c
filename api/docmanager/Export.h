// QN_API marks what the shared library libdocmanager exports to a host: the
// classes and functions of the headers it installs (this folder). The
// library is built with hidden visibility and a version script
// (package/docmanager.map), so everything else stays inside it. (The static
// libraries of the build tree and the in-process server are built with
// default visibility; there the mark changes nothing.)
#pragma once

#define QN_API __attribute__((visibility("default")))

// The C++ API is C++20: a host compiled for an older standard is told so
// here rather than by the first error of a header.
#if defined(__cplusplus) && __cplusplus < 202002L
#error "the document manager's C++ headers need C++20: compile with -std=c++20 (CMake: the target DocManager::DocManager carries cxx_std_20)"
#endif
