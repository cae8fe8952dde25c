#include "tools/demo/DemoHost.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <unordered_map>

#include "platform/CaseCatalog.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/Scope.h"

namespace qn::demo {

namespace {

constexpr int32_t kCanAuthor = 1, kCanRead = 2, kCanMarkup = 4, kCanPrint = 8, kCanExport = 16,
                  kCanCheck = 128, kCanIssue = 256;

// The case lister of this host product: the process cases of the store the
// workspace stands for, read once when the workspace is attached.
class DemoCaseCatalog : public CaseCatalog {
 public:
  void AttachWorkspace(const ObjectPtr& workspace) override {
    auto ws = std::dynamic_pointer_cast<DemoWorkspace>(workspace);
    if (!ws) throw errors::TypeMismatch();
    cases_ = ws->store.ProcessCases();
    attached_ = true;
  }
  int32_t Count() override { return static_cast<int32_t>(Attached().size()); }
  std::string CaseName(int32_t position) override { return At(position).name; }
  int32_t CaseId(int32_t position) override { return At(position).id; }

 private:
  const std::vector<ProcessCase>& Attached() const {
    if (!attached_) throw errors::ObjectNotSet();
    return cases_;
  }
  const ProcessCase& At(int32_t position) const {
    const auto& cases = Attached();
    if (position < 1 || position > static_cast<int32_t>(cases.size())) throw errors::SubscriptOutOfRange();
    return cases[position - 1];
  }
  std::vector<ProcessCase> cases_;
  bool attached_ = false;
};

// Printable ASCII needs no mending (most of what a store holds).
bool PlainText(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) - 0x20u >= 0x5Fu) return false;
  return true;
}

// Adds the attribute to an element being filled (each name once) unless the
// value is empty, as the component's own messages do; text from the store
// is made safe for XML first (and is then known to be XML text).
void Put(const xml::ElementWriter& element, xml::FixedName name, std::string_view value) {
  if (value.empty()) return;
  if (PlainText(value))
    element.AppendKnownAttribute(name, value);
  else
    element.AppendKnownAttribute(name, SafeText(value));
}
void Put(const xml::Node& element, xml::FixedName name, std::string_view value) {
  Put(xml::ElementWriter(element), name, value);
}

std::string Number(double value) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, r.ptr);
}

// Whether the message shows the name as the store holds it (only a broken
// name from a foreign file is mended).
bool Unmended(std::string_view name) { return PlainText(name) || SafeText(name) == name; }

void FillDocument(const xml::Node& element, const DocumentRow& row, int32_t privileges) {
  const xml::ElementWriter e(element);
  Put(e, "Name", row.name);
  Put(e, "RevisionLevel", row.revision);
  Put(e, "Status", std::to_string(row.status));
  Put(e, "ServerReference", row.server_ref);
  Put(e, "ClientId", row.client_id);
  Put(e, "Privileges", std::to_string(privileges));
  Put(e, "DiagramClass", row.diagram_class);
  Put(e, "Case", row.case_id >= 0 ? std::to_string(row.case_id) : std::string("NIL"));
  Put(e, "Parent", row.set_ref);
  Put(e, "SheetSizeOption", row.sheet_size);
  if (row.sheet_height > 0) Put(e, "SheetHeight", Number(row.sheet_height));
  if (row.sheet_width > 0) Put(e, "SheetWidth", Number(row.sheet_width));
  Put(e, "CaseName", row.case_name);
  if (row.read_only) Put(e, "ReadOnly", "yes");
}

xml::Node WriteDocument(const xml::Node& parent, const DocumentRow& row, int32_t privileges) {
  xml::Node e = parent.AppendElement("Document");
  FillDocument(e, row, privileges);
  return e;
}

std::string Attr(const xml::Node& e, const char* name) { return e.GetAttribute(name).value_or(""); }

[[noreturn]] void Refuse(std::string text) { throw Error(kStepRefused, std::move(text), std::string(kStoreSource)); }

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The root element of an event's message; refused when the message is not
// the kind expected.
xml::Node Root(const xml::DocumentPtr& message, const char* tag) {
  xml::Node root = message ? message->DocumentElement() : xml::Node();
  if (!root || root.TagName() != tag) Refuse(std::string("The request did not carry a ") + tag + " message.");
  return root;
}

}  // namespace

