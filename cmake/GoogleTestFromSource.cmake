# GoogleTest for a cross build: Debian's libraries are built for the build machine only, so its
# source package (/usr/src/googletest) is built with the cross compiler; it names its targets
# GTest::gtest and GTest::gtest_main, as find_package(GTest) does.
set(PIMBROOK_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest sources, built when cross-compiling (Debian package googletest)")
if(NOT EXISTS ${PIMBROOK_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${PIMBROOK_GTEST_SOURCE_DIR} "
                      "(Debian package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# The project's warnings are for its own code.
get_directory_property(pimbrook_own_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${PIMBROOK_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${pimbrook_own_options}")
