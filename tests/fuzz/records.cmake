# Harnesses of the records the device library hands the client and of the local record files.
# Their seeds come from kv_recordseeds below, run as: kv_recordseeds tests/fuzz/corpus

kv_fuzzer(devmsg
    SOURCES harness/fuzz_devmsg.cpp recordsupport.cpp recordsupport.h
    LIBS kv_devices
    # Device information and messages of a recorder of up to 64 channels: the analytics blocks
    # of 64 channels are the longest, 16 896 bytes.
    MAX_LEN 20000)

kv_fuzzer(paramrecords
    SOURCES harness/fuzz_paramrecords.cpp recordsupport.cpp recordsupport.h
    LIBS kv_remoteconfig
    # The longest page record is a camera channel's, 416 bytes.
    MAX_LEN 1024)

kv_fuzzer(recordsearch
    SOURCES harness/fuzz_recordsearch.cpp recordsupport.cpp recordsupport.h
    LIBS kv_playback
    # A day's search of a tile, a hundred segments, and a month of days.
    MAX_LEN 4096)

kv_fuzzer(recordfile
    SOURCES harness/fuzz_recordfile.cpp recordsupport.cpp recordsupport.h
    LIBS kv_localrecord
    # Record files cut short: the first seconds of a recording.
    MAX_LEN 65536)

if(NOT KV_FUZZ)
    add_executable(kv_recordseeds ${CMAKE_CURRENT_LIST_DIR}/recordseeds.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recordsupport.cpp ${CMAKE_CURRENT_LIST_DIR}/recordsupport.h)
    target_include_directories(kv_recordseeds PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(kv_recordseeds PRIVATE ${KV_QT_LIBS} QKVosAdapter)
endif()
