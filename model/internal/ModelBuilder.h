// The one builder of the model from a message: every way of reading one
// (the one-pass scan of the common subset, libexpat's events, a walk over a
// document a host handed in) tells a ModelBuilder what it meets, and the
// builder holds every rule of the reading: which elements count, the keys,
// the "Status" carried over from the document before, the defaults, what is
// refused and how it is reported.
//
// The events: Start(depth, kind, attributes) for an element whose start is
// known, End(depth) at its end; depth 1 is the element read (the root of a
// workgroup message, or a set read on its own). A source asks Wants(depth)
// before it gathers an element's attributes: the builder reads only the
// children of the root and the documents of a set, and nothing once a
// failure stopped it. Every End comes, wanted or not.
//
// Reports go to ReadingReports: at once, or kept until the caller knows the
// text is accepted (a text read as it is checked) and then made in the
// order they came, or dropped with the workgroup when it is refused.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/QNDocSetElement.h"
#include "model/QNWorkgroupElement.h"
#include "model/internal/Arena.h"
#include "model/internal/MessageHelpers.h"
#include "platform/Error.h"
#include "platform/xml.h"

namespace qn::model_internal {

enum class ElementKind { kDocument, kDocumentSet, kOther };

// The kind of an element by its name as written ("Document" with a prefix
// is another element).
inline ElementKind KindOf(std::string_view name) {
  if (name == "Document") return ElementKind::kDocument;
  if (name == "DocumentSet") return ElementKind::kDocumentSet;
  return ElementKind::kOther;
}

class ReadingReports {
 public:
  explicit ReadingReports(bool kept) : kept_(kept) {}
  // A failure trapped under module/procedure.
  void Error(std::string_view module, std::string_view procedure, const qn::Error& error);
  // A line logged directly.
  void Log(std::string source, std::string description, std::string_view procedure, int32_t number = 0);
  // A message box.
  void Box(std::string_view module, std::string_view procedure, std::string prompt);
  // The reports kept, made now in the order they came.
  void Make();
  // The reports kept, dropped.
  void Drop() { pending_.clear(); }
  // The reports kept, handed over to be made elsewhere (in order).
  std::vector<std::function<void()>> Release() { return std::move(pending_); }

 private:
  void Add(std::function<void()> report);
  bool kept_;
  std::vector<std::function<void()>> pending_;
};

class ModelBuilder {
 public:
  // Reading a workgroup message into workgroup (its root's children, and
  // with them the documents of each set); without recurse nothing is read.
  ModelBuilder(QNWorkgroupElement& workgroup, bool recurse, ReadingReports& reports);
  // Reading one DocumentSet element into set: its own attributes, and with
  // recurse its documents. The set's reference, name and diagram class are
  // cleared first.
  ModelBuilder(QNDocSetElement& set, bool recurse, ReadingReports& reports);

  bool Wants(int depth) const {
    if (stopped_) return false;
    if (depth == top_depth_) return set_only_ || recurse_;
    return depth == top_depth_ + 1 && set_ && !set_stopped_;
  }
  void Start(int depth, ElementKind kind, const DocumentAttributes& seen);
  void End(int depth);
  // A failure of the source while it gathered the attributes of an element
  // at depth: reported and handled as a failure of the builder there.
  void Failed(int depth, const std::exception& e);
  // The result of the read: false once a failure stopped it.
  bool Completed() const { return !stopped_; }

 private:
  void WorkgroupChild(ElementKind kind, const DocumentAttributes& seen);
  void SetChild(ElementKind kind, const DocumentAttributes& seen);
  void OwnSet(const DocumentAttributes& seen);
  QNDocElement* AddDocument(QNDocElements& docs, std::string_view reference, std::string_view status,
                            const DocumentAttributes& seen);
  void DuplicateDocument(std::string_view reference, std::string_view status, std::string_view reader);
  void CloseSet();

  QNWorkgroupElement* workgroup_ = nullptr;
  ReadingReports& reports_;
  bool recurse_;
  bool set_only_;
  // The depth of the elements read (the children of the root, or the set
  // read on its own); a set's documents are one deeper.
  int top_depth_;
  bool stopped_ = false;
  std::string status_;               // the workgroup's documents'
  QNDocSetElement* set_ = nullptr;   // the set whose documents come
  bool set_stopped_ = false;         // a failure ended the reading of its documents
  QNDocElement* last_in_set_ = nullptr;
  std::string set_status_;
};

// The DOM's way: element (at depth) and the elements under it the builder
// wants, as events.
void ReadElement(const xml::Node& element, int depth, ModelBuilder& builder);

// A workgroup message handed in as a document, read into workgroup (with
// recurse; without it nothing is read): its root's children by the walk
// above. A message with no root is refused (reported, false). Touches no
// service of its own: everything goes to reports.
bool ReadWorkgroupDocument(QNWorkgroupElement& workgroup, xml::Document& message, bool recurse,
                           ReadingReports& reports);

}  // namespace qn::model_internal
