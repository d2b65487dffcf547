# `make deb`: a Debian package through CPack, with the dependencies that
# dpkg-shlibdeps finds in the binaries.
set(VORQUILL_MAINTAINER "Vorquill developers <maintainers@vorquill.invalid>"
    CACHE STRING "The maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorquill)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VORQUILL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send single patches from a patch library to a Kawai K1")
# Lines of at most 80 columns, as the control file shows them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Vorquill is a text-mode program that sends single-voice patches from a\n"
       "patch library on disk to a Kawai K1, K1m or K1r synthesizer, one at a\n"
       "time, and shows the K1's answer. It talks to the K1 through an ALSA raw\n"
       "MIDI port, a MIDI device file, a serial MIDI adapter or an MPU-401.\n"
       "vorquill-library makes libraries from SysEx and MIDI files, checks,\n"
       "lists and exports them, and backs up, writes whole banks of, restores\n"
       "and compares a K1's memory, checking every answer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package takes the files of our one component: its install manifest is
# then install_manifest_vorquill.txt, and the one of `make install`, which
# `make uninstall` reads, stays as it was.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};vorquill;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORQUILL_MAINTAINER})
include(CPack)
