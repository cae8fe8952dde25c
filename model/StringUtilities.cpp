#include "model/StringUtilities.h"

#include "platform/Error.h"
#include "platform/ErrorService.h"
#include "platform/text.h"

namespace qn::StringUtilities {

namespace {
// Whether the standard conversion to Boolean takes this text: True or False
// in any case (with blanks around), or a number. Messages carry words such as
// "yes" often enough that turning them down must not cost an exception.
bool StandardBooleanText(const std::string& s) {
  std::string_view t = text::Trim(s);
  double d = 0;
  return text::EqualsIgnoreCase(t, "true") || text::EqualsIgnoreCase(t, "false") ||
         convert::ParseNumber(s, d);
}
}  // namespace

bool StringToBoolean(Variant& value) {
  bool result = false;
  const bool try_standard = !value.IsText() || StandardBooleanText(value.ToText());
  if (try_standard && IgnoreFailures([&] { result = value.ToBoolean(); })) return result;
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
