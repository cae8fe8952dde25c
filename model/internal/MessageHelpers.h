// Small pieces shared by the readers and writers of the model's messages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/StringUtilities.h"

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

// The attributes a Document element may carry, gathered in one pass over
// the element. Each is the value as NUL-terminated text of the message
// (valid while the element is unchanged), or nullptr when absent. The
// readers of a set and of the workgroup gather a child once: they take its
// "ServerReference" and "Status" from here and hand the rest to the document.
struct DocumentAttributes {
  const char *server_reference = nullptr, *name = nullptr, *diagram_class = nullptr,
             *revision = nullptr, *status = nullptr, *client_id = nullptr, *sheet_size = nullptr,
             *sheet_height = nullptr, *sheet_width = nullptr, *parent = nullptr,
             *process_case = nullptr, *case_name = nullptr, *read_only = nullptr,
             *privileges = nullptr;

  explicit DocumentAttributes(const xml::Node& element) {
    element.ForEachAttributeText([this](const char* n, const char* v) {
      if (const char** slot = Slot(n); slot && !*slot) *slot = v;
    });
  }

  // "ServerReference" is required; its absence fails like reading an
  // attribute that is not there (error 91).
  const char* RequiredReference() const {
    if (!server_reference) throw errors::ObjectNotSet();
    return server_reference;
  }

 private:
  // Whether the NUL-terminated name is exactly word. The compare stops at
  // the first difference, so it never reads past the end of a shorter name,
  // and it needs no length: taking one would cost a strlen per attribute.
  template <size_t N>
  static bool Is(const char* name, const char (&word)[N]) {
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i)
      if (name[i] != word[i]) return false;
    return true;
  }

  // A name is told apart by its first letter, then compared in full.
  const char** Slot(const char* name) {
    switch (name[0]) {
      case 'N':
        if (Is(name, "Name")) return &this->name;
        break;
      case 'C':
        if (Is(name, "ClientId")) return &client_id;
        if (Is(name, "Case")) return &process_case;
        if (Is(name, "CaseName")) return &case_name;
        break;
      case 'S':
        if (Is(name, "Status")) return &status;
        if (Is(name, "ServerReference")) return &server_reference;
        if (Is(name, "SheetSizeOption")) return &sheet_size;
        if (Is(name, "SheetHeight")) return &sheet_height;
        if (Is(name, "SheetWidth")) return &sheet_width;
        break;
      case 'P':
        if (Is(name, "Parent")) return &parent;
        if (Is(name, "Privileges")) return &privileges;
        break;
      case 'R':
        if (Is(name, "RevisionLevel")) return &revision;
        if (Is(name, "ReadOnly")) return &read_only;
        break;
      case 'D':
        if (Is(name, "DiagramClass")) return &diagram_class;
        break;
      default: break;
    }
    return nullptr;
  }
};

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

// field := value (a text of the message). The same as the assignment, which
// goes the general way of a replace; clearing and appending is shorter.
inline void AssignText(std::string& field, const char* value) {
  field.clear();
  field.append(value);
}

// StringToBoolean of a text. Messages say "true", "false" or "yes" in some
// case; a word of ASCII letters is decided here without a Variant (such a
// word is never a number, so only "true" and "yes" give true), anything
// else goes the whole way.
inline bool TextToBoolean(std::string_view text) {
  char lowered[5];
  bool letters = true;
  for (size_t i = 0; i < text.size() && letters; ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    letters = lower >= 'a' && lower <= 'z';
    if (i < sizeof lowered) lowered[i] = lower;
  }
  if (letters && !text.empty()) {
    const std::string_view word(lowered, std::min(text.size(), sizeof lowered));
    return text.size() <= sizeof lowered && (word == "true" || word == "yes");
  }
  Variant value{std::string(text)};
  return StringUtilities::StringToBoolean(value);
}

// The standard text-to-integer conversion (as Variant(text).ToInteger():
// a decimal number, rounded half to even), with failures ignored: false
// and field untouched when the text is not a number or out of range. Text
// such as "NIL" is common in messages, so it is turned down without an
// exception.
inline bool TextToInteger(std::string_view text, int32_t& field) {
  // Plain decimal integers of up to nine digits need no double.
  if (!text.empty() && text.size() <= 10) {
    const bool negative = text[0] == '-';
    size_t i = (negative || text[0] == '+') ? 1 : 0;
    if (i < text.size() && text.size() - i <= 9) {
      int32_t n = 0;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
      if (i == text.size()) {
        field = negative ? -n : n;
        return true;
      }
    }
  }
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
