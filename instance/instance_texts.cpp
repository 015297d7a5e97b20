/*
 * Supplies the wording of the single-instance errors, looked up by InstanceText and language and
 * then filled with paths, numbers and reasons. Table rows carry no key, so they must stay in the
 * order of the InstanceText enumerators: a row added or moved on one side only would pair later
 * reasons with the wrong text.
 */
#include "instance/instance_texts.h"

namespace sumlet {
namespace {

// One column: a translation widens it to every language.
constexpr texts::TextTable<InstanceText, 1> kInstanceTexts = {{
    {"%1: %2"},
    {"%1: belongs to another user (uid %2); set XDG_RUNTIME_DIR or TMPDIR to a folder of your "
     "own"},
    {"%1: other users may rename what is in it (mode %2, not sticky); set XDG_RUNTIME_DIR or "
     "TMPDIR to a folder of your own"},
    {"%1: cannot create the folder: %2"},
    {"%1: is a symbolic link, not a folder of your own; remove it"},
    {"%1: is not a folder; remove it"},
    {"%1: belongs to another user (uid %2), who could take the requests meant for this program; "
     "have it removed, or set XDG_RUNTIME_DIR to a folder of your own"},
    {"%1: cannot set mode 0700: %2"},
    {"%1: has mode %2, so other users may reach what is in it; it must be 0700 (chmod 700 %1)"},
    {"%1: the path is %2 bytes long, and a local socket's path may have at most %3; set "
     "XDG_RUNTIME_DIR or TMPDIR to a shorter folder"},
    {"%1: cannot open the lock file: %2"},
    {"%1: is not a regular file; remove it"},
    {"%1: belongs to another user (uid %2); remove it"},
    {"%1: cannot lock: %2"},
    {"%1: cannot remove the old socket: %2"},
    {"cannot create a local socket: %1"},
    {"%1: cannot listen: %2"},
    {"cannot watch the local socket: %1"},
}};

}  // namespace

// Returns the pattern as its own string with "%1" and "%2" still in it.
std::string InstanceMessage(InstanceText text, int language) {
  return std::string(texts::InLanguage(kInstanceTexts, text, language));
}

// Arguments go in placeholder order: kCannotLock with {"/run/a.lock", "Permission denied"} gives
// "/run/a.lock: cannot lock: Permission denied".
std::string InstanceMessage(InstanceText text, std::initializer_list<std::string_view> args,
                            int language) {
  // The int second argument selects the overload above, so this does not call itself.
  return texts::Format(InstanceMessage(text, language), args);
}

}  // namespace sumlet
