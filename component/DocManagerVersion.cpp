/*
 * Returns the header's version macros through C-linkage functions, as text and number.
 */
#include <docmanager/Version.h>

extern "C" const char* qn_docmanager_version(void) { return QN_DOCMANAGER_VERSION; }

extern "C" int qn_docmanager_version_number(void) { return QN_DOCMANAGER_VERSION_NUMBER; }
