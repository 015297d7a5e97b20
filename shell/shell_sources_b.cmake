# Single instance, quit signals and the drawn glyphs; paths relative to shell/.
set(SUMLET_SHELL_B_SOURCES
  glyphs.cpp
  quit_signals.cpp
  single_instance.cpp
  # The socket path rule, shared with the Qt-free launcher.
  ../app/instance_client.cpp
)
set(SUMLET_SHELL_B_TESTS
  tests/glyphs_test.cpp
  tests/quit_signals_test.cpp
  tests/single_instance_test.cpp
)