int32_t PrivilegesOf(Role role) {
  switch (role) {
    case Role::Author: return kCanAuthor | kCanRead | kCanMarkup | kCanPrint | kCanExport;
    case Role::Checker: return kCanRead | kCanMarkup | kCanPrint | kCanCheck;
    case Role::Issuer: return kCanRead | kCanPrint | kCanExport | kCanIssue;
    case Role::Reader: return kCanRead | kCanPrint;
  }
  return 0;
}

xml::DocumentPtr DocumentMessage(const DocumentRow& row, int32_t privileges) {
  auto doc = xml::Document::Create();
  WriteDocument(doc->AsNode(), row, privileges);
  return doc;
}

DemoHost::DemoHost(DemoStore& store, Role role, std::shared_ptr<MessageBoxService> boxes, std::ostream& out)
    : store_(store),
      role_(role),
      boxes_(std::move(boxes)),
      out_(out),
      workspace_(std::make_shared<DemoWorkspace>(store)) {
  store_.SetActor(std::string(RoleName(role)));
}

Target DemoHost::Shown(const std::string& ref) {
  asked_.push_back(ref);
  auto found = index_.find(ref);
  return {ref, found == index_.end() ? 0 : found->second.version};
}

Targets DemoHost::Shown(const std::vector<std::string>& refs) {
  Targets out;
  out.reserve(refs.size());
  for (const auto& ref : refs) out.push_back(Shown(ref));
  return out;
}

xml::DocumentPtr DemoHost::WorkgroupMessage() {
  bool exact = true;
  return BuildWorkgroup(exact, nullptr);
}

xml::DocumentPtr DemoHost::BuildWorkgroup(bool& exact, ShownIndex* index) {
  exact = true;
  const int32_t privileges = PrivilegesOf(role_);
  auto doc = xml::Document::Create();
  xml::Node root = doc->AsNode().AppendElement("Workgroup");
  Put(root, "Name", store_.WorkgroupName());
  std::vector<DocumentRow> documents = store_.Documents();
  if (progress_) progress_->Advance(30);
  if (index) {
    index->clear();
    index->reserve(documents.size());
  }
  auto note = [&](const std::string& ref, int64_t version, const xml::Node& e) {
    if (index) index->insert_or_assign(ref, ShownRow{version, e});
  };
  // Documents come ordered by set, loose ones first.
  size_t i = 0;
  for (; i < documents.size() && documents[i].set_ref.empty(); ++i) {
    note(documents[i].server_ref, documents[i].version, WriteDocument(root, documents[i], privileges));
    exact = exact && Unmended(documents[i].name);
  }
  std::vector<DocumentSetRow> sets = store_.DocumentSets();
  // Each document's set found by its reference in one step: a store of many
  // sets would otherwise cost documents x sets on every refresh.
  std::unordered_map<std::string_view, xml::Node> set_elements;
  set_elements.reserve(sets.size());
  for (const auto& set : sets) {
    xml::Node e = root.AppendElement("DocumentSet");
    Put(e, "Name", set.name);
    Put(e, "ServerReference", set.server_ref);
    Put(e, "ClientId", set.client_id);
    set_elements.emplace(set.server_ref, e);
    note(set.server_ref, set.version, e);
  }
  for (; i < documents.size(); ++i) {
    if (progress_ && i % 8192 == 0) progress_->Advance(30 + static_cast<int>(40 * i / documents.size()));
    if (auto found = set_elements.find(documents[i].set_ref); found != set_elements.end())
      note(documents[i].server_ref, documents[i].version, WriteDocument(found->second, documents[i], privileges));
    exact = exact && Unmended(documents[i].name);
  }
  return doc;
}

xml::DocumentPtr DemoHost::TemplatesMessage() {
  auto doc = xml::Document::Create();
  xml::Node root = doc->AsNode().AppendElement("Templates");
  for (const auto& type : store_.DiagramTypes()) {
    xml::Node e = root.AppendElement("Template");
    Put(e, "Name", type.name);
    Put(e, "SheetSize", type.sheet_size);
  }
  return doc;
}

void DemoHost::Attach(QNDocManager& dm) {
  dm_ = &dm;
  dm.AddEventSink(shared_from_this());
  dm.SetCaseCatalogFactory([] { return std::make_shared<DemoCaseCatalog>(); });
  std::string name = store_.WorkgroupName();
  dm.Name(name);
  dm.AllowAllDocumentStatii(true);
  ObjectPtr workspace = workspace_;
  dm.WorkSpace(workspace);
  xml::DocumentPtr templates = TemplatesMessage();
  dm.DrawingTemplates(templates);
  bool allow_create = role_ == Role::Author;
  dm.AllowCreate(allow_create);
  Variant message(ReadWorkgroup());
  dm.LoadWorkgroup(message);
  if (progress_) progress_->End();
}

