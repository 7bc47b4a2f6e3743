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

# Most of a Qt source's compile time is parsing the same Qt headers again. They are parsed once,
# into one precompiled header that every area library and every test reuses (kv_pch, made by
# kv_add_precompiled_header_host() once the build's flags are final: a precompiled header is only
# taken by code compiled with the same flags). Switched off, the build is the same, only slower.
option(KV_PRECOMPILED_HEADERS "Parse Qt's headers once for all targets" ON)

function(kv_add_precompiled_header_host)
    if(NOT KV_PRECOMPILED_HEADERS)
        return()
    endif()
    set(stub ${CMAKE_BINARY_DIR}/kv_pch.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// The host of the shared precompiled header.\n")
    add_library(kv_pch STATIC ${stub})
    # The fewest modules: a macro defined for the header must be defined for all that reuse it.
    target_link_libraries(kv_pch PRIVATE Qt6::Widgets)
    # Headers most sources include. Not the module headers: they would declare everything of Qt in
    # every source (the X11 "Display" of the platform interfaces, too) and make the header twice
    # as large to load.
    target_precompile_headers(kv_pch PRIVATE
        <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QLoggingCategory>
        <QMap> <QMutex> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QVariant>
        <QCheckBox> <QComboBox> <QFrame> <QGridLayout> <QHBoxLayout> <QIcon> <QLabel> <QLineEdit>
        <QMouseEvent> <QPainter> <QPixmap> <QPushButton> <QToolButton> <QVBoxLayout> <QWidget>)
    # A header that does not fit the flags of the code that reuses it is silently parsed again.
    add_compile_options(-Winvalid-pch)
endfunction()

# kv_use_precompiled_headers(<target>): the target reuses the shared precompiled header.
function(kv_use_precompiled_headers target)
    if(TARGET kv_pch)
        target_precompile_headers(${target} REUSE_FROM kv_pch)
    endif()
endfunction()
