# `cpack -G DEB` in the build folder makes a Debian package of the install tree.
set(CPACK_PACKAGE_NAME sumlet)
set(CPACK_PACKAGE_VENDOR "SUMLET")
set(CPACK_PACKAGE_CONTACT "SUMLET <sumlet@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-based desktop calculator with global hotkeys")
set(CPACK_PACKAGE_DESCRIPTION "SUMLET is a small calculator that works on text: type an expression on a
line of its always-on-top pad, press Enter, and the result line is written
below it, in decimal, hexadecimal or binary. It stays resident in the
notification area, shows itself on a global hotkey and calculates the text
selected in any other application. The sumlet command also calculates on the
command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, so dpkg-shlibdeps cannot see them: the X11 one is
# needed, the Wayland one serves sessions without XWayland. The pad's Japanese texts need a
# CJK font; any one will do.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own Japanese (file dialogs, message box buttons) comes from qt6-translations-l10n.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-ipafont-gothic | fonts-noto-cjk, qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