xml::DocumentPtr DemoHost::ReadWorkgroup() {
  if (progress_) progress_->Begin("Reading the documents of " + SafeText(store_.WorkgroupName()) + "\u2026");
  // What others change from here on is found by the next check.
  store_.ConsumeChanges();
  bool exact = true;
  ShownIndex index;
  xml::DocumentPtr message = BuildWorkgroup(exact, &index);
  // Only a whole read replaces what the window is known to show.
  shown_ = message;
  ++full_reads_;
  index_ = std::move(index);
  first_set_ = {};
  for (xml::Node c = shown_->DocumentElement().FirstChild(); c && !first_set_; c.ToNextSibling())
    if (c.IsElementNamed("DocumentSet")) first_set_ = c;
  patchable_ = exact;
  if (progress_) progress_->Advance(70);
  return shown_;
}

xml::Node DemoHost::ShownDocument(const std::string& ref) const {
  auto found = index_.find(ref);
  if (found == index_.end() || !found->second.element.IsElementNamed("Document")) return {};
  return found->second.element;
}

xml::Node DemoHost::ParentFor(const DocumentRow& row) const {
  if (row.set_ref.empty()) return shown_->DocumentElement();
  auto found = index_.find(row.set_ref);
  if (found == index_.end() || !found->second.element.IsElementNamed("DocumentSet")) return {};
  return found->second.element;
}

bool DemoHost::Patch(const std::vector<std::string>& refs) {
  if (!shown_ || !patchable_) return false;
  // A touched row: as the store has it now (nullopt: gone), where it
  // belongs, whether it changes place in the message, and then the row it
  // goes before (none: it is the last of its parent).
  struct Mend {
    const std::string* ref = nullptr;
    std::optional<DocumentRow> row;
    xml::Node parent;
    bool moves = false;
    std::optional<std::string> next;
    bool placed = false;
  };
  // Every row read first, and every one checked, before the message changes:
  // a store that fails or a row that needs the full read leaves it whole.
  std::vector<Mend> mends;
  std::unordered_map<std::string_view, size_t> mend_of;
  mends.reserve(refs.size());
  mend_of.reserve(refs.size());
  try {
    std::vector<std::optional<DocumentRow>> rows = store_.FindDocuments(refs);
    for (size_t i = 0; i < refs.size(); ++i) {
      if (!mend_of.emplace(refs[i], mends.size()).second) continue;  // named twice
      Mend& m = mends.emplace_back();
      m.ref = &refs[i];
      m.row = std::move(rows[i]);
      if (!m.row) continue;
      if (!Unmended(m.row->name) || !(m.parent = ParentFor(*m.row))) return false;
      xml::Node was = ShownDocument(refs[i]);
      m.moves = !was || was.ParentNode() != m.parent || was.AttributeView("Name").value_or("") != m.row->name;
      // Where a row goes is where the store orders it: before the row it
      // says follows.
      if (m.moves) m.next = store_.DocumentAfter(m.row->set_ref, m.row->name);
    }
  } catch (const Error&) {
    return false;
  }
  // The row each goes before is one that moves too (placed first), or one
  // shown in the same place that stays there.
  for (const Mend& m : mends) {
    if (!m.next) continue;
    if (auto other = mend_of.find(*m.next); other != mend_of.end()) {
      const Mend& o = mends[other->second];
      if (!o.row || o.parent != m.parent) return false;
      if (o.moves) continue;
    }
    xml::Node next = ShownDocument(*m.next);
    if (!next || next.ParentNode() != m.parent) return false;
  }
  const int32_t privileges = PrivilegesOf(role_);
  auto fill = [&](const Mend& m, const xml::Node& before) {
    xml::Node e = m.parent.InsertElementBefore("Document", before);
    FillDocument(e, *m.row, privileges);
    index_.insert_or_assign(*m.ref, ShownRow{m.row->version, e});
  };
  // First the rows that go or stay in place, and the old places of those
  // that move.
  for (Mend& m : mends) {
    xml::Node was = ShownDocument(*m.ref);
    if (m.row && !m.moves) fill(m, was);  // its new element just before the old
    if (was) {
      if (!m.row || m.moves) index_.erase(*m.ref);
      was.ParentNode().RemoveChild(was);
    }
  }
  // Then those that move, each after the one it goes before when that one
  // moves too: names only grow along such a chain, so it ends.
  std::vector<Mend*> chain;
  for (Mend& first : mends) {
    for (Mend* m = &first; m->row && m->moves && !m->placed;) {
      chain.push_back(m);
      m->placed = true;
      auto other = m->next ? mend_of.find(*m->next) : mend_of.end();
      if (other == mend_of.end()) break;
      m = &mends[other->second];
    }
    for (auto m = chain.rbegin(); m != chain.rend(); ++m) {
      xml::Node before;
      if ((*m)->next)
        before = ShownDocument(*(*m)->next);
      else if ((*m)->row->set_ref.empty())
        before = first_set_;  // the last of the loose documents, which come before the sets
      fill(**m, before);
    }
    chain.clear();
  }
  return true;
}

