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
// next request connects again). On a server store the login's role is read
// again at each refresh for others' changes, so a changed role changes the
// commands offered; a login whose role was taken is told once and the
// session ends. A store that cannot be used any more, or
// standard output that cannot take an opened document, is explained too and
// ends the session (exit code 1) with nothing stored lost.
#pragma once

#include <cstdint>
#include <atomic>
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

// Long work shown to the user as it goes (a platform with a window shows it
// once the work has lasted half a second). Steps are in percent.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void Begin(const std::string& label) = 0;
  virtual void Advance(int percent) = 0;
  virtual void End() = 0;
};

// Told when the host starts and ends work for the user (an event of the
// window, a refresh), and while a box of its own waits for the user, so
// that a platform with a window shows a busy cursor meanwhile.
class BusyIndicator {
 public:
  virtual ~BusyIndicator() = default;
  virtual void Begin() = 0;
  virtual void End() = 0;
  virtual void Pause(bool paused) = 0;
};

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
  ~DemoHost() override;

  xml::DocumentPtr WorkgroupMessage();
  // The same message as text, written straight from the store's rows.
  std::string WorkgroupText();
  xml::DocumentPtr TemplatesMessage();
  ObjectPtr Workspace() const { return workspace_; }

  // Configures dm for this store and role, registers this host as its event
  // sink and loads the workgroup. The host must be owned by a shared_ptr,
  // and dm must outlive the session.
  void Attach(QNDocManager& dm);
  // Displays the window (in the New Document dialog with new_document) and
  // returns the process exit code: 0, or 1 when the store failed.
  int Run(bool new_document);

  // Changes made by anyone else reach the window without a click: the event
  // loop calls CheckForChanges on a short timer (and whenever the store's
  // notice socket has something to read). A change found while the user is
  // busy (QNDocManager::UserBusy) waits for a later call; then the window
  // is refreshed, keeping the user's level and selection.
  void CheckForChanges();
  bool RefreshPending() const { return pending_; }
  // The socket whose notices should wake CheckForChanges at once, or -1.
  int NoticeSocket() const { return store_.NoticeSocket(); }
  // Refreshes of the window so far, by commands and by changes found.
  int64_t Refreshes() const { return refreshes_; }
  // Reads of the whole store so far (a refresh after the host's own change
  // mends the message it showed instead, when it can).
  int64_t FullReads() const { return full_reads_; }

  // The workgroup message the window was last given (null while it shows
  // the first screen of a large store and the rest is being read).
  const xml::DocumentPtr& ShownMessage() const { return shown_; }
  // Whether the rest of the store is read (always, but between Attach and
  // the refresh that shows the rest).
  bool RestRead() const;
  // How many documents the first message holds when the store has more.
  static constexpr int64_t kFirstScreen = 200;

  void SetProgress(std::shared_ptr<Progress> progress) { progress_ = std::move(progress); }
  void SetBusyIndicator(std::shared_ptr<BusyIndicator> busy) { busy_ = std::move(busy); }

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
  // Refreshes the window from the store, mending the message it was last
  // given where the store changed since when it can (own_change: after a
  // request of this host, which touched the rows noted below); unless
  // always, not at all when nothing it shows changed (then false).
  bool Refresh(bool own_change = false, bool always = true);
  // What the window was last given of a row (a document or a set): the
  // version named by every request, and its element in shown_.
  struct ShownRow {
    int64_t version = 0;
    xml::Node element;
  };
  using ShownIndex = std::unordered_map<std::string, ShownRow>;
  // The message of the whole store, each row noted in index, the first
  // set's element (the loose documents go before it); exact when it shows
  // every name as stored. Reads store only (any thread); rows: about how
  // many the store holds, if known.
  struct WholeRead {
    xml::DocumentPtr message;
    ShownIndex index;
    xml::Node first_set;
    bool exact = true;
    int32_t privileges = 0;  // given to every document
  };
  // Stops early (throwing) once *stop is set.
  static WholeRead ReadWhole(DemoStore& store, int32_t privileges, Progress* progress, size_t rows,
                             const std::atomic<bool>* stop = nullptr);
  // The message as text, exactly as the DOM of ReadWhole writes itself; of
  // the first limit documents only when limit is not negative (*complete:
  // they were all), each row noted in index (without an element).
  static std::string WorkgroupText(DemoStore& store, int32_t privileges, int64_t limit, bool* complete,
                                   ShownIndex* index);
  // Makes a whole read what the window is known to show.
  void Take(WholeRead&& whole);
  // Waits for the rest of the store and takes it; keep_shown_versions when
  // the window still shows the first screen (a request names what it
  // showed). Gives the workgroup read from it for the window, or null when
  // the store was read here instead.
  std::shared_ptr<QNDocManager::ReadMessage> TakeRest(bool keep_shown_versions);
  // Lets the reader of the rest go without waiting for it: it stops at
  // its next rows and ends on its own.
  void LetGoOfRest();
  // The row as the window was last shown it; the rows asked for are kept
  // until the next event, to explain a conflict.
  Target Shown(const std::string& ref);
  Targets Shown(const std::vector<std::string>& refs);
  // For a conflict on rows renamed since the window showed them, the names
  // it showed: the store names each row as it is now.
  std::string ShownNames();
  // Mends shown_ where the documents refs (changed, made or deleted) now
  // stand, in time proportional to their number; false (shown_ left whole)
  // when the whole store must be read instead.
  bool Patch(const std::vector<std::string>& refs);
  // The element of a shown document, or null.
  xml::Node ShownDocument(const std::string& ref) const;
  // The element a row belongs in: the workgroup's or its set's (null when
  // the set is not shown).
  xml::Node ParentFor(const DocumentRow& row) const;
  // The message of the store as it is now, as its progress shows.
  xml::DocumentPtr ReadWorkgroup();
  // Takes the login's role again from a server store (kNoAccess when it has
  // none any more) and offers the window what the new one may do.
  void FollowRole();
  // Selects the item just created and scrolls it into view.
  void SelectCreated();

  DemoStore& store_;
  Role role_;
  std::shared_ptr<MessageBoxService> boxes_;
  std::ostream& out_;
  ObjectPtr workspace_;
  QNDocManager* dm_ = nullptr;
  std::string failure_;
  std::shared_ptr<Progress> progress_;
  std::shared_ptr<BusyIndicator> busy_;
  // Work for the user under way: while its request waits on the store the
  // platform may run events, and none may start another.
  bool handling_ = false;
  bool pending_ = false;     // a change made elsewhere not yet shown
  bool refreshing_ = false;  // a refresh is under way (its progress lets events run)
  bool telling_ = false;     // a box of the host's own is open
  int64_t refreshes_ = 0;
  int64_t full_reads_ = 0;
  // The item a create request made, selected once the window shows it: the
  // element of the selection put, or nullptr.
  xml::DocumentPtr created_;
  // The message the window was last given; patchable_ while it shows every
  // name as stored (so a mended copy keeps the store's order).
  xml::DocumentPtr shown_;
  bool patchable_ = false;
  // What the request being handled touched: documents by reference, or any set.
  std::vector<std::string> touched_documents_;
  bool touched_sets_ = false;
  // Every row of shown_ by reference, and the first set's element (the
  // loose documents come before it).
  ShownIndex index_;
  xml::Node first_set_;
  int32_t shown_privileges_ = 0;
  // Where the store's change sequence stood when shown_ was read, or was
  // last mended up to (-1: never read).
  int64_t position_ = -1;
  // The first rows the event being handled asked for (Shown).
  static constexpr size_t kExplained = 20;
  std::vector<std::string> asked_;
  // The rest of the store, read on a thread of its own after the first
  // screen, with the workgroup the window will show made from it there.
  struct RestReader;
  std::shared_ptr<RestReader> rest_;
  // The reader let go of, still ending (the host's end waits for it only
  // while it reads the workgroup).
  std::shared_ptr<RestReader> let_go_;
};

// The document message of one stored document, as the workgroup message
// holds it (for Open's output).
xml::DocumentPtr DocumentMessage(const DocumentRow& row, int32_t privileges);

}  // namespace qn::demo
