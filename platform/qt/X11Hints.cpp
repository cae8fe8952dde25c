/*
 * Writes the state property straight to the X server over the connection Qt already holds; without
 * that connection, or in a build without XCB, the call does nothing.
 */
#include "platform/qt/X11Hints.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#ifdef QN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace qn::qt {

void KeepOffTaskbar(QWindow& window) {
#ifdef QN_HAVE_XCB
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  auto atom = [c](const char* name) {
    // The 0 has the server create a name it doesn't know, so XCB_NONE here means the request
    // failed.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_NONE);
    std::free(reply);
    return a;
  };
  const xcb_atom_t state = atom("_NET_WM_STATE");
  const xcb_atom_t skip = atom("_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_NONE || skip == XCB_NONE) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Replace mode drops whatever states the property held; one 32-bit atom is left.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 1, &skip);
  xcb_flush(c);
#else
  (void)window;
#endif
}

}  // namespace qn::qt
