# The shell's storage layer (settings file, memo pages, where they live): plain C++, no Qt.
set(SUMLET_SHELL_STORAGE_SOURCES
  atomic_file.cpp
  ini_file.cpp
  memo_pages.cpp
  settings.cpp
  storage_location.cpp
)
set(SUMLET_SHELL_STORAGE_TESTS
  tests/ini_file_test.cpp
  tests/memo_pages_test.cpp
  tests/settings_test.cpp
  tests/storage_location_test.cpp
)
