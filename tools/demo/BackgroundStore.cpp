/*
 * Forwards store requests to an inner store through Do, which marks the store busy, hands the call
 * to the runner, notes the notice socket and gives back the answer. The forwarding methods capture
 * their arguments by reference, which holds only because Run does not return before the work has
 * finished. busy_ and socket_ are used outside that work, on the calling thread, and so have no
 * lock. NoticeSocket and ConsumeChanges look at busy_ themselves, because they have an answer to
 * give during a request.
 */
#include "tools/demo/BackgroundStore.h"

#include <type_traits>

#include "platform/Error.h"
#include "platform/Scope.h"

namespace qn::demo {

BackgroundStore::BackgroundStore(std::unique_ptr<DemoStore> inner, std::shared_ptr<RequestRunner> runner)
    : inner_(std::move(inner)), runner_(std::move(runner)) {
  // Asked through inner_, as the parameter has been moved from. It gives NoticeSocket an answer
  // during the very first request.
  socket_ = inner_->NoticeSocket();
}

template <typename Call>
auto BackgroundStore::Do(Call call) -> decltype(call()) {
  // Tested before the flag is set, so a refused call leaves the flag of the one under way alone.
  if (busy_)
    throw Error(kStoreInterrupted, "Another request to the store is still under way; nothing was sent.",
                std::string(kStoreSource));
  ScopedFlag busy(busy_);
  using Value = decltype(call());
  // The runner takes work without a result, so an answer has to be carried out through a local;
  // there is no optional of void, hence the two branches.
  if constexpr (std::is_void_v<Value>) {
    runner_->Run(call);
    // Noted while no work is running. If Run throws, this is skipped and the earlier socket stays.
    socket_ = inner_->NoticeSocket();
  } else {
    std::optional<Value> value;
    runner_->Run([&] { value.emplace(call()); });
    socket_ = inner_->NoticeSocket();
    // Filled whenever Run returns, since a failed call leaves by exception. For FindDocument the
    // value is itself an optional, so "not found" is a filled value holding an empty one.
    return std::move(*value);
  }
}

Role BackgroundStore::LoginRole() {
  return Do([&] { return inner_->LoginRole(); });
}
void BackgroundStore::Grant(std::string_view login, Role role) {
  Do([&] { inner_->Grant(login, role); });
}
void BackgroundStore::Revoke(std::string_view login) {
  Do([&] { inner_->Revoke(login); });
}
std::string BackgroundStore::WorkgroupName() {
  return Do([&] { return inner_->WorkgroupName(); });
}
std::vector<DocumentSetRow> BackgroundStore::DocumentSets() {
  return Do([&] { return inner_->DocumentSets(); });
}
std::vector<DocumentRow> BackgroundStore::Documents() {
  return Do([&] { return inner_->Documents(); });
}
// The callback runs inside the work, on the runner's thread and with busy_ set, so a request it
// makes to this store through Do is refused.
void BackgroundStore::ForEachDocument(const std::function<void(const DocumentView&)>& each, int64_t limit) {
  Do([&] { inner_->ForEachDocument(each, limit); });
}
std::vector<std::optional<DocumentRow>> BackgroundStore::FindDocuments(const std::vector<std::string>& server_refs) {
  return Do([&] { return inner_->FindDocuments(server_refs); });
}
std::optional<DocumentRow> BackgroundStore::FindDocument(std::string_view server_ref) {
  return Do([&] { return inner_->FindDocument(server_ref); });
}
std::optional<std::string> BackgroundStore::DocumentAfter(std::string_view set_ref, std::string_view name) {
  return Do([&] { return inner_->DocumentAfter(set_ref, name); });
}
std::vector<DiagramType> BackgroundStore::DiagramTypes() {
  return Do([&] { return inner_->DiagramTypes(); });
}
std::vector<ProcessCase> BackgroundStore::ProcessCases() {
  return Do([&] { return inner_->ProcessCases(); });
}
std::vector<HistoryRow> BackgroundStore::History() {
  return Do([&] { return inner_->History(); });
}
std::string BackgroundStore::CreateDocumentSet(std::string_view name, std::string_view client_id) {
  return Do([&] { return inner_->CreateDocumentSet(name, client_id); });
}
std::string BackgroundStore::CreateDocument(const NewDocument& doc) {
  return Do([&] { return inner_->CreateDocument(doc); });
}
void BackgroundStore::RenameDocumentSet(const Target& set, std::string_view name) {
  Do([&] { inner_->RenameDocumentSet(set, name); });
}
void BackgroundStore::DeleteDocumentSet(const Target& set) {
  Do([&] { inner_->DeleteDocumentSet(set); });
}
void BackgroundStore::RenameDocument(const Target& doc, std::string_view name) {
  Do([&] { inner_->RenameDocument(doc, name); });
}
void BackgroundStore::DeleteDocuments(const Targets& docs) {
  Do([&] { inner_->DeleteDocuments(docs); });
}
void BackgroundStore::ChangeStatus(StatusStep step, const Targets& docs) {
  Do([&] { inner_->ChangeStatus(step, docs); });
}
void BackgroundStore::Record(std::string_view action, const std::vector<std::string>& server_refs) {
  Do([&] { inner_->Record(action, server_refs); });
}

// When idle, this asks the inner store directly on the caller's thread, without the runner.
int BackgroundStore::NoticeSocket() { return busy_ ? socket_ : (socket_ = inner_->NoticeSocket()); }

bool BackgroundStore::ConsumeChanges() {
  // Comes before Do, which would throw here. The inner store is not asked, so nothing is consumed
  // and a later call can still find the changes.
  if (busy_) return false;
  return Do([&] { return inner_->ConsumeChanges(); });
}

// Unlike ConsumeChanges, this is refused during a request: a made-up position could be taken for a
// real one.
int64_t BackgroundStore::ChangePosition() {
  return Do([&] { return inner_->ChangePosition(); });
}
StoreChanges BackgroundStore::ChangesSince(int64_t position) {
  return Do([&] { return inner_->ChangesSince(position); });
}

}  // namespace qn::demo
