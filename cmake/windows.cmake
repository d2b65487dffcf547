# The Windows build, cross-built with mingw-w64 and run under wine:
# GoogleTest built for Windows into this build folder, a wine prefix of the
# build folder that every test runs in, the Windows test set, and the rules
# for the installer and the zip.

# Every Windows program of this build runs in one wine prefix, made on
# first use (scripts/wine-run); CTest and the test listing at build time go
# through it too, as tests (--test: a program that wine failed to start is
# started again).
set(VORQUILL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "The wine prefix the Windows programs of this build run in")
set(VORQUILL_WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/wine-run)
if(CMAKE_CROSSCOMPILING)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "no wine found to run the Windows programs (make windows installs it)")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORQUILL_WINE_RUN} ${VORQUILL_WINE_PREFIX} --test)
endif()

# Each program's icon, version information and manifest, in a resource
# compiled by windres.
enable_language(RC)
set(VORQUILL_ICON ${PROJECT_SOURCE_DIR}/cmake/windows/vorquill.ico)
set(VORQUILL_COPYRIGHT "Copyright (C) 2026 Vorquill developers, MIT licence")
function(vorquill_windows_resources target description)
  set(NAME ${target})
  set(DESCRIPTION ${description})
  set(MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in ${MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS ${VORQUILL_ICON} ${MANIFEST})
endfunction()
vorquill_windows_resources(vorquill "Vorquill: sends single patches from a library to a Kawai K1")
vorquill_windows_resources(vorquill-library "vorquill-library: makes and exchanges Kawai K1 patch libraries")

# Where Add/Remove Programs sends a user who asks about Vorquill.
set(VORQUILL_URL "https://vorquill.invalid/" CACHE STRING "The web page the installer names for Vorquill")

# The installer and the zip of a set of programs: vorquill-VERSION-setup.exe
# and vorquill-VERSION-windows.zip (NAME in place of "vorquill"), each with
# the two programs, the README for Windows users (doc/README.windows.txt)
# and the licence. VORQUILL and
# LIBRARY_TOOL are the files installed as vorquill.exe and
# vorquill-library.exe; DEPENDS the targets that make them.
find_program(VORQUILL_MAKENSIS makensis)
set(VORQUILL_INSTALLER_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/windows/vorquill.nsi)
set(VORQUILL_TEXT_FILE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/windows/text_file.cmake)
set(VORQUILL_WINDOWS_README ${PROJECT_SOURCE_DIR}/doc/README.windows.txt)

function(vorquill_windows_packages target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "NAME;VORQUILL;LIBRARY_TOOL;DIRECTORY" "DEPENDS")
  if(NOT VORQUILL_MAKENSIS)
    message(FATAL_ERROR "makensis not found: the installer needs NSIS (make windows installs it)")
  endif()
  set(stem ${ARG_NAME}-${PROJECT_VERSION})
  set(setup ${ARG_DIRECTORY}/${stem}-setup.exe)
  set(zip ${ARG_DIRECTORY}/${stem}-windows.zip)
  set(staging ${ARG_DIRECTORY}/${stem}-files)
  set(folder ${staging}/${stem})
  # The text files with CR LF line ends, as Notepad shows them best; the
  # icon is the installer's own (the programs hold theirs), not installed.
  set(icon ${staging}/vorquill.ico)
  add_custom_command(
    OUTPUT ${folder}/README.txt ${folder}/LICENSE.txt ${folder}/vorquill.exe ${folder}/vorquill-library.exe ${icon}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${VORQUILL_ICON} ${icon}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${VORQUILL_WINDOWS_README} -DOUTPUT=${folder}/README.txt -P ${VORQUILL_TEXT_FILE_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${folder}/LICENSE.txt -P ${VORQUILL_TEXT_FILE_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E copy ${ARG_VORQUILL} ${folder}/vorquill.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${ARG_LIBRARY_TOOL} ${folder}/vorquill-library.exe
    # The debugging information stays in the build: an eighth of the size.
    COMMAND ${CMAKE_STRIP} --strip-debug ${folder}/vorquill.exe ${folder}/vorquill-library.exe
    DEPENDS ${ARG_DEPENDS} ${ARG_VORQUILL} ${ARG_LIBRARY_TOOL} ${VORQUILL_WINDOWS_README} ${PROJECT_SOURCE_DIR}/LICENSE
            ${VORQUILL_TEXT_FILE_SCRIPT} ${VORQUILL_ICON}
    COMMENT "Gathering the files of ${stem}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${setup}
    COMMAND ${VORQUILL_MAKENSIS} -V2 -WX -DVERSION=${PROJECT_VERSION} -DFILES=${folder} -DICON=${icon}
            -DOUTFILE=${setup} -DURL=${VORQUILL_URL} ${VORQUILL_INSTALLER_SCRIPT}
    DEPENDS ${folder}/README.txt ${folder}/LICENSE.txt ${folder}/vorquill.exe ${folder}/vorquill-library.exe ${icon}
            ${VORQUILL_INSTALLER_SCRIPT}
    COMMENT "Making the installer ${stem}-setup.exe"
    VERBATIM)
  add_custom_command(
    OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip ${stem}
    WORKING_DIRECTORY ${staging}
    DEPENDS ${folder}/README.txt ${folder}/LICENSE.txt ${folder}/vorquill.exe ${folder}/vorquill-library.exe
    COMMENT "Making ${stem}-windows.zip"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${setup} ${zip})
endfunction()

# The product's own installer and zip.
vorquill_windows_packages(vorquill_windows_packages
  NAME vorquill DIRECTORY ${PROJECT_BINARY_DIR}
  VORQUILL $<TARGET_FILE:vorquill> LIBRARY_TOOL $<TARGET_FILE:vorquill-library>
  DEPENDS vorquill vorquill-library)

# GoogleTest from Debian's source (package googletest), built once for
# Windows with this toolchain into a prefix of the build folder.
if(VORQUILL_TESTS)
  set(VORQUILL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source, built here for Windows")
  set(VORQUILL_GTEST_PREFIX ${CMAKE_BINARY_DIR}/googletest)
  find_package(GTest CONFIG QUIET PATHS ${VORQUILL_GTEST_PREFIX} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT GTest_FOUND)
    if(NOT EXISTS ${VORQUILL_GTEST_SOURCE}/CMakeLists.txt)
      message(FATAL_ERROR "no GoogleTest source in ${VORQUILL_GTEST_SOURCE} (make windows installs it)")
    endif()
    message(STATUS "Building GoogleTest for Windows into ${VORQUILL_GTEST_PREFIX}")
    set(gtest_build ${CMAKE_BINARY_DIR}/googletest-build)
    foreach(step
        "-S;${VORQUILL_GTEST_SOURCE};-B;${gtest_build};-G;${CMAKE_GENERATOR};-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE};-DCMAKE_BUILD_TYPE=Release;-DBUILD_GMOCK=OFF;-DCMAKE_INSTALL_PREFIX=${VORQUILL_GTEST_PREFIX}"
        "--build;${gtest_build};-j;2"
        "--install;${gtest_build}")
      execute_process(COMMAND ${CMAKE_COMMAND} ${step} RESULT_VARIABLE status OUTPUT_QUIET)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "building GoogleTest for Windows failed (cmake ${step})")
      endif()
    endforeach()
    find_package(GTest CONFIG REQUIRED PATHS ${VORQUILL_GTEST_PREFIX} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  endif()
  enable_testing()
  add_subdirectory(tests/windows)
endif()