int DemoHost::Run(bool new_document) {
  bool b = new_document;
  dm_->Display(b);
  return StoreFailed() ? 1 : 0;
}

namespace {
// The busy indication from here to the end of the scope.
class ScopedBusy {
 public:
  explicit ScopedBusy(BusyIndicator* busy) : busy_(busy) {
    if (busy_) busy_->Begin();
  }
  ~ScopedBusy() {
    if (busy_) busy_->End();
  }
  ScopedBusy(const ScopedBusy&) = delete;
  ScopedBusy& operator=(const ScopedBusy&) = delete;

 private:
  BusyIndicator* busy_;
};
}  // namespace

void DemoHost::Tell(const std::string& text, int32_t icon) {
  // The box's own event loop must not start a live refresh under it.
  ScopedFlag telling(telling_);
  if (busy_) busy_->Pause(true);
  if (boxes_) boxes_->ShowMessageBox(text, mb::kOkOnly | icon, std::string(kHostTitle));
  if (busy_) busy_->Pause(false);
}

void DemoHost::Refresh(bool own_change) {
  ScopedFlag refreshing(refreshing_);
  // A change found elsewhere and not shown yet needs the whole store.
  if (pending_) own_change = false;
  pending_ = false;
  // After this host's own change, the message it showed last is mended in
  // place when nobody else changed the store meanwhile: the rows it touched
  // are read again, not the whole store.
  bool mended = own_change && !touched_sets_ && !store_.ConsumeChanges() && Patch(touched_documents_);
  if (!mended) ReadWorkgroup();
  xml::DocumentPtr message = shown_;
  dm_->Refresh(message);
  ++refreshes_;
  if (progress_) progress_->End();
}

void DemoHost::CheckForChanges() {
  if (!dm_ || StoreFailed() || refreshing_ || telling_ || handling_ || !dm_->Window()) return;
  ScopedFlag handling(handling_);
  try {
    if (store_.ConsumeChanges()) pending_ = true;
    if (pending_ && !dm_->UserBusy()) {
      ScopedBusy busy(busy_.get());
      Refresh();
    }
  } catch (const Error& e) {
    if (progress_) progress_->End();
    if (e.Number() != kStoreUnavailable) return Tell(e.Description(), mb::kExclamation);
    failure_ = e.Description();
    Tell(failure_ + "\n\nThe demo closes; everything stored before stays as it was.", mb::kCritical);
    dm_->UnloadForm();
  }
}

void DemoHost::SelectCreated() {
  xml::DocumentPtr created = std::move(created_);
  if (created && dm_->Window()) dm_->CurrentSelectionXML(xml::ToVariant(created->DocumentElement()));
}

void DemoHost::OnEvent(DocManagerEvent id, Variant* argument) {
  if (!dm_ || StoreFailed()) return;
  // The platform keeps the user's commands queued while a request runs;
  // one that still arrives (none should) is not sent, and the window is
  // shown the store again at the next check.
  if (handling_ || refreshing_) {
    pending_ = true;
    return;
  }
  ScopedFlag handling(handling_);
  ScopedBusy busy(busy_.get());
  created_.reset();
  touched_documents_.clear();
  touched_sets_ = false;
  xml::DocumentPtr message = argument ? argument->ObjectAs<xml::Document>() : nullptr;
  bool interrupted = false, conflict = false;
  asked_.clear();
  try {
    try {
      Handle(id, message);
    } catch (const Error& e) {
      if (e.Number() == kStoreUnavailable) throw;
      interrupted = e.Number() == kStoreInterrupted;
      conflict = e.Number() == kConflict;
      Tell(e.Description() + (conflict ? ShownNames() : std::string()),
           interrupted ? mb::kCritical : mb::kExclamation);
    }
    // A refused rename has already renamed the window's element, and a
    // conflict means the window is behind: the refresh shows the store
    // (all of it after a conflict: others changed it).
    if (id != DocManagerEvent::OpenDocument && id != DocManagerEvent::Cancel) {
      Refresh(/*own_change=*/!conflict);
      SelectCreated();
    }
  } catch (const Error& e) {
    if (e.Number() != kStoreUnavailable) {
      // A server still away is told once; the window stays as it was.
      if (!(interrupted && e.Number() == kStoreInterrupted)) Tell(e.Description(), mb::kExclamation);
      return;
    }
    failure_ = e.Description();
    Tell(failure_ + "\n\nThe demo closes; everything stored before stays as it was.", mb::kCritical);
    dm_->UnloadForm();
  } catch (const std::exception& e) {
    Tell(e.what(), mb::kExclamation);
  }
}

