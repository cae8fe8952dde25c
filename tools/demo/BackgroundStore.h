// A store whose every call runs through a RequestRunner: with a window, on
// a thread of its own while the window's thread keeps the window painted
// (platform/qt/HostLoop.h, BackgroundWork), so the window never waits on
// the server's answer however long it takes. The caller still sees each
// call as an ordinary one: it returns when the answer has come, or throws
// what the store threw.
//
// The inner store is only ever used by one thread at a time: calls made
// while one is under way (from events the waiting window let run, such as
// its timer looking for changes) are not passed on: ConsumeChanges answers
// false and NoticeSocket the socket it last gave, and anything else is
// refused with kStoreInterrupted.
#pragma once

#include <functional>
#include <memory>

#include "tools/demo/DemoStore.h"

namespace qn::demo {

class RequestRunner {
 public:
  virtual ~RequestRunner() = default;
  // Runs work and returns once it has finished, rethrowing what it threw.
  virtual void Run(const std::function<void()>& work) = 0;
};

class BackgroundStore final : public DemoStore {
 public:
  BackgroundStore(std::unique_ptr<DemoStore> inner, std::shared_ptr<RequestRunner> runner);

  // True while a call is under way.
  bool Busy() const { return busy_; }
  DemoStore& Inner() const { return *inner_; }

  const std::string& Path() const override { return inner_->Path(); }
  bool RolesFromServer() const override { return inner_->RolesFromServer(); }
  void SetActor(std::string role) override { inner_->SetActor(std::move(role)); }
  Role LoginRole() override;
  void Grant(std::string_view login, Role role) override;
  void Revoke(std::string_view login) override;

  std::string WorkgroupName() override;
  std::vector<DocumentSetRow> DocumentSets() override;
  std::vector<DocumentRow> Documents() override;
  void ForEachDocument(const std::function<void(const DocumentView&)>& each, int64_t limit) override;
  std::optional<DocumentRow> FindDocument(std::string_view server_ref) override;
  std::vector<std::optional<DocumentRow>> FindDocuments(const std::vector<std::string>& server_refs) override;
  std::optional<std::string> DocumentAfter(std::string_view set_ref, std::string_view name) override;
  std::vector<DiagramType> DiagramTypes() override;
  std::vector<ProcessCase> ProcessCases() override;
  std::vector<HistoryRow> History() override;

  using DemoStore::CreateDocumentSet;
  std::string CreateDocumentSet(std::string_view name, std::string_view client_id) override;
  std::string CreateDocument(const NewDocument& doc) override;
  void RenameDocumentSet(const Target& set, std::string_view name) override;
  void DeleteDocumentSet(const Target& set) override;
  void RenameDocument(const Target& doc, std::string_view name) override;
  void DeleteDocuments(const Targets& docs) override;
  void ChangeStatus(StatusStep step, const Targets& docs) override;
  void Record(std::string_view action, const std::vector<std::string>& server_refs) override;

  // The inner store's reader, itself used by one thread only.
  std::unique_ptr<DemoStore> OpenReader() override { return inner_->OpenReader(); }

  int NoticeSocket() override;
  bool ConsumeChanges() override;
  int64_t ChangePosition() override;
  StoreChanges ChangesSince(int64_t position) override;

 private:
  // Runs call through the runner, one at a time.
  template <typename Call>
  auto Do(Call call) -> decltype(call());

  std::unique_ptr<DemoStore> inner_;
  std::shared_ptr<RequestRunner> runner_;
  bool busy_ = false;
  int socket_ = -1;
};

}  // namespace qn::demo
