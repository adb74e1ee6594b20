# The project's CMake helpers, included by the top-level CMakeLists before any subsystem, so the
# order of add_subdirectory does not matter.

# Warning flags for the project's own targets (not for dependencies).
function(uninst_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow $<$<BOOL:${UNINST_WERROR}>:-Werror>)
endfunction()

# A program of ours that ships in out/<arch>/: warnings, the wide entry point.
function(uninst_program target)
    uninst_warnings(${target})
    target_link_options(${target} PRIVATE -municode)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${UNINST_OUT_DIR})
endfunction()

# Authenticode-signs a target's file after each link with the test certificate (test build only;
# the shipping build is signed by the vendor's release process).
function(uninst_sign target)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_SOURCE_DIR}/tools/sign-file ${UNINST_CERT_DIR} $<TARGET_FILE:${target}>
            VERBATIM)
    endif()
endfunction()

# A path of the build as the Windows programs under Wine see it: the test prefixes reach the host
# only through W: (the work tree) and, when the output folder lies outside it, O: (tools/wine-run).
function(uninst_wine_path out path)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE below_source)
    cmake_path(IS_PREFIX UNINST_OUT_ROOT "${path}" NORMALIZE below_out)
    if(below_source)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
        set(drive "W:")
    elseif(below_out)
        file(RELATIVE_PATH relative ${UNINST_OUT_ROOT} ${path})
        set(drive "O:")
    else()
        message(FATAL_ERROR "${path} is outside the work tree and the output folder: no test prefix reaches it")
    endif()
    # file(RELATIVE_PATH) drops a trailing slash that marks a folder.
    if(path MATCHES "/$" AND NOT relative STREQUAL "")
        string(APPEND relative "/")
    endif()
    string(REPLACE "/" "\\" converted "${drive}/${relative}")
    set(${out} "${converted}" PARENT_SCOPE)
endfunction()

# Defines NAME as a C string literal holding a build path as Wine programs see it: wide (L"...")
# unless NARROW is given.
function(uninst_define_wine_path target name path)
    cmake_parse_arguments(ARG "NARROW" "" "" ${ARGN})
    uninst_wine_path(converted "${path}")
    string(REPLACE "\\" "\\\\" literal "${converted}")
    set(prefix L)
    if(ARG_NARROW)
        set(prefix "")
    endif()
    target_compile_definitions(${target} PRIVATE "${name}=${prefix}\"${literal}\"")
endfunction()

# System libraries that are not KnownDLLs are delay-loaded: the loader would otherwise look for them
# in the program's own (temporary) folder before the program restricts the search to System32.
# delay_<name> stands in for <name> in target_link_libraries.
# The libraries are kept per version of the script that makes them, so a changed recipe remakes them.
file(SHA1 ${CMAKE_SOURCE_DIR}/tools/make-delaylib delaylib_recipe)
string(SUBSTRING ${delaylib_recipe} 0 12 delaylib_recipe)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/make-delaylib)
foreach(pair version:version.dll wintrust:wintrust.dll crypt32:crypt32.dll iphlpapi:iphlpapi.dll
             gdiplus:gdiplus.dll msimg32:msimg32.dll)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 name)
    list(GET pair 1 dll)
    set(delay_lib ${CMAKE_BINARY_DIR}/delay/${delaylib_recipe}/lib${name}-delay.a)
    if(NOT EXISTS ${delay_lib})
        execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/make-delaylib ${UNINST_TRIPLE} ${CMAKE_C_COMPILER}
                                ${name} ${dll} ${delay_lib}
                        RESULT_VARIABLE delay_rc)
        if(delay_rc)
            message(FATAL_ERROR "could not make the delay-load library of ${dll}")
        endif()
    endif()
    add_library(delay_${name} STATIC IMPORTED GLOBAL)
    set_target_properties(delay_${name} PROPERTIES IMPORTED_LOCATION ${delay_lib})
endforeach()

