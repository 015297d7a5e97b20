#pragma once

// Synthetic key events through the XTest extension: they reach whatever window has the
// keyboard focus, as typed keys do.

#include <cstdint>
#include <memory>

#include "pad/in_place_calculation.h"

struct xcb_connection_t;

namespace sumlet {

class X11KeyInjector : public KeyInjector {
 public:
  // Uses `connection`, or Qt's X connection when it is null.
  explicit X11KeyInjector(xcb_connection_t* connection = nullptr);
  ~X11KeyInjector() override;

  X11KeyInjector(const X11KeyInjector&) = delete;
  X11KeyInjector& operator=(const X11KeyInjector&) = delete;

  // True when the application runs on the xcb platform and the server has XTest.
  static bool Available();

  // A virtual key without a keysym or keycode sends nothing.
  void SendKey(int virtualKey, bool down) override;

 private:
  struct Symbols;
  xcb_connection_t* connection_;
  std::unique_ptr<Symbols> symbols_;
};

}  // namespace sumlet
