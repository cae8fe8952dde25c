// Small pieces shared by the readers and writers of the model's messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Variant.h"
#include "platform/xml.h"

namespace qn::model_internal {

// The views of a carrier "with failures ignored": what xml::AsDocument and
// xml::AsNode give, or nullptr / a null node where they would fail. Writers
// probe every carrier this way, so the probe must not cost an exception.
inline xml::DocumentPtr DocumentView(const Variant& v) { return v.ObjectAs<xml::Document>(); }
inline xml::Node NodeView(const Variant& v) {
  if (auto doc = v.ObjectAs<xml::Document>()) return doc->AsNode();
  if (auto holder = v.ObjectAs<xml::NodeObject>()) return holder->node;
  return {};
}

// "ServerReference" is required of every element read; its absence fails
// like reading an attribute that is not there (error 91).
inline std::string RequiredReference(const xml::Node& element) {
  auto reference = element.GetAttribute("ServerReference");
  if (!reference) throw errors::ObjectNotSet();
  return std::move(*reference);
}

// A Document child's "Status", read with failures ignored: when it is
// absent, status keeps the value read for the previous Document child.
inline void ReadStatus(const xml::Node& element, std::string& status) {
  IgnoreFailures([&] {
    if (auto value = element.GetAttribute("Status")) status = std::move(*value);
  });
}

// The standard text-to-integer conversion (as Variant(text).ToInteger():
// a decimal number, rounded half to even), with failures ignored: false
// and field untouched when the text is not a number or out of range. Text
// such as "NIL" is common in messages, so it is turned down without an
// exception.
inline bool TextToInteger(std::string_view text, int32_t& field) {
  double d = 0;
  if (!convert::ParseNumber(text, d)) return false;
  return IgnoreFailures([&] { field = convert::RoundToInt32(d); });
}

// The matching text-to-number conversion (as Variant(text).ToDouble()).
inline bool TextToDouble(std::string_view text, double& field) {
  double d = 0;
  if (!convert::ParseNumber(text, d)) return false;
  field = d;
  return true;
}

}  // namespace qn::model_internal
