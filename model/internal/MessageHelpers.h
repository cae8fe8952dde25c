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

// The attributes a Document element may carry. Each is a view of the
// value (valid while the element, or the text it was read from, is
// unchanged); an absent one is a view without data, told apart from an
// empty value by Has. Every source of the model's builder gathers an
// element's attributes once: the builder takes the key and "Status" from
// here and hands the rest to the document or set. The first of two
// attributes of one name counts.
struct DocumentAttributes {
  std::string_view server_reference, name, diagram_class, revision, status, client_id, sheet_size,
      sheet_height, sheet_width, parent, process_case, case_name, read_only, privileges;

  DocumentAttributes() = default;
  explicit DocumentAttributes(const xml::Node& element) {
    element.ForEachAttribute([this](std::string_view n, std::string_view v) {
      if (const int i = Index(n); i != kNone && !Has(this->*kFields[i])) this->*kFields[i] = v;
    });
  }

  static bool Has(std::string_view value) { return value.data() != nullptr; }

  // "ServerReference" is required; its absence fails like reading an
  // attribute that is not there (error 91).
  std::string_view RequiredReference() const {
    if (!Has(server_reference)) throw errors::ObjectNotSet();
    return server_reference;
  }

  // The fields by number: Index(name) is the number of the field of the
  // attribute of that name, or kNone for a name that is none of them. A
  // name is told apart by its length and a letter, then compared in full.
  using Field = std::string_view DocumentAttributes::*;
  static constexpr int kNone = -1;
  static constexpr Field kFields[] = {
      &DocumentAttributes::server_reference, &DocumentAttributes::name,         &DocumentAttributes::diagram_class,
      &DocumentAttributes::revision,         &DocumentAttributes::status,       &DocumentAttributes::client_id,
      &DocumentAttributes::sheet_size,       &DocumentAttributes::sheet_height, &DocumentAttributes::sheet_width,
      &DocumentAttributes::parent,           &DocumentAttributes::process_case, &DocumentAttributes::case_name,
      &DocumentAttributes::read_only,        &DocumentAttributes::privileges};
  static int Index(std::string_view n) {
    auto is = [n](std::string_view word, int field) { return n == word ? field : kNone; };
    switch (n.size()) {
      case 4:
        if (n[0] == 'N') return is("Name", 1);
        return is("Case", 10);
      case 6:
        if (n[0] == 'S') return is("Status", 4);
        return is("Parent", 9);
      case 8:
        if (n[0] == 'C') {
          if (n[1] == 'l') return is("ClientId", 5);
          return is("CaseName", 11);
        }
        return is("ReadOnly", 12);
      case 10:
        if (n[0] == 'P') return is("Privileges", 13);
        return is("SheetWidth", 8);
      case 11: return is("SheetHeight", 7);
      case 12: return is("DiagramClass", 2);
      case 13: return is("RevisionLevel", 3);
      case 15:
        if (n[1] == 'e') return is("ServerReference", 0);
        return is("SheetSizeOption", 6);
      default: return kNone;
    }
  }
};

// field := value (a text of the message). The same as the assignment, which
// goes the general way of a replace; clearing and appending is shorter.
inline void AssignText(std::string& field, std::string_view value) {
  field.clear();
  field.append(value.data(), value.size());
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
