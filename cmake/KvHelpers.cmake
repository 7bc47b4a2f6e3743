# Helpers that keep each area's and each test's CMakeLists.txt to a line or two.

set(KV_QT_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Network Qt6::Xml Qt6::Multimedia Qt6::Svg)

# kv_add_area(NAME <area> [DEPENDS <targets>...] [SOURCES <files>...])
# Builds src/<area> as the shared library kv_<area>, laid beside the executable. Without SOURCES
# every .cpp/.h/.ui/.qrc below the calling folder is taken, so adding a class needs no edit here.
# Shared, so that each test executable links only its own code: a static copy of every area in
# each test costs gigabytes of disk and most of the build's time. The library must find every
# symbol it uses in the areas it names, which keeps dependencies running one way.
function(kv_add_area)
    cmake_parse_arguments(A "" "NAME" "DEPENDS;SOURCES" ${ARGN})
    if(NOT A_SOURCES)
        file(GLOB_RECURSE A_SOURCES CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    endif()
    add_library(kv_${A_NAME} SHARED ${A_SOURCES})
    target_include_directories(kv_${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kv_${A_NAME} PUBLIC ${KV_QT_LIBS} ${A_DEPENDS})
    target_link_options(kv_${A_NAME} PRIVATE LINKER:--no-undefined)
    set_target_properties(kv_${A_NAME} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR})
    kv_autogen_follows_sources(kv_${A_NAME} ${A_SOURCES})
    kv_precompiled_headers(kv_${A_NAME} areas)
endfunction()

# Ninja reruns moc only when a header it already knows changes, so a class added to an existing
# build tree (a new file, a merge) would never be moc'ed: an undefined vtable at link time. The
# list of sources is kept in the build tree; when it changes, the target's moc step is marked out
# of date.
function(kv_autogen_follows_sources target)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    string(JOIN "\n" content ${ARGN})
    set(previous "")
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL content)
        file(WRITE ${list_file} "${content}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

# kv_add_test(NAME tst_x SOURCES ... [DEPENDS ...] [ENV VAR=value...] [TIMEOUT s] [LABELS ...] [SHARDS n])
# One QtTest executable, run headless with a HOME of its own inside the build tree. Its labels are
# LABELS and those a folder gives all its tests (KV_TEST_LABELS). In a sanitizer
# build (KV_SANITIZE) it also gets the sanitizers' options; ENV comes last and may override them.
# With SHARDS, ctest runs the executable as n tests, tst_x-shard1 ... tst_x-shardn, side by side:
# each gets KV_TEST_SHARD=<i>/<n> and a HOME of its own, and runs its share of the rows (see
# KvTest::testShard), each within TIMEOUT.
function(kv_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS" "SOURCES;DEPENDS;ENV;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    kv_autogen_follows_sources(${T_NAME} ${T_SOURCES})
    kv_precompiled_headers(${T_NAME} tests)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test kv_testsupport kv_testexit ${T_DEPENDS})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KV_TEST_DIR})
    add_dependencies(${T_NAME} kv_program_folder_tests)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(KV_SANITIZE)
        # Instrumented code and the checked allocator run several times slower.
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
    endif()
    set(labels ${T_LABELS} ${KV_TEST_LABELS})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
    # Qt wants the runtime folder to be the user's alone, as the system makes it.
    file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(tests ${T_NAME})
    if(T_SHARDS GREATER 1)
        set(tests "")
        foreach(shard RANGE 1 ${T_SHARDS})
            list(APPEND tests ${T_NAME}-shard${shard})
        endforeach()
    endif()
    set(shard 0)
    foreach(test ${tests})
        math(EXPR shard "${shard} + 1")
        set(home ${CMAKE_BINARY_DIR}/test-home/${test})
        file(MAKE_DIRECTORY ${home})
        set(share "")
        if(T_SHARDS GREATER 1)
            set(share KV_TEST_SHARD=${shard}/${T_SHARDS})
        endif()
        set(env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime HOME=${home}
            KV_TEST_HOME=${home} XDG_CONFIG_HOME=${home}/.config QT_LOGGING_RULES=*.debug=false
            ${share} ${KV_SANITIZER_ENV} ${T_ENV})
        add_test(NAME ${test} COMMAND ${T_NAME} WORKING_DIRECTORY ${KV_TEST_DIR})
        # A clean tree has no record of how long each test ran: the time limit stands in for it, so
        # that the long tests start first and the short ones fill the cores around them.
        set_tests_properties(${test} PROPERTIES
            TIMEOUT ${T_TIMEOUT}
            COST ${T_TIMEOUT}
            LABELS "${labels}"
            ENVIRONMENT "${env}")
    endforeach()
endfunction()
