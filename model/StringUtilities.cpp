#include "model/StringUtilities.h"

#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/text.h"

namespace qn::StringUtilities {

bool StringToBoolean(Variant& value) {
  bool result = false;
  if (IgnoreFailures([&] { result = value.ToBoolean(); })) return result;
  // Null has no text; comparing it gives false and it stays null.
  if (value.IsNull()) return false;
  TrapWith(
      [&] {
        std::string lowered(text::Trim(text::ToLower(value.ToText())));
        value = Variant(lowered);
        result = lowered == "yes" || lowered == "true" || lowered == "1";
      },
      [&](const Error& e) {
        LogDirect(e.Source(), e.Description(), "StringToBoolean", e.Number());
        result = false;
      });
  return result;
}

}  // namespace qn::StringUtilities
