#include "tools/demo/DemoHost.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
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

// The text of a number as the message holds it, in buffer.
std::string_view Decimal(char (&buffer)[24], int64_t value) {
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, static_cast<size_t>(r.ptr - buffer)};
}
std::string_view Number(char (&buffer)[24], double value) {
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return {buffer, static_cast<size_t>(r.ptr - buffer)};
}

// Whether the message shows the name as the store holds it (only a broken
// name from a foreign file is mended).
bool Unmended(std::string_view name) { return PlainText(name) || SafeText(name) == name; }

// A document's attributes in the message's order, each handed to put(name,
// value) (which leaves an empty value out). Row is a DocumentRow or a
// DocumentView: both writers of the message take them from here.
template <class Row, class F>
void DocumentAttributes(const Row& row, int32_t privileges, F&& put) {
  char status[24], privs[24], case_id[24], height[24], width[24];
  put("Name", row.name);
  put("RevisionLevel", row.revision);
  put("Status", Decimal(status, row.status));
  put("ServerReference", row.server_ref);
  put("ClientId", row.client_id);
  put("Privileges", Decimal(privs, privileges));
  put("DiagramClass", row.diagram_class);
  put("Case", row.case_id >= 0 ? Decimal(case_id, row.case_id) : std::string_view("NIL"));
  put("Parent", row.set_ref);
  put("SheetSizeOption", row.sheet_size);
  if (row.sheet_height > 0) put("SheetHeight", Number(height, row.sheet_height));
  if (row.sheet_width > 0) put("SheetWidth", Number(width, row.sheet_width));
  put("CaseName", row.case_name);
  if (row.read_only) put("ReadOnly", "yes");
}

template <class Row>
void FillDocument(const xml::Node& element, const Row& row, int32_t privileges) {
  const xml::ElementWriter e(element);
  DocumentAttributes(row, privileges, [&](xml::FixedName name, std::string_view value) { Put(e, name, value); });
}

xml::Node WriteDocument(const xml::Node& parent, const DocumentRow& row, int32_t privileges) {
  xml::Node e = parent.AppendFixedElement("Document");
  FillDocument(e, row, privileges);
  return e;
}

// An attribute value as the DOM writes it: text from the store made safe
// first, as Put makes it, then '&', '<' and '"' as references (nothing else
// it can hold needs one).
void AppendValue(std::string& out, std::string_view value) {
  size_t run = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '&' && c != '<' && c != '"') continue;
    out.append(value, run, i - run);
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&quot;";
    run = i + 1;
  }
  out.append(value, run);
}

// How each byte stands in a value: 0 printable ASCII written as it is, 1
// printable ASCII written as a reference, 2 anything else (SafeText first).
struct ValueBytes {
  unsigned char kind[256] = {};
  constexpr ValueBytes() {
    for (int c = 0; c < 256; ++c) kind[c] = c < 0x20 || c >= 0x7F ? 2 : 0;
    kind[static_cast<unsigned char>('&')] = 1;
    kind[static_cast<unsigned char>('<')] = 1;
    kind[static_cast<unsigned char>('"')] = 1;
  }
};
constexpr ValueBytes kValueBytes;

