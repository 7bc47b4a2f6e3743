# What keeps the build short: it is part of the product, since CI gives the whole run twenty
# minutes on eight cores and an hour on two. Nothing here is required: each piece is taken when
# the machine has it.

# ccache, when installed, makes a rebuild of unchanged sources free. A source that uses a
# precompiled header is cached only when ccache may overlook the header's defines and time
# macros, so those are added to the sloppiness the user's configuration already allows.
find_program(KV_CCACHE ccache)
if(KV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    execute_process(COMMAND ${KV_CCACHE} --get-config sloppiness
                    OUTPUT_VARIABLE kv_sloppiness OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE " " "" kv_sloppiness "${kv_sloppiness}")
    string(REPLACE "," ";" kv_sloppiness "${kv_sloppiness}")
    list(APPEND kv_sloppiness pch_defines time_macros)
    list(REMOVE_ITEM kv_sloppiness "")
    list(REMOVE_DUPLICATES kv_sloppiness)
    string(JOIN "," kv_sloppiness ${kv_sloppiness})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=${kv_sloppiness} ${KV_CCACHE})
endif()

# A faster linker than the system's default one, when the compiler can use it.
include(CheckLinkerFlag)
foreach(linker IN ITEMS mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} KV_LINKER_${linker})
    if(KV_LINKER_${linker})
        add_link_options(-fuse-ld=${linker})
        break()
    endif()
endforeach()

# Debug information: full by default; "1" (line tables only, enough for a sanitizer's or a
# debugger's stack trace) compiles and links faster and is what CI asks for.
set(KV_DEBUG_LEVEL "" CACHE STRING "Debug information level: empty for the build type's own, or 0..3")
if(NOT KV_DEBUG_LEVEL STREQUAL "")
    foreach(type IN ITEMS DEBUG RELWITHDEBINFO)
        string(REGEX REPLACE "(^| )-g[0-9]?( |$)" " " CMAKE_CXX_FLAGS_${type} "${CMAKE_CXX_FLAGS_${type}}")
        string(APPEND CMAKE_CXX_FLAGS_${type} " -g${KV_DEBUG_LEVEL}")
    endforeach()
endif()

# A target's moc step waits only for the code generators, not for the libraries it links: a test
# is compiled while the areas it tests are still being built.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# Precompiled headers: most of a source's compile time is spent parsing the same Qt headers
# (cmake/pch/). They are parsed once per kind of target and every target of that kind reuses
# the result. A precompiled header is only usable with the flags and defines it was built with,
# so each kind has a target of its own that builds nothing else: "areas" for the shared
# libraries, "programs" for the other executables, and "tests" once per test folder, since QtTest
# names the test's own folders in defines.
#
# GCC's precompiled header of these headers is a memory image of some 200 MB that every source
# maps and reads again: on a machine without a warm cache a GCC build with them took twice the
# time of one without (most of it in the system), so GCC builds without them unless asked.
# Clang loads only what a source uses from its header, which still pays there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(kv_pch_default OFF)
else()
    set(kv_pch_default ON)
endif()
option(KV_PRECOMPILED_HEADERS "Parse the common Qt headers once per kind of target" ${kv_pch_default})
set(KV_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# kv_precompiled_headers(<target> areas|programs|tests)
function(kv_precompiled_headers target kind)
    if(NOT KV_PRECOMPILED_HEADERS)
        return()
    endif()
    # The header's build must define no Qt module that one of its users lacks (GCC then refuses
    # the header), nor lack one that changes what the header holds for a user: QtTest leaves out
    # its network helpers without QtNetwork, so tests get every module our targets may link.
    set(libs Qt6::Core Qt6::Gui Qt6::Widgets)
    set(header ${KV_PCH_DIR}/kvqtheaders.h)
    set(owner kv_pch_${kind})
    if(kind STREQUAL "tests")
        set(libs ${KV_QT_LIBS} Qt6::Test)
        set(header ${KV_PCH_DIR}/kvqttestheaders.h)
        file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        string(MAKE_C_IDENTIFIER "${folder}" folder)
        string(APPEND owner _${folder})
    elseif(NOT kind MATCHES "^(areas|programs)$")
        message(FATAL_ERROR "kv_precompiled_headers: unknown kind '${kind}'")
    endif()
    if(NOT TARGET ${owner})
        set(empty ${CMAKE_BINARY_DIR}/kv_pch/empty.cpp)
        file(CONFIGURE OUTPUT ${empty} CONTENT "")
        add_library(${owner} OBJECT ${empty})
        target_link_libraries(${owner} PRIVATE ${libs})
        set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        if(kind STREQUAL "areas")
            set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        else()
            # Executables are compiled as position-independent executables, which a precompiled
            # header must match; an object library would otherwise get the shared libraries' flag.
            set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
            target_compile_options(${owner} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
        endif()
        if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            # Without the headers' times in it, a precompiled header that ccache hands to another
            # build folder or checkout is still accepted there.
            target_compile_options(${owner} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
        endif()
        target_precompile_headers(${owner} PRIVATE ${header})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    if(kind STREQUAL "tests")
        # A test links every module its header was built with, so that it has the same defines.
        target_link_libraries(${target} PRIVATE ${libs})
    endif()
endfunction()

# moc reads every header the header it works on includes, down to the standard library's, which
# Qt's headers pull in by the hundred: that is most of what a moc run costs, and a third of a
# clean build's time went to moc. What moc writes depends on the classes Qt's headers and ours
# declare, never on the standard library's, so moc runs through a wrapper that leaves the
# compiler's own include folders out of what AUTOMOC hands it.
option(KV_LEAN_MOC "Run moc without the compiler's own include folders" ON)
if(KV_LEAN_MOC AND TARGET Qt6::moc)
    get_target_property(kv_moc Qt6::moc LOCATION)
    set(kv_moc_skipped "")
    foreach(folder IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        list(APPEND kv_moc_skipped "\"-I${folder}\"")
    endforeach()
    list(JOIN kv_moc_skipped "|" kv_moc_skipped)
    if(kv_moc AND kv_moc_skipped)
        set(KV_LEAN_MOC_WRAPPER ${CMAKE_BINARY_DIR}/kv_moc/moc)
        configure_file(${CMAKE_CURRENT_LIST_DIR}/kvmoc.sh.in ${KV_LEAN_MOC_WRAPPER} @ONLY
                       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                        WORLD_READ WORLD_EXECUTE)
        # Once every folder has been read, every target that runs moc gets the wrapper.
        function(kv_lean_moc_in directory)
            get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
            foreach(target IN LISTS targets)
                get_target_property(automoc ${target} AUTOMOC)
                if(automoc)
                    set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${KV_LEAN_MOC_WRAPPER})
                endif()
            endforeach()
            get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
            foreach(folder IN LISTS folders)
                kv_lean_moc_in(${folder})
            endforeach()
        endfunction()
        cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kv_lean_moc_in ${CMAKE_SOURCE_DIR})
    endif()
endif()
