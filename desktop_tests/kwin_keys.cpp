// Presses keys on a KWin Wayland session as a keyboard would, through KWin's fake input
// protocol (the one its remote-desktop portal uses); KWin must run with
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1. The compositor is WAYLAND_DISPLAY.
//
//   kwin_keys KEY...      KEY: +CODE presses, -CODE releases, CODE presses and releases
//
// CODEs are Linux input key codes (KEY_PAUSE is 119). Ends with 0 once KWin has handled
// every key, 1 when it cannot reach KWin or its fake input.

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  // keyboard_key came with version 4.
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    fakeInput = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

int main(int argc, char** argv) {
  struct Key {
    uint32_t code;
    bool press, release;
  };
  std::vector<Key> keys;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool sign = word[0] == '+' || word[0] == '-';
    char* end = nullptr;
    const unsigned long code = std::strtoul(word.c_str() + (sign ? 1 : 0), &end, 10);
    if (word.size() == (sign ? 1u : 0u) || *end != '\0' || code > 0xffff) {
      std::fprintf(stderr, "kwin_keys: '%s' is not +CODE, -CODE or CODE\n", argv[i]);
      return 2;
    }
    keys.push_back({static_cast<uint32_t>(code), word[0] != '-', word[0] != '+'});
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kwin_keys: no Wayland compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (fakeInput == nullptr) {
    std::fprintf(stderr, "kwin_keys: the compositor has no fake input (version 4)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fakeInput, "sumlet tests", "press keys in a test");
  for (const Key& key : keys) {
    if (key.press) org_kde_kwin_fake_input_keyboard_key(fakeInput, key.code, 1);
    if (key.release) org_kde_kwin_fake_input_keyboard_key(fakeInput, key.code, 0);
  }
  // KWin has handled the requests when it answers the round trip behind them.
  const bool done = wl_display_roundtrip(display) >= 0;
  org_kde_kwin_fake_input_destroy(fakeInput);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return done ? 0 : 1;
}
