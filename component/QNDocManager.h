// The component a host creates, as the library itself holds it: the
// manager the installed API's QNDocManager (<docmanager/QNDocManager.h>, whose
// opening comment says what a host may do, in which order, on which thread)
// keeps behind its pointer, and the one the binary interface's server, the
// tools and the tests use directly, with the library's own types: its
// Variant and XML documents, the platform its window runs on, and, for the
// library's tools and tests only, the workgroup it built and its window.
// Never installed. Every member behaves as the API's of the same name.
#pragma once

#include "platform/Export.h"

#include <cstdint>
#include <memory>
#include <string>

#include "component/DocManagerEvents.h"
#include "platform/CaseCatalog.h"
#include "platform/MessageBox.h"
#include "platform/Variant.h"
#include "platform/xml.h"

namespace qn {

class QNWorkgroupElement;
class frmDocManager;
namespace controls {
class Platform;
}

class QN_API QNDocManager {
 public:
  // The number of the error a call from another thread is refused with.
  static constexpr int32_t kWrongThread = static_cast<int32_t>(0x8001010Eu);
  // The number of the report of a Display in the wrong order.
  static constexpr int32_t kCallOrder = 5;

  // The window runs on platform; without one, on the Qt platform, which opens
  // its display only when Display first needs it (where none can be opened,
  // Display reports the failure and returns).
  explicit QNDocManager(std::shared_ptr<controls::Platform> platform = nullptr);
  ~QNDocManager();
  QNDocManager(const QNDocManager&) = delete;
  QNDocManager& operator=(const QNDocManager&) = delete;

  // The platform the window runs on.
  std::shared_ptr<controls::Platform> Platform() const;
  // Runs the window (and what it opens) on platform from the next Display
  // on; the message boxes follow when they spoke through the old one, or
  // when nothing but the default service answers them (the platform they
  // spoke through has uninstalled itself since). Error 400 while the window
  // is shown.
  void UsePlatform(std::shared_ptr<controls::Platform> platform);

  // Event sinks; several may be registered. Each event reaches them in order.
  void AddEventSink(std::shared_ptr<QNDocManagerEvents> sink);
  void RemoveEventSink(const std::shared_ptr<QNDocManagerEvents>& sink);

  // The lister of process cases of the host product, used to fill the New
  // Document dialog's case box from the workspace. Process-wide (see above).
  void SetCaseCatalogFactory(CaseCatalogFactory factory);

  std::string CurrentFilter() const;
  std::string DocNameFilter() const;
  std::string DocStatusFilter() const;
  Variant CurrentSelectionXML();
  void CurrentSelectionXML(const Variant& v);
  void AllowAllDocumentStatii(bool allow);
  void DrawingTemplates(xml::DocumentPtr& oTemplates);
  void Display();
  void Display(bool& bNewDoc);
  void Name(std::string& name);
  void WorkSpace(ObjectPtr& workspace);
  void LoadWorkgroup(Variant& vWorkgroupXML);
  void Refresh(xml::DocumentPtr& objXML);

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
  static std::shared_ptr<ReadMessage> ReadAhead(const xml::DocumentPtr& message);
  void Refresh(const std::shared_ptr<ReadMessage>& read);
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

  // The workgroup built by the last successful LoadWorkgroup, or nullptr.
  std::shared_ptr<QNWorkgroupElement> Workgroup() const;
  // The window object, or nullptr after UnloadForm (for hosts and tools that
  // act on the window's controls, such as a scripted user).
  std::shared_ptr<frmDocManager> Window() const;

 private:
  class Impl;
  // Owned by the manager, but outlives it while one of its calls is still
  // running (the manager destroyed inside its own event).
  Impl* impl_;
};

}  // namespace qn