std::string DemoHost::ShownNames() {
  // A few rows are looked up; a request on many is explained by its first.
  constexpr size_t kLooked = 20;
  std::string out;
  std::optional<std::vector<DocumentSetRow>> sets;
  for (size_t i = 0; i < asked_.size() && i < kLooked; ++i) {
    auto shown = index_.find(asked_[i]);
    if (shown == index_.end()) continue;
    const std::string shown_name(shown->second.element.AttributeView("Name").value_or(""));
    std::optional<std::string> now;
    if (auto doc = store_.FindDocument(asked_[i])) {
      now = doc->name;
    } else {
      if (!sets) sets = store_.DocumentSets();
      for (const auto& s : *sets)
        if (s.server_ref == asked_[i]) now = s.name;
    }
    if (now && *now != shown_name)
      out += "\n\nThis window showed " + Quoted(*now) + " as " + Quoted(shown_name) + ".";
  }
  return out;
}

void DemoHost::RequireRole(bool allowed, std::string_view doing) {
  if (!allowed)
    Refuse("As " + std::string(role_ == Role::Author ? "an " : "a ") + std::string(RoleName(role_)) +
           " you may not " + std::string(doing) + ".");
}

std::vector<std::string> DemoHost::SelectedDocuments(const xml::DocumentPtr& message, std::string_view doing) {
  xml::Node root = Root(message, "Selection");
  std::vector<std::string> refs;
  for (const xml::Node& child : root.ChildNodes()) {
    if (!child.IsElement()) continue;
    if (child.TagName() == "DocumentSet")
      Refuse("Only documents can be " + std::string(doing) + "; \"" + Attr(child, "Name") + "\" is a document set.");
    if (child.TagName() == "Document") refs.push_back(Attr(child, "ServerReference"));
  }
  if (refs.empty()) Refuse("Select the documents first.");
  return refs;
}