# The embedded configuration archive (LZMA2), packed once for every program that embeds it.
find_program(UNINST_7ZZ 7zz REQUIRED)
set(UNINST_SETUP_FILES
    ${CMAKE_SOURCE_DIR}/resources/setup/ziver.olvaneprj
    ${CMAKE_SOURCE_DIR}/resources/setup/UninstallRootDirFileList.xml)
set(UNINST_SETUP_ARCHIVE ${CMAKE_BINARY_DIR}/SetupConfig.7z)
add_custom_command(OUTPUT ${UNINST_SETUP_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${UNINST_SETUP_ARCHIVE}
    COMMAND ${UNINST_7ZZ} a -t7z -m0=LZMA2 -mx=9 -bso0 -bsp0 ${UNINST_SETUP_ARCHIVE} ${UNINST_SETUP_FILES}
    DEPENDS ${UNINST_SETUP_FILES}
    COMMENT "Packing the setup configuration"
    VERBATIM)
add_custom_target(uninst_setup_archive DEPENDS ${UNINST_SETUP_ARCHIVE})
configure_file(${CMAKE_SOURCE_DIR}/resources/SetupConfig.rc.in ${CMAKE_BINARY_DIR}/SetupConfig.rc @ONLY)
set(UNINST_SETUP_RC ${CMAKE_BINARY_DIR}/SetupConfig.rc)

# Embeds the configuration archive in a program (resource "SETUPCONFIG", 209).
function(uninst_embed_setup_config target)
    get_target_property(dir ${target} SOURCE_DIR)
    target_sources(${target} PRIVATE ${UNINST_SETUP_RC})
    set_source_files_properties(${UNINST_SETUP_RC} DIRECTORY ${dir} PROPERTIES OBJECT_DEPENDS ${UNINST_SETUP_ARCHIVE})
    add_dependencies(${target} uninst_setup_archive)
endfunction()

if(UNINST_BUILD_TESTS)
    enable_testing()
    find_package(GTest CONFIG REQUIRED)
    include(GoogleTest)
    # Every test entry of an executable, with the time-out that keeps CI from waiting on a hang.
    # LOCKS names the resources its tests hold (CTest runs no two tests holding one at a time). They
    # are set by a script of their own that CTest reads after the discovered tests: handed over
    # through the discovery's properties, a list of locks is flattened into name/value pairs and
    # every lock but the first is lost.
    function(uninst_add_gtest target)
        cmake_parse_arguments(ARG "" "" "LOCKS;PROPERTIES" ${ARGN})
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 120 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${ARG_PROPERTIES})
        if(ARG_LOCKS)
            set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_locks.cmake")
            file(WRITE "${script}"
                "if(${target}_TESTS)\n"
                "    set_tests_properties(\${${target}_TESTS} PROPERTIES RESOURCE_LOCK \"${ARG_LOCKS}\")\n"
                "endif()\n")
            set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
        endif()
    endfunction()

    # The shipping build's Uninstall.exe and archive engine, which some tests read: rebuilt through
    # its own tree (made by the Makefile) before them, so they never see a stale or missing file.
    set(UNINST_I686_BUILD_DIR "" CACHE PATH "The shipping (i686) build tree, for the tests that read its output")
    if(NOT EXISTS "${UNINST_I686_BUILD_DIR}/CMakeCache.txt")
        message(FATAL_ERROR "UNINST_I686_BUILD_DIR must name a configured i686 build tree (make build-x86_64 makes one)")
    endif()
    add_custom_target(uninst_shipping_uninstall
        COMMAND ${CMAKE_COMMAND} --build ${UNINST_I686_BUILD_DIR} --target Uninstall uninst_archive_engine
        COMMENT "Bringing the shipping build's Uninstall.exe and 7z.dll up to date"
        VERBATIM)

    # The golden images of one subsystem's UI tests, for the layered-window test support
    # (ui/layer/tests): an object library, so the support finds the folder whatever the link order.
    function(uninst_ui_golden_set name folder)
        add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/ui/layer/tests/GoldenFolder.cpp)
        uninst_warnings(${name})
        uninst_define_wine_path(${name} UNINST_GOLDEN_DIR ${folder} NARROW)
    endfunction()
endif()
