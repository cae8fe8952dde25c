// The base of every object a Variant holds: the host's own (a workspace it
// hands to WorkSpace) and the library's (an XML document). Objects are
// reference counted through std::shared_ptr; the component never calls a
// host's object, it only hands it on (to the case catalog).
#pragma once

#include <docmanager/Export.h>

#include <memory>

namespace qn {

class QN_API Object {
 public:
  virtual ~Object();
};
using ObjectPtr = std::shared_ptr<Object>;

}  // namespace qn
