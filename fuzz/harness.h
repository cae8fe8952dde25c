// What the fuzz harnesses (and the conformance test) share: libexpat as the
// oracle of well-formedness and of what a document holds, a quiet error
// service, and a failure that stops the run with a reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <expat.h>

#include "platform/ErrorService.h"
#include "platform/xml.h"
#include "platform/xml_subset.h"

namespace qn::fuzz {

// Harness inputs are short; a text too long for one call is refused.
inline int Length(std::string_view text) {
  if (text.size() > static_cast<size_t>(INT32_MAX)) std::abort();
  return static_cast<int>(text.size());
}

// What a conforming parser reports of a document, in the DOM's terms:
// element names and attributes in order, and text runs (whitespace-only
// ones dropped, as the DOM drops them).
struct Events {
  std::vector<std::string> items;
  std::string run;
  bool in_cdata = false;

  void Flush() {
    if (run.empty()) return;
    if (in_cdata || run.find_first_not_of(" \t\r\n") != std::string::npos) items.push_back("text:" + run);
    run.clear();
  }
};

// Whether libexpat reads text as namespace-well-formed; *doctype tells
// whether it met a document type declaration.
inline bool ExpatAccepts(std::string_view text, bool* doctype = nullptr) {
  XML_Parser p = XML_ParserCreateNS("UTF-8", '\x01');
  bool seen = false;
  XML_SetUserData(p, &seen);
  XML_SetStartDoctypeDeclHandler(p, [](void* d, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    *static_cast<bool*>(d) = true;
  });
  const bool ok = XML_Parse(p, text.data(), Length(text), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(p);
  if (doctype) *doctype = seen;
  return ok;
}

inline std::vector<std::string> ExpatView(std::string_view text) {
  Events events;
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetUserData(p, &events);
  XML_SetElementHandler(
      p,
      [](void* d, const XML_Char* name, const XML_Char** atts) {
        auto* ev = static_cast<Events*>(d);
        ev->Flush();
        std::string item = std::string("element:") + name;
        for (int i = 0; atts[i]; i += 2) item += std::string(" ") + atts[i] + "=[" + atts[i + 1] + "]";
        ev->items.push_back(item);
      },
      [](void* d, const XML_Char*) { static_cast<Events*>(d)->Flush(); });
  XML_SetCharacterDataHandler(p, [](void* d, const XML_Char* s, int n) {
    static_cast<Events*>(d)->run.append(s, static_cast<size_t>(n));
  });
  XML_SetCdataSectionHandler(
      p,
      [](void* d) {
        auto* ev = static_cast<Events*>(d);
        ev->Flush();
        ev->in_cdata = true;
      },
      [](void* d) {
        // A section is a node of its own, even an empty one.
        auto* ev = static_cast<Events*>(d);
        ev->items.push_back("text:" + ev->run);
        ev->run.clear();
        ev->in_cdata = false;
      });
  XML_SetCommentHandler(p, [](void* d, const XML_Char*) { static_cast<Events*>(d)->Flush(); });
  XML_SetProcessingInstructionHandler(
      p, [](void* d, const XML_Char*, const XML_Char*) { static_cast<Events*>(d)->Flush(); });
  XML_Parse(p, text.data(), Length(text), XML_TRUE);
  XML_ParserFree(p);
  events.Flush();
  return events.items;
}

inline void DomView(const xml::Node& n, std::vector<std::string>& out) {
  for (xml::Node c = n.FirstChild(); c; c = c.NextSibling()) {
    switch (c.Type()) {
      case xml::NodeType::Element: {
        std::string item = "element:" + c.TagName();
        for (const auto& a : c.AttributeList()) item += " " + a.name + "=[" + a.value + "]";
        out.push_back(item);
        DomView(c, out);
        break;
      }
      case xml::NodeType::Text:
      case xml::NodeType::CData: out.push_back("text:" + c.Value()); break;
      default: break;
    }
  }
}

// The events a reader of the text hears (SubsetRead or ExpatRead), each as
// a line: "start DEPTH NAME a=[value] ..." with the values as a parser gives
// them, and "end DEPTH". A tag that says its attribute names are those of
// the start tag before, and are not, is marked.
class EventLog : public xml::detail::SubsetReader {
 public:
  void Start(int depth, std::string_view name, std::span<const xml::detail::SubsetAttribute> attributes,
             bool as_before) override {
    std::string line = "start " + std::to_string(depth) + " " + std::string(name);
    std::vector<std::string> names;
    std::string value;
    for (const auto& a : attributes) {
      if (a.raw)
        xml::detail::DecodeValue(a.value, value);
      else
        value.assign(a.value);
      line += " " + std::string(a.name) + "=[" + value + "]";
      names.emplace_back(a.name);
    }
    if (as_before && names != last_names_) line += " (not as before)";
    last_names_ = std::move(names);
    lines.push_back(std::move(line));
  }
  void End(int depth) override { lines.push_back("end " + std::to_string(depth)); }
  std::vector<std::string> lines;

 private:
  std::vector<std::string> last_names_;
};

// The same events of a document's tree (the declarations of namespaces are
// not attributes there).
inline void DomEvents(const xml::Node& element, int depth, std::vector<std::string>& lines) {
  std::string line = "start " + std::to_string(depth) + " " + element.TagName();
  for (const auto& a : element.AttributeList())
    if (a.name != "xmlns" && a.name.rfind("xmlns:", 0) != 0) line += " " + a.name + "=[" + a.value + "]";
  lines.push_back(std::move(line));
  for (xml::Node c = element.FirstChild(); c; c = c.NextSibling())
    if (c.IsElement()) DomEvents(c, depth + 1, lines);
  lines.push_back("end " + std::to_string(depth));
}

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "harness: %s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

class QuietErrorService : public ErrorService {
 public:
  void Log(const LogEntry&) override { ++logs; }
  void Trace(const std::string&) override { ++traces; }
  int logs = 0;
  int traces = 0;
};

}  // namespace qn::fuzz
