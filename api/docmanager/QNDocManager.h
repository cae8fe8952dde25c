// The component a host creates to let its user browse and manage the
// documents of a workgroup.
//
//   qn::QNDocManager manager;
//   manager.AddEventSink(std::make_shared<MySink>(manager));
//   std::string name = "Plant";
//   manager.Name(name);
//   qn::Variant message(workgroup_text);   // or a qn::XmlDocument
//   manager.LoadWorkgroup(message);
//   manager.Display();                     // returns once the window is unloaded
//
// Calling order: create it, set Name, WorkSpace, AllowAllDocumentStatii,
// DrawingTemplates and AllowCreate as needed, LoadWorkgroup, then Display,
// which returns only when the window has been unloaded (by UnloadForm or
// the system close command). While Display runs, the user's commands reach
// the registered event sinks; a handler typically changes the host's store
// and calls Refresh, or UnloadForm. A Display before any LoadWorkgroup
// succeeded, with a workgroup loaded while Name was not set, or after Name
// changed since the load, still shows the window (with no workgroup, or
// its level without a name or with the old one), and the error service is
// told what is missing: one report per Display, procedure
// "QNDocManager::Display", number kCallOrder (no box for the user).
//
// Errors: Display, LoadWorkgroup, UnloadForm and the CurrentSelectionXML put
// report their failures to the error service (<docmanager/ErrorService.h>)
// and return normally. The members that only forward to the window
// (DocNameFilter, DocStatusFilter, AllowCreate, the CurrentSelectionXML get)
// and Refresh let a failure reach the host as a thrown qn::Error.
//
// Process-wide services. Two services are shared by the whole process, not
// held per instance, because the code that uses them (message boxes shown by
// any error report, the case box of the New Document dialog) has no
// component at hand:
//   - the message-box service (<docmanager/MessageBox.h>): the constructor
//     installs this instance's window platform as the service;
//   - the case-catalog factory: SetCaseCatalogFactory installs the host's.
// The latest instance (or call) wins. The destructor puts back what its
// instance replaced, the message boxes only while this instance's are still
// the installed ones; with several instances alive, destroy them in reverse
// order of creation, or install the services yourself.
//
// Threads. A manager belongs to the thread that created it, the one its
// window and its events run on. Every member called from another thread is
// refused: it throws a qn::Error numbered kWrongThread (the binary
// interface's QN_E_WRONG_THREAD) and changes nothing, even the members that
// otherwise report their failures. Destroy a manager on its own thread too.
//
// Re-entrancy. Events are raised synchronously from inside Display; a
// handler may call back into any member (Refresh, UnloadForm,
// CurrentSelectionXML, ...), and may destroy the manager itself: the window
// is then unloaded, Display returns to its caller, and nothing of the
// manager is read once it is gone (the sinks that were handed the event
// still get it). A Display inside a handler while the window is shown is
// reported (error 400) and returns.
//
// A host's failure stays the host's. An exception of any type escaping a
// sink's handler is caught at the sink: it is reported to the error service
// under the procedure "QNDocManagerEvents.EVENTNAME" with the source
// "event sink" (a qn::Error keeps its number, and its source when it names
// one of the host's own), the next sinks still get the event and the window
// carries on.
//
// After UnloadForm the window is gone until the next Display makes a new
// one: the members that need it (DocNameFilter, DocStatusFilter,
// AllowCreate, CurrentSelectionXML, Refresh) fail with error 91 saying so,
// and change nothing.
#pragma once

#include <docmanager/CaseCatalog.h>
#include <docmanager/Export.h>
#include <docmanager/Object.h>
#include <docmanager/QNDocManagerEvents.h>
#include <docmanager/Variant.h>
#include <docmanager/Xml.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qn::api {

namespace detail {
struct Access;
}

class QN_API QNDocManager {
 public:
  // The number of the error a call from another thread is refused with.
  static constexpr int32_t kWrongThread = static_cast<int32_t>(0x8001010Eu);
  // The number of the report of a Display in the wrong order (see above).
  static constexpr int32_t kCallOrder = 5;

  // The window runs on the Qt platform, which opens its display only when
  // Display first needs it (where none can be opened, Display reports the
  // failure and returns). A test plays the user instead (TestUser::Play).
  QNDocManager();
  ~QNDocManager();
  QNDocManager(const QNDocManager&) = delete;
  QNDocManager& operator=(const QNDocManager&) = delete;

  // Event sinks; several may be registered. Each event reaches them in order.
  void AddEventSink(std::shared_ptr<QNDocManagerEvents> sink);
  void RemoveEventSink(const std::shared_ptr<QNDocManagerEvents>& sink);

  // The lister of process cases of the host product, used to fill the New
  // Document dialog's case box from the workspace. Process-wide (see above).
  void SetCaseCatalogFactory(CaseCatalogFactory factory);

  std::string CurrentFilter() const;
  std::string DocNameFilter() const;
  std::string DocStatusFilter() const;
  // The selected item as a selection message (an XML document).
  Variant CurrentSelectionXML();
  // Opens the level of, and selects, the item the message names (an XML
  // document or its text).
  void CurrentSelectionXML(const Variant& v);
  void AllowAllDocumentStatii(bool allow);
  void DrawingTemplates(XmlDocument& oTemplates);
  void Display();
  void Display(bool& bNewDoc);
  void Name(std::string& name);
  void WorkSpace(ObjectPtr& workspace);
  // The workgroup message: an XML document (used itself, not a copy) or its
  // text.
  void LoadWorkgroup(Variant& vWorkgroupXML);
  void Refresh(XmlDocument& objXML);
  void UnloadForm();
  bool AllowCreate() const;
  void AllowCreate(bool& bAllow);

  // Live changes. A host that hears of a change made elsewhere (another
  // person, another program) while the window is shown answers with Refresh,
  // which keeps the user's level and selection, as after a command of the
  // window. But a refresh must not cut the user short: UserBusy is true
  // while a context menu, a message box, the New Document dialog or an
  // in-place rename is open, while the window lets pending events run from
  // inside its handlers, and while one of its events is being handled by a
  // sink. A host with a change waiting checks again from its event loop (a
  // short timer will do) and refreshes once it is false; it need not refresh
  // after a change its own handler made and refreshed already.
  bool UserBusy() const;

  // A long refresh in two steps, for a host that prepares a large message
  // off the window's thread: ReadAhead reads the message into the workgroup
  // a Refresh would make, on any thread (it is the one member that may be
  // called from another), touching neither a window nor a process-wide
  // service: what the reading would report is kept. Refresh(read), on the
  // manager's thread, then makes those reports and shows the workgroup as
  // Refresh(message) would, keeping the user's level and selection, without
  // reading anything: the window's thread only swaps it in. A read is shown
  // once; a second Refresh with it, or a null one, fails with error 91.
  class ReadMessage;
  static std::shared_ptr<ReadMessage> ReadAhead(const XmlDocument& message);
  void Refresh(const std::shared_ptr<ReadMessage>& read);

 private:
  friend struct detail::Access;
  struct Data;
  Data* d_;
};

}  // namespace qn::api

#ifndef QN_DOCMANAGER_INTERNAL
namespace qn {
using api::QNDocManager;
}
#endif