void DemoHost::Handle(DocManagerEvent id, const xml::DocumentPtr& message) {
  const int32_t p = PrivilegesOf(role_);
  switch (id) {
    case DocManagerEvent::CreateDocumentSet: {
      RequireRole(p & kCanAuthor, "create document sets");
      xml::Node e = Root(message, "DocumentSet");
      touched_sets_ = true;
      std::string ref = store_.CreateDocumentSet(Attr(e, "Name"), Attr(e, "ClientId"));
      created_ = xml::Document::Create();
      created_->AsNode().AppendElement("DocumentSet").SetAttribute("ServerReference", ref);
      break;
    }
    case DocManagerEvent::ModifyDocumentSet: {
      RequireRole(p & kCanAuthor, "rename document sets");
      xml::Node e = Root(message, "DocumentSet");
      touched_sets_ = true;
      store_.RenameDocumentSet(Shown(Attr(e, "ServerReference")), Attr(e, "Name"));
      break;
    }
    case DocManagerEvent::DeleteDocumentSet: {
      RequireRole(p & kCanAuthor, "delete document sets");
      touched_sets_ = true;
      store_.DeleteDocumentSet(Shown(Attr(Root(message, "DocumentSet"), "ServerReference")));
      break;
    }
    case DocManagerEvent::CreateDocument: {
      RequireRole(p & kCanAuthor, "create documents");
      xml::Node e = Root(message, "Document");
      NewDocument doc;
      doc.name = Attr(e, "Name");
      doc.set_ref = Attr(e, "Parent");
      doc.diagram_class = Attr(e, "DiagramClass");
      doc.sheet_size = Attr(e, "SheetSizeOption");
      doc.client_id = Attr(e, "ClientId");
      std::string c = Attr(e, "Case");
      int32_t case_id = -1;
      if (!c.empty() && c != "NIL") {
        auto r = std::from_chars(c.data(), c.data() + c.size(), case_id);
        if (r.ec != std::errc() || r.ptr != c.data() + c.size()) Refuse("The process case \"" + c + "\" is not valid.");
      }
      doc.case_id = case_id < 0 ? -1 : case_id;
      for (auto [name, target] : {std::pair{"SheetHeight", &doc.sheet_height}, std::pair{"SheetWidth", &doc.sheet_width}}) {
        std::string v = Attr(e, name);
        if (v.empty()) continue;
        double d = 0;
        auto r = std::from_chars(v.data(), v.data() + v.size(), d);
        if (r.ec != std::errc() || !(d > 0 && d < 1e6)) Refuse(std::string("The ") + name + " is not valid.");
        *target = d;
      }
      std::string ref = store_.CreateDocument(doc);
      touched_documents_ = {ref};
      created_ = xml::Document::Create();
      xml::Node selected = created_->AsNode().AppendElement("Document");
      selected.SetAttribute("ServerReference", ref);
      selected.SetAttribute("Status", "1");  // a new document is Current
      Put(selected, "Parent", doc.set_ref);
      break;
    }
    case DocManagerEvent::ModifyDocument: {
      RequireRole(p & kCanAuthor, "rename documents");
      xml::Node e = Root(message, "Document");
      touched_documents_ = {Attr(e, "ServerReference")};
      store_.RenameDocument(Shown(touched_documents_[0]), Attr(e, "Name"));
      break;
    }
    case DocManagerEvent::DeleteDocument:
      RequireRole(p & kCanAuthor, "delete documents");
      touched_documents_ = SelectedDocuments(message, "deleted");
      store_.DeleteDocuments(Shown(touched_documents_));
      break;
    case DocManagerEvent::OpenDocument:
      RequireRole(p & (kCanAuthor | kCanRead), "open documents");
      Open(message);
      break;
    case DocManagerEvent::SubmitDocument:
      RequireRole(p & kCanAuthor, "submit documents");
      touched_documents_ = SelectedDocuments(message, "submitted");
      store_.ChangeStatus(StatusStep::Submit, Shown(touched_documents_));
      break;
    case DocManagerEvent::CheckDocument:
      RequireRole(p & kCanCheck, "check documents");
      touched_documents_ = SelectedDocuments(message, "checked");
      store_.ChangeStatus(StatusStep::Check, Shown(touched_documents_));
      break;
    case DocManagerEvent::IssueDocument:
      RequireRole(p & kCanIssue, "issue documents");
      touched_documents_ = SelectedDocuments(message, "issued");
      store_.ChangeStatus(StatusStep::Issue, Shown(touched_documents_));
      break;
    case DocManagerEvent::WithdrawDocument:
      RequireRole(p & (kCanAuthor | kCanCheck | kCanIssue), "withdraw documents");
      touched_documents_ = SelectedDocuments(message, "withdrawn");
      store_.ChangeStatus(StatusStep::Withdraw, Shown(touched_documents_));
      break;
    case DocManagerEvent::PrintDocument:
      RequireRole(p & kCanPrint, "print documents");
      store_.Record("Print", SelectedDocuments(message, "printed"));
      Tell("Sent to the printer.", mb::kInformation);
      break;
    case DocManagerEvent::PublishDocument:
      RequireRole(p & kCanRead, "publish documents");
      store_.Record("Publish", SelectedDocuments(message, "published"));
      Tell("Published.", mb::kInformation);
      break;
    case DocManagerEvent::Cancel:
      dm_->UnloadForm();
      break;
  }
}

void DemoHost::Open(const xml::DocumentPtr& message) {
  std::string ref = Attr(Root(message, "Document"), "ServerReference");
  std::optional<DocumentRow> row = store_.FindDocument(ref);
  if (!row) {
    Refresh();
    Refuse("The document " + ref + " no longer exists.");
  }
  // The document is the host's answer: only once it is out is the Open
  // recorded. Output that cannot be written (a closed pipe, a full disk)
  // ends the session with nothing recorded.
  out_ << DocumentMessage(*row, PrivilegesOf(role_))->Xml() << std::endl;
  if (!out_) {
    failure_ = "The document " + Quoted(row->name) + " could not be written to standard output, so it was not opened.";
    Tell(failure_, mb::kCritical);
    dm_->UnloadForm();
    return;
  }
  store_.Record("Open", {ref});
  // As an Open dialog does: the choice made, the window goes.
  dm_->UnloadForm();
}

}  // namespace qn::demo
