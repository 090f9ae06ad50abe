# "make deb": a Debian package of what "cmake --install" puts in place.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chronvale)
set(CPACK_PACKAGE_VENDOR "The Chronvale developers")
set(CPACK_PACKAGE_CONTACT "The Chronvale developers <chronvale@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "events calendar, alarms and task lists in the system tray")
set(CPACK_PACKAGE_DESCRIPTION "Chronvale is a personal organiser that lives in the system tray: an events
calendar with reminders, holidays and day colours and icons, an alarm
manager with snooze, time zones and clock setting from a time server, and
task lists kept as folders of files.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps; Qt's platform and
# audio plugins are found by those libraries' own packages. Wayland sessions
# work better with Qt's native plugin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# QtKeychain loads libsecret when it runs, so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
include(CPack)
