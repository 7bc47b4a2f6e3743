# Builds everything included after this file with the sanitizers named in KV_SANITIZE
# ("address,undefined" or "thread"), and hands the tests the runtime options that go with them.
#
# Qt and the system libraries are not rebuilt: their leaks and their hand-overs between threads
# are kept quiet by the suppression files in tests/sanitizers/, never our own.

set(KV_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined | address | undefined | thread (empty: none)")
set(KV_SANITIZER_ENV "")
set(KV_SANITIZER_LOG_DIR "")
if(NOT KV_SANITIZE)
    return()
endif()

string(REPLACE "," ";" kv_sanitizers "${KV_SANITIZE}")
foreach(s IN LISTS kv_sanitizers)
    if(NOT s MATCHES "^(address|undefined|thread)$")
        message(FATAL_ERROR "KV_SANITIZE: unknown sanitizer '${s}'")
    endif()
endforeach()
if("thread" IN_LIST kv_sanitizers AND "address" IN_LIST kv_sanitizers)
    message(FATAL_ERROR "KV_SANITIZE: thread and address cannot share one build")
endif()

set(kv_flags -fsanitize=${KV_SANITIZE} -fno-omit-frame-pointer)
if("undefined" IN_LIST kv_sanitizers)
    # Undefined behaviour ends the test at its first report instead of scrolling past.
    list(APPEND kv_flags -fno-sanitize-recover=undefined)
endif()
add_compile_options(${kv_flags})
add_link_options(-fsanitize=${KV_SANITIZE})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT "thread" IN_LIST kv_sanitizers)
    # Clang links its runtime statically into executables only, so a shared library's calls into it
    # stay open and --no-undefined refuses them. The runtime's shared form, as GCC uses, is linked
    # into the libraries as well and found where the compiler keeps it.
    add_link_options(-shared-libsan)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -fsanitize=${KV_SANITIZE} -shared-libsan
                    -print-runtime-dir OUTPUT_VARIABLE kv_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(LINKER:-rpath,${kv_runtime_dir})
endif()

option(KV_SANITIZER_SUPPRESSIONS "Keep the known reports about Qt and system libraries quiet" ON)
set(kv_lsan_supp /dev/null)
set(kv_tsan_supp /dev/null)
if(KV_SANITIZER_SUPPRESSIONS)
    set(kv_lsan_supp ${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp)
    set(kv_tsan_supp ${CMAKE_SOURCE_DIR}/tests/sanitizers/tsan.supp)
endif()
# Every process of a test (the test itself and any program it starts) writes its reports into
# this folder, one file per process, so a finding in a child that the test never looks at is
# not lost: scripts/test.sh fails when the folder is not empty after the run. Undefined
# behaviour in a build that also checks addresses is the exception: its runtime writes to the
# standard error only, where scripts/test.sh looks for it.
set(KV_SANITIZER_LOG_DIR ${CMAKE_BINARY_DIR}/sanitizer-logs)
file(MAKE_DIRECTORY ${KV_SANITIZER_LOG_DIR})
set(kv_log log_path=${KV_SANITIZER_LOG_DIR}/report:log_exe_name=1)

# Options that every program of the build must run with, wherever it is started from, are
# compiled into each executable (see the source for what they mend).
if("address" IN_LIST kv_sanitizers OR "thread" IN_LIST kv_sanitizers)
    add_library(kv_sanitizer_options OBJECT ${CMAKE_SOURCE_DIR}/tests/sanitizers/kvsanitizeroptions.cpp)
    link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:kv_sanitizer_options>")
endif()

if("address" IN_LIST kv_sanitizers)
    # allow_user_segv_handler: the crash reporter's own handlers replace the sanitizer's, so the
    # crash test's children still write their report and end with 128 + the signal.
    list(APPEND KV_SANITIZER_ENV
         "ASAN_OPTIONS=${kv_log}:detect_leaks=1:check_initialization_order=1:allow_user_segv_handler=1"
         "LSAN_OPTIONS=suppressions=${kv_lsan_supp}:print_suppressions=0")
endif()
if("undefined" IN_LIST kv_sanitizers)
    list(APPEND KV_SANITIZER_ENV "UBSAN_OPTIONS=${kv_log}:print_stacktrace=1:halt_on_error=1")
endif()
if("thread" IN_LIST kv_sanitizers)
    list(APPEND KV_SANITIZER_ENV
         "TSAN_OPTIONS=${kv_log}:ignore_noninstrumented_modules=1:second_deadlock_stack=1:history_size=7:die_after_fork=0:suppressions=${kv_tsan_supp}")
endif()
