# Global hotkeys and synthetic keys on X11; paths relative to shell/.
set(SUMLET_SHELL_HOTKEY_SOURCES
  hot_key.cpp
  virtual_keys.cpp
  x11_key_injector.cpp
)
set(SUMLET_SHELL_HOTKEY_TESTS
  tests/hot_key_test.cpp
  tests/virtual_keys_test.cpp
)
set(SUMLET_SHELL_HOTKEY_LIBS xcb xcb-keysyms xcb-xtest)
