// QN_API marks what the shared library libdocmanager exports to a host: the
// classes and functions of the headers it installs. The library is built with
// hidden visibility, so everything without the mark stays inside it. (The
// static libraries of the build tree and the in-process server are built
// with default visibility; there the mark changes nothing.)
#pragma once

#define QN_API __attribute__((visibility("default")))
