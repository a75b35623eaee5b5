# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the -posix flavour: the -win32
# one has no std::thread or std::mutex). Tests run under wine through NORVO_WINE_RUNNER.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
# NORVO_WINDOWS_DEPS: the install folders of the cross-built expat and GoogleTest.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${NORVO_WINDOWS_DEPS})
# Programs come from the build machine; headers and libraries only from the target's tree
# and the folders the build script names (expat, GoogleTest).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every program a test starts is a Windows program: CMake runs them through wine.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
endif()
