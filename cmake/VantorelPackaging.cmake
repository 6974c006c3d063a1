# A Debian package of whatever the build installs (the desktop program with its
# desktop entry and icon, the command-line tool): `cpack -G DEB` in a build folder,
# or scripts/package.
set(CPACK_PACKAGE_NAME "vantorel")
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Vantorel predicts where a repeater (amateur 2 m and 70 cm, marine VHF, GMRS) can be heard. "
  "It casts bearings from the site over public SRTM terrain, scores each point with a "
  "line-of-sight or a knife-edge diffraction model and draws the signal bands on a map.")
set(CPACK_PACKAGE_CONTACT "${VANTOREL_CONTACT_EMAIL}")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillmere <${VANTOREL_CONTACT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION "hamradio")
# Library dependencies are read from the binaries (the SVG and TLS plugins come with
# the linked Qt libraries); the window-system and positioning plugins and the
# certificates for the HTTPS downloads are not linked, so they are named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6positioning6-plugins, ca-certificates")
set(CPACK_STRIP_FILES ON)
include(CPack)
