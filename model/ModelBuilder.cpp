#include "model/internal/ModelBuilder.h"

#include <utility>

#include "model/DocumentUtilities.h"
#include "model/internal/ModelAccess.h"
#include "platform/ErrorService.h"
#include "platform/MessageBox.h"

namespace qn::model_internal {

namespace {
constexpr std::string_view kWorkgroupModule = "QNWorkGroupElements";
constexpr std::string_view kWorkgroupReader = "QNWorkgroupElement::ReadState";
constexpr std::string_view kSetModule = "QNDocSetElement";
constexpr std::string_view kSetReader = "QNDocSetElement::ReadState";
constexpr std::string_view kReadState = "ReadState";
}  // namespace

// ---- ReadingReports

void ReadingReports::Add(std::function<void()> report) {
  if (kept_)
    pending_.push_back(std::move(report));
  else
    report();
}

void ReadingReports::Error(std::string_view module, std::string_view procedure, const qn::Error& error) {
  Add([module, procedure, error] { ReportError(module, procedure, error); });
}

void ReadingReports::Log(std::string source, std::string description, std::string_view procedure, int32_t number) {
  Add([source = std::move(source), description = std::move(description), procedure, number] {
    LogDirect(source, description, procedure, number);
  });
}

void ReadingReports::Box(std::string_view module, std::string_view procedure, std::string prompt) {
  Add([module, procedure, prompt = std::move(prompt)] { ShowMessage(module, procedure, prompt); });
}

void ReadingReports::Make() {
  // A report may not add another, but is taken out first all the same.
  std::vector<std::function<void()>> pending = std::move(pending_);
  pending_.clear();
  for (auto& report : pending) report();
}

// ---- ModelBuilder

ModelBuilder::ModelBuilder(QNWorkgroupElement& workgroup, bool recurse, ReadingReports& reports)
    : workgroup_(&workgroup), reports_(reports), recurse_(recurse), set_only_(false), top_depth_(2) {}

ModelBuilder::ModelBuilder(QNDocSetElement& set, bool recurse, ReadingReports& reports)
    : reports_(reports), recurse_(recurse), set_only_(true), top_depth_(1), set_(&set) {
  ModelAccess::ClearForRead(set);
  // Its documents come only once its own element has been read.
  set_stopped_ = true;
}

void ModelBuilder::Start(int depth, ElementKind kind, const DocumentAttributes& seen) {
  try {
    if (depth == top_depth_ + 1)
      SetChild(kind, seen);
    else if (set_only_)
      OwnSet(seen);
    else
      WorkgroupChild(kind, seen);
  } catch (const std::exception& e) {
    Failed(depth, e);
  }
}

void ModelBuilder::Failed(int depth, const std::exception& e) {
  const qn::Error* known = dynamic_cast<const qn::Error*>(&e);
  const qn::Error error = known ? *known : CurrentError(e);
  // A failure among a set's documents ends the reading of that set; any
  // other ends the read.
  if (depth == top_depth_ + 1 && !set_only_) {
    reports_.Error(kSetModule, kReadState, error);
    set_stopped_ = true;
    return;
  }
  reports_.Error(set_only_ ? kSetModule : kWorkgroupModule, kReadState, error);
  stopped_ = true;
}

void ModelBuilder::End(int depth) {
  if (depth == top_depth_ && set_) CloseSet();
}

void ModelBuilder::CloseSet() {
  // A set's diagram class is that of its last document.
  if (last_in_set_) ModelAccess::ShareDiagramClass(*set_, *last_in_set_);
  last_in_set_ = nullptr;
  set_status_.clear();
  set_stopped_ = false;
  set_ = nullptr;
}

// Every child of the root must carry its reference, whatever its tag; one
// that does not is reported and skipped, and the others are still read.
// Other elements than documents and sets carry nothing, nor does what they
// hold.
void ModelBuilder::WorkgroupChild(ElementKind kind, const DocumentAttributes& seen) {
  if (!DocumentAttributes::Has(seen.server_reference)) {
    reports_.Error(kWorkgroupModule, kReadState, errors::ObjectNotSet());
    return;
  }
  const std::string_view reference = seen.server_reference;
  if (kind == ElementKind::kDocument) {
    // A "Status" missing from a document is the one of the document read
    // before it in the same container.
    if (DocumentAttributes::Has(seen.status)) AssignText(status_, seen.status);
    if (!AddDocument(*workgroup_->Documents(), reference, status_, seen))
      DuplicateDocument(reference, status_, kWorkgroupReader);
    return;
  }
  if (kind != ElementKind::kDocumentSet) return;
  QNDocSetElement* set = ModelAccess::AddQuietly(*workgroup_->DocumentSets(), reference);
  if (!set) {
    reports_.Error("QNDocSetElements", "Add", errors::DuplicateKey());
    reports_.Log("", "Failed to Add DocumentSet " + std::string(reference), kWorkgroupReader);
    return;
  }
  ModelAccess::Apply(*set, seen);
  set_ = set;
}

// The set read on its own: its reference is required.
void ModelBuilder::OwnSet(const DocumentAttributes& seen) {
  if (!DocumentAttributes::Has(seen.server_reference)) {
    reports_.Error(kSetModule, kReadState, errors::ObjectNotSet());
    stopped_ = true;
    return;
  }
  ModelAccess::Apply(*set_, seen);
  set_stopped_ = !recurse_;
}

// Only documents belong in a set; anything else is reported and skipped
// with what it holds, as is a document without its reference.
void ModelBuilder::SetChild(ElementKind kind, const DocumentAttributes& seen) {
  if (kind != ElementKind::kDocument) {
    reports_.Box(kSetModule, kReadState, "Failed to interpret XML message");
    return;
  }
  if (!DocumentAttributes::Has(seen.server_reference)) {
    reports_.Error(kSetModule, kReadState, errors::ObjectNotSet());
    return;
  }
  const std::string_view reference = seen.server_reference;
  if (DocumentAttributes::Has(seen.status)) AssignText(set_status_, seen.status);
  QNDocElement* doc = AddDocument(*set_->Documents(), reference, set_status_, seen);
  if (!doc) return DuplicateDocument(reference, set_status_, kSetReader);
  last_in_set_ = doc;
}

// A document under "#reference#status" read from seen, or nullptr (and
// nothing kept) when its key is there already. The document is read before
// it is added, while the index's memory for its key is fetched; a failure
// of the reading is reported once the document is there, and a document
// refused never reports one, as when it is added first.
QNDocElement* ModelBuilder::AddDocument(QNDocElements& docs, std::string_view reference, std::string_view status,
                                        const DocumentAttributes& seen) {
  const auto prepared = ModelAccess::Prepare(docs, reference, status);
  std::optional<qn::Error> failed;
  try {
    ModelAccess::Apply(*prepared.doc, seen, ModelAccess::Texts(docs));
  } catch (const qn::Error& e) {
    failed = e;
  } catch (const std::exception& e) {
    failed = CurrentError(e);
  }
  QNDocElement* doc = ModelAccess::Commit(docs, prepared);
  if (doc && failed) reports_.Error("QNDocElement", kReadState, *failed);
  return doc;
}

// A key already in the container: what adding it reports, then the reader.
void ModelBuilder::DuplicateDocument(std::string_view reference, std::string_view status, std::string_view reader) {
  const qn::Error e = errors::DuplicateKey();
  std::string key = DocumentUtilities::DocumentKey(reference, status);
  reports_.Log(e.Source(), "Adding sKey = " + key, "QNDocElements::Add", e.Number());
  key.erase(0, 1);
  reports_.Log("", "Failed to Add Document " + key, reader);
}

// ---- The DOM's events

void ReadElement(const xml::Node& element, int depth, ModelBuilder& builder) {
  if (builder.Wants(depth)) {
    const ElementKind kind = element.IsElementNamed("Document")      ? ElementKind::kDocument
                             : element.IsElementNamed("DocumentSet") ? ElementKind::kDocumentSet
                                                                     : ElementKind::kOther;
    builder.Start(depth, kind, DocumentAttributes(element));
  }
  // Comments, processing instructions and text carry nothing for us.
  for (xml::Node child = element.FirstChild(); !child.IsNull() && builder.Wants(depth + 1); child.ToNextSibling())
    if (child.IsElement()) ReadElement(child, depth + 1, builder);
  builder.End(depth);
}

bool ReadWorkgroupDocument(QNWorkgroupElement& workgroup, xml::Document& message, bool recurse,
                           ReadingReports& reports) {
  if (!recurse) return true;
  // The root is the document element, whether or not a declaration or
  // anything else comes ahead of it.
  const xml::Node root = message.DocumentElement();
  if (!root) {
    reports.Error(kWorkgroupModule, kReadState, errors::ObjectNotSet());
    return false;
  }
  ModelBuilder builder(workgroup, recurse, reports);
  ReadElement(root, 1, builder);
  return builder.Completed();
}

}  // namespace qn::model_internal
