// The demo host: drives the component from a DemoStore as a real host would,
// through its public API only. It builds the workgroup message (with the
// privileges of the user's role), the drawing-templates document from the
// diagram types and a case catalog over the store's process cases; it answers
// every event of the window against the store and then refreshes the window
// from the store.
//
// The host remembers the row versions of the message it last handed to the
// window, and every request names them: a row someone else changed since is
// refused by the store (who and when in the message) and the refreshed
// window shows it as it is now.
//
// A request the store or the role refuses is explained in a message box and
// the session goes on; so is a server that went away during a request (the
// next request connects again). A store that cannot be used any more, or
// standard output that cannot take an opened document, is explained too and
// ends the session (exit code 1) with nothing stored lost.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "component/QNDocManager.h"
#include "platform/xml.h"
#include "tools/demo/DemoStore.h"

namespace qn::controls {
class Platform;
}

namespace qn::demo {

// The privilege bits the role gives on every document: an author creates,
// renames, deletes, submits and withdraws; a checker checks and withdraws; an
// issuer issues and withdraws; a reader opens, prints and publishes.
int32_t PrivilegesOf(Role role);

inline constexpr std::string_view kHostTitle = "Document Manager Demo";

// The host's workspace as the case catalog sees it.
class DemoWorkspace : public Object {
 public:
  explicit DemoWorkspace(DemoStore& store) : store(store) {}
  DemoStore& store;
};

class DemoHost : public QNDocManagerEvents, public std::enable_shared_from_this<DemoHost> {
 public:
  // Message boxes go to boxes (the platform the window runs on); Open
  // writes the document's message to out.
  DemoHost(DemoStore& store, Role role, std::shared_ptr<MessageBoxService> boxes, std::ostream& out);

  xml::DocumentPtr WorkgroupMessage() { return WorkgroupMessage(nullptr); }
  xml::DocumentPtr TemplatesMessage();
  ObjectPtr Workspace() const { return workspace_; }

  // Configures dm for this store and role, registers this host as its event
  // sink and loads the workgroup. The host must be owned by a shared_ptr,
  // and dm must outlive the session.
  void Attach(QNDocManager& dm);
  // Displays the window (in the New Document dialog with new_document) and
  // returns the process exit code: 0, or 1 when the store failed.
  int Run(bool new_document);

  bool StoreFailed() const { return !failure_.empty(); }
  const std::string& Failure() const { return failure_; }

  void OnEvent(DocManagerEvent id, Variant* argument) override;

 private:
  void Handle(DocManagerEvent id, const xml::DocumentPtr& message);
  // Server references of the documents of a selection message; a set in it
  // is refused for a step that applies to documents only.
  std::vector<std::string> SelectedDocuments(const xml::DocumentPtr& message, std::string_view doing);
  void RequireRole(bool allowed, std::string_view doing);
  void Open(const xml::DocumentPtr& message);
  void Tell(const std::string& text, int32_t icon);
  void Refresh();
  struct ShownRow {
    int64_t version = 0;
    std::string name;
  };
  using Versions = std::unordered_map<std::string, ShownRow>;
  // The message of the whole store; with versions, the version and name of
  // each row in it are noted there.
  xml::DocumentPtr WorkgroupMessage(Versions* versions);
  // The row as the window was last shown it; the rows asked for are kept
  // until the next event, to explain a conflict.
  Target Shown(const std::string& ref);
  Targets Shown(const std::vector<std::string>& refs);
  // For a conflict on rows renamed since the window showed them, the names
  // it showed: the store names each row as it is now.
  std::string ShownNames();

  DemoStore& store_;
  Role role_;
  std::shared_ptr<MessageBoxService> boxes_;
  std::ostream& out_;
  ObjectPtr workspace_;
  QNDocManager* dm_ = nullptr;
  std::string failure_;
  Versions shown_;
  std::vector<std::string> asked_;
};

// The document message of one stored document, as the workgroup message
// holds it (for Open's output).
xml::DocumentPtr DocumentMessage(const DocumentRow& row, int32_t privileges);

}  // namespace qn::demo
