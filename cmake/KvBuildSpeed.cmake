# What keeps the build short: it is part of the product, since CI gives the whole run twenty
# minutes on eight cores and an hour on two. Nothing here is required: each piece is taken when
# the machine has it.

# ccache, when installed, makes a rebuild of unchanged sources free.
find_program(KV_CCACHE ccache)
if(KV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${KV_CCACHE})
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
