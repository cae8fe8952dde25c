// What a window asks of an X11 window manager beyond what Qt's window flags
// say: no button of its own in the task bar (_NET_WM_STATE_SKIP_TASKBAR).
// Set before the window is first shown (Qt adds its own states to it then);
// nothing on another window system. Takes the QWindow: asking a widget for
// its winId() would make it native, and with it every child of its owner.
#pragma once

class QWindow;

namespace qn::qt {

void KeepOffTaskbar(QWindow& window);

}  // namespace qn::qt
