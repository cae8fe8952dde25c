/* A Boolean value made with the constant QN_USE names: it compiles with
 * QN_BOOL_TRUE or QN_BOOL_FALSE, and must not with the old names QN_TRUE
 * and QN_FALSE (see CMakeLists.txt). */
#include "platform/dispatch/qn_binary.h"

qn_value boolean_value(void);

qn_value boolean_value(void) {
  qn_value v = {0};
  v.kind = QN_KIND_BOOL;
  v.u.boolean = QN_USE;
  return v;
}