// Put, written as text.
void PutText(std::string& out, xml::FixedName name, std::string_view value) {
  if (value.empty()) return;
  out += ' ';
  out += name.c_str();
  out += "=\"";
  unsigned kinds = 0;
  for (char c : value) kinds |= kValueBytes.kind[static_cast<unsigned char>(c)];
  if (kinds == 0)
    out += value;  // most of what a store holds
  else
    AppendValue(out, kinds & 2 ? std::string_view(SafeText(value)) : value);
  out += '"';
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

// The reading of the rest of the store, shared by the host and the thread
// that reads it: the host may let go of it at any time (the window closed)
// and the thread then ends by itself, on its own.
struct DemoHost::RestReader {
  std::mutex mutex;
  std::condition_variable ended;
  // The host's store, to open the reader from; null once the host let go.
  DemoStore* store = nullptr;
  std::atomic<bool> stop{false};
  // While the thread reads the workgroup: the model's code may not be cut
  // short by the end of the program (it uses tables of its own that the
  // program's exit destroys), so the host's end waits for that part alone.
  bool reading_model = false;
  bool done = false;
  WholeRead whole;
  std::shared_ptr<QNDocManager::ReadMessage> workgroup;
  std::exception_ptr failure;
};

namespace {
// Thrown through the reading of rows once nobody waits for them.
struct ReadStopped {};
}  // namespace

DemoHost::DemoHost(DemoStore& store, Role role, std::shared_ptr<MessageBoxService> boxes, std::ostream& out)
    : store_(store),
      role_(role),
      boxes_(std::move(boxes)),
      out_(out),
      workspace_(std::make_shared<DemoWorkspace>(store)) {
  store_.SetActor(std::string(RoleName(role)));
}

DemoHost::~DemoHost() {
  LetGoOfRest();
  if (!let_go_) return;
  std::unique_lock lock(let_go_->mutex);
  let_go_->ended.wait(lock, [&] { return !let_go_->reading_model; });
}

Target DemoHost::Shown(const std::string& ref) {
  // A conflict is explained by the first few rows asked for (ShownNames).
  if (asked_.size() < kExplained) asked_.push_back(ref);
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
  return ReadWhole(store_, PrivilegesOf(role_), nullptr, index_.size()).message;
}

std::string DemoHost::WorkgroupText() { return WorkgroupText(store_, PrivilegesOf(role_), -1, nullptr, nullptr); }

DemoHost::WholeRead DemoHost::ReadWhole(DemoStore& store, int32_t privileges, Progress* progress, size_t rows,
                                        const std::atomic<bool>* stop) {
  WholeRead out;
  out.index.reserve(rows);
  out.message = xml::Document::Create();
  xml::Node root = out.message->AsNode().AppendFixedElement("Workgroup");
  Put(root, "Name", store.WorkgroupName());
  std::vector<DocumentSetRow> sets = store.DocumentSets();
  // Each document's set found by its reference in one step: a store of many
  // sets would otherwise cost documents x sets on every refresh.
  std::unordered_map<std::string_view, xml::Node> set_elements;
  set_elements.reserve(sets.size());
  // The sets follow the loose documents, which come first.
  auto make_sets = [&] {
    for (const auto& set : sets) {
      xml::Node e = root.AppendFixedElement("DocumentSet");
      const xml::ElementWriter w(e);
      Put(w, "Name", set.name);
      Put(w, "ServerReference", set.server_ref);
      Put(w, "ClientId", set.client_id);
      set_elements.emplace(set.server_ref, e);
      out.index.insert_or_assign(set.server_ref, ShownRow{set.version, e});
      if (!out.first_set) out.first_set = e;
    }
  };
  bool sets_made = false;
  int64_t n = 0;
  store.ForEachDocument([&](const DocumentView& d) {
    if (++n % 1024 == 0) {
      if (stop && stop->load(std::memory_order_relaxed)) throw ReadStopped();
      if (progress && n % 16384 == 0) progress->Advance(static_cast<int>(std::min<int64_t>(90, 30 + n / 16384)));
    }
    xml::Node parent = root;
    if (!d.set_ref.empty()) {
      if (!sets_made) make_sets();
      sets_made = true;
      auto found = set_elements.find(d.set_ref);
      if (found == set_elements.end()) return;
      parent = found->second;
    }
    xml::Node e = parent.AppendFixedElement("Document");
    FillDocument(e, d, privileges);
    out.index.try_emplace(std::string(d.server_ref), ShownRow{d.version, e});
    out.exact = out.exact && Unmended(d.name);
  });
  if (!sets_made) make_sets();
  return out;
}

std::string DemoHost::WorkgroupText(DemoStore& store, int32_t privileges, int64_t limit, bool* complete,
                                    ShownIndex* index) {
  std::string out = "<Workgroup";
  PutText(out, "Name", store.WorkgroupName());
  out += '>';
  const size_t empty = out.size();
  std::vector<DocumentSetRow> sets = store.DocumentSets();
  std::unordered_map<std::string_view, size_t> set_at;
  set_at.reserve(sets.size());
  for (size_t i = 0; i < sets.size(); ++i) set_at.emplace(sets[i].server_ref, i);
  // The documents of each set, written inside it once all are read (they
  // come by set, the sets by name).
  std::vector<std::string> in_set(sets.size());
  int64_t n = 0;
  store.ForEachDocument(
      [&](const DocumentView& d) {
        if (limit >= 0 && ++n > limit) return;
        std::string* to = &out;
        if (!d.set_ref.empty()) {
          auto found = set_at.find(d.set_ref);
          if (found == set_at.end()) return;
          to = &in_set[found->second];
        }
        *to += "<Document";
        DocumentAttributes(d, privileges, [&](xml::FixedName name, std::string_view value) { PutText(*to, name, value); });
        *to += "/>";
        if (index) index->insert_or_assign(std::string(d.server_ref), ShownRow{d.version, {}});
      },
      limit < 0 ? -1 : limit + 1);
  for (size_t i = 0; i < sets.size(); ++i) {
    out += "<DocumentSet";
    PutText(out, "Name", sets[i].name);
    PutText(out, "ServerReference", sets[i].server_ref);
    PutText(out, "ClientId", sets[i].client_id);
    if (in_set[i].empty()) {
      out += "/>";
    } else {
      out += '>';
      out += in_set[i];
      out += "</DocumentSet>";
      std::string().swap(in_set[i]);
    }
    if (index) index->insert_or_assign(sets[i].server_ref, ShownRow{sets[i].version, {}});
  }
  if (out.size() == empty) {
    out.back() = '/';
    out += '>';
  } else {
    out += "</Workgroup>";
  }
  if (complete) *complete = limit < 0 || n <= limit;
  return out;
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
  // The window opens on the first documents of the store (and all its
  // sets), written straight into the message's text; the rest is read on
  // another thread meanwhile and shown when it is there (CheckForChanges,
  // or the first event). A store that small is read whole at once.
  store_.ConsumeChanges();
  position_ = store_.ChangePosition();
  bool complete = false;
  ShownIndex first;
  Variant message(WorkgroupText(store_, PrivilegesOf(role_), kFirstScreen, &complete, &first));
  if (complete) {
    message = Variant(ReadWorkgroup());
  } else {
    index_ = std::move(first);
    shown_.reset();
    patchable_ = false;
    ++full_reads_;
    LetGoOfRest();  // a reader of an earlier Attach
    rest_ = std::make_shared<RestReader>();
    rest_->store = &store_;
    const int32_t privileges = PrivilegesOf(role_);
    // The thread reads the rows into the message and the message into the
    // workgroup the window will show, so the window's thread only swaps it
    // in. It holds what it shares with the host, which never waits for it
    // but to take what it read.
    std::thread([rest = rest_, privileges] {
      WholeRead whole;
      std::shared_ptr<QNDocManager::ReadMessage> workgroup;
      std::exception_ptr failure;
      try {
        std::unique_ptr<DemoStore> reader;
        {
          // The host's store is only touched while the host holds it.
          std::lock_guard lock(rest->mutex);
          if (!rest->store) throw ReadStopped();
          reader = rest->store->OpenReader();
        }
        whole = ReadWhole(*reader, privileges, nullptr, 0, &rest->stop);
        whole.privileges = privileges;
        reader.reset();
        {
          std::lock_guard lock(rest->mutex);
          if (rest->stop) throw ReadStopped();
          rest->reading_model = true;
        }
        workgroup = QNDocManager::ReadAhead(whole.message);
      } catch (...) {
        failure = std::current_exception();
      }
      std::unique_lock lock(rest->mutex);
      if (rest->stop) {
        // Nobody takes what was read: it goes here, the workgroup before
        // the host's end is let through.
        lock.unlock();
        workgroup.reset();
        whole = {};
        lock.lock();
      } else {
        rest->whole = std::move(whole);
        rest->workgroup = std::move(workgroup);
        rest->failure = std::move(failure);
      }
      rest->reading_model = false;
      rest->done = true;
      rest->ended.notify_all();
    }).detach();
  }
  dm.LoadWorkgroup(message);
  if (progress_) progress_->End();
}

bool DemoHost::RestRead() const {
  if (!rest_) return true;
  std::lock_guard lock(rest_->mutex);
  return rest_->done;
}

void DemoHost::LetGoOfRest() {
  if (!rest_) return;
  {
    std::lock_guard lock(rest_->mutex);
    rest_->store = nullptr;
    rest_->stop = true;
  }
  let_go_ = std::move(rest_);
}

std::shared_ptr<QNDocManager::ReadMessage> DemoHost::TakeRest(bool keep_shown_versions) {
  if (!rest_) return nullptr;
  WholeRead whole;
  std::shared_ptr<QNDocManager::ReadMessage> workgroup;
  {
    std::shared_ptr<RestReader> rest = std::move(rest_);
    std::unique_lock lock(rest->mutex);
    rest->ended.wait(lock, [&] { return rest->done; });
    try {
      if (rest->failure) std::rethrow_exception(rest->failure);
    } catch (const Error&) {
      // The reader could not do it: this connection reads, or says why not.
      lock.unlock();
      --full_reads_;
      ReadWorkgroup();
      return nullptr;
    }
    whole = std::move(rest->whole);
    workgroup = std::move(rest->workgroup);
  }
  if (keep_shown_versions) {
    // A request names the versions the window showed: a row changed since
    // its first screen keeps the version shown, and the store is read
    // whole again after the request.
    for (const auto& [ref, row] : index_) {
      auto now = whole.index.find(ref);
      if (now != whole.index.end() && now->second.version == row.version) continue;
      if (now != whole.index.end()) now->second.version = row.version;
      pending_ = true;
    }
  }
  Take(std::move(whole));
  return workgroup;
}

void DemoHost::Take(WholeRead&& whole) {
  // Only a whole read replaces what the window is known to show.
  shown_ = std::move(whole.message);
  index_ = std::move(whole.index);
  first_set_ = whole.first_set;
  patchable_ = whole.exact;
  shown_privileges_ = whole.privileges;
}

xml::DocumentPtr DemoHost::ReadWorkgroup() {
  if (progress_) progress_->Begin("Reading the documents of " + SafeText(store_.WorkgroupName()) + "\u2026");
  // What others change from here on is found by the next check.
  store_.ConsumeChanges();
  // Read first: what commits during the read is named again by the next
  // ChangesSince, and mended then (at worst twice).
  position_ = store_.ChangePosition();
  WholeRead whole = ReadWhole(store_, PrivilegesOf(role_), progress_.get(), index_.size());
  whole.privileges = PrivilegesOf(role_);
  Take(std::move(whole));
  ++full_reads_;
  if (progress_) progress_->Advance(95);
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
  LetGoOfRest();  // a read still under way ends by itself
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

bool DemoHost::Refresh(bool own_change, bool always) {
  ScopedFlag refreshing(refreshing_);
  // Whether another connection changed the store since the last look.
  const bool others = std::exchange(pending_, false) || store_.ConsumeChanges();
  // What changed since the message the window was given, this host's own
  // changes and everyone else's, as the store's change sequence names it:
  // those rows are read again and mended in place. Where the sequence
  // cannot say (too much changed, or the host fell behind) and only this
  // host changed the store, the rows its request touched are; the whole
  // store is read otherwise, or when a set or the role changed.
  bool mended = false;
  if (shown_ && patchable_ && position_ >= 0 && shown_privileges_ == PrivilegesOf(role_)) {
    StoreChanges changes = store_.ChangesSince(position_);
    const std::vector<std::string>* refs = nullptr;
    if (changes.complete && changes.sets.empty())
      refs = &changes.documents;
    else if (!changes.complete && own_change && !others && !touched_sets_)
      refs = &touched_documents_;
    if (refs) {
      if (!always && refs->empty()) return false;  // nothing the window shows
      mended = Patch(*refs);
      if (mended) position_ = changes.position;
    }
  }
  if (!mended) ReadWorkgroup();
  xml::DocumentPtr message = shown_;
  dm_->Refresh(message);
  ++refreshes_;
  if (progress_) progress_->End();
  return true;
}

void DemoHost::CheckForChanges() {
  if (!dm_ || StoreFailed() || refreshing_ || telling_ || handling_ || !dm_->Window()) return;
  ScopedFlag handling(handling_);
  try {
    if (rest_) {
      // The rest of the store, once read and once the user is free, shown
      // as a refresh (which keeps the level, the selection and the scroll).
      if (!RestRead() || dm_->UserBusy()) return;
      std::shared_ptr<QNDocManager::ReadMessage> workgroup = TakeRest(/*keep_shown_versions=*/false);
      if (!store_.ConsumeChanges() && !pending_) {
        ScopedFlag refreshing(refreshing_);
        if (workgroup) {
          dm_->Refresh(workgroup);
        } else {
          xml::DocumentPtr message = shown_;
          dm_->Refresh(message);
        }
        ++refreshes_;
        return;
      }
      pending_ = true;
    }
    if (store_.ConsumeChanges()) pending_ = true;
    if (pending_ && !dm_->UserBusy()) {
      ScopedBusy busy(busy_.get());
      FollowRole();
      Refresh(/*own_change=*/false, /*always=*/false);
    }
  } catch (const Error& e) {
    if (progress_) progress_->End();
    if (e.Number() != kStoreUnavailable && e.Number() != kNoAccess) return Tell(e.Description(), mb::kExclamation);
    failure_ = e.Description();
    Tell(failure_ + "\n\nThe demo closes; everything stored before stays as it was.", mb::kCritical);
    dm_->UnloadForm();
  }
}

void DemoHost::FollowRole() {
  // A server's administrator may change or take the login's role while the
  // window is open: from this refresh on its commands follow the new one.
  if (!store_.RolesFromServer()) return;
  Role now = store_.LoginRole();
  if (now == role_) return;
  role_ = now;
  bool allow_create = role_ == Role::Author;
  dm_->AllowCreate(allow_create);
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
  try {
    // A request acts on the whole store: the rest of it is waited for.
    TakeRest(/*keep_shown_versions=*/true);
  } catch (const Error& e) {
    if (e.Number() != kStoreUnavailable) return Tell(e.Description(), mb::kExclamation);
    failure_ = e.Description();
    Tell(failure_ + "\n\nThe demo closes; everything stored before stays as it was.", mb::kCritical);
    dm_->UnloadForm();
    return;
  }
  touched_documents_.clear();
  touched_sets_ = false;
  xml::DocumentPtr message = argument ? argument->ObjectAs<xml::Document>() : nullptr;
  bool interrupted = false, conflict = false;
  asked_.clear();
  try {
    try {
      Handle(id, message);
    } catch (const Error& e) {
      if (e.Number() == kStoreUnavailable || e.Number() == kNoAccess) throw;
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
    if (e.Number() != kStoreUnavailable && e.Number() != kNoAccess) {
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
  std::string out;
  std::optional<std::vector<DocumentSetRow>> sets;
  for (size_t i = 0; i < asked_.size(); ++i) {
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
  for (xml::Node child = root.FirstChild(); !child.IsNull(); child.ToNextSibling()) {
    if (child.IsElementNamed("DocumentSet"))
      Refuse("Only documents can be " + std::string(doing) + "; \"" + Attr(child, "Name") + "\" is a document set.");
    if (child.IsElementNamed("Document")) refs.emplace_back(child.AttributeView("ServerReference").value_or(""));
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
