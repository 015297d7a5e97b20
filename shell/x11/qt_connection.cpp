/*
 * Finds Qt's own X connection and its root window, so that other code shares the connection Qt
 * reads events from.
 */
#include "shell/x11/qt_connection.h"

#include <QGuiApplication>

namespace sumlet {

xcb_connection_t* QtXcbConnection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* connection) {
  // Needs a non-null connection; the iterator starts at the first screen.
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

}  // namespace sumlet
