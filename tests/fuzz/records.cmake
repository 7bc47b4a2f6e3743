# Harnesses of the records the device library hands the client and of the local record files.
# Their seeds come from kv_recordseeds below, run as: kv_recordseeds tests/fuzz/corpus

kv_fuzzer(devmsg
    SOURCES harness/fuzz_devmsg.cpp recordsupport.cpp recordsupport.h
    LIBS kv_devices
    # Device information and messages of a recorder of up to 64 channels: the analytics blocks
    # of 64 channels are the longest, 16 896 bytes.
    MAX_LEN 20000)

kv_fuzzer(paramrecords
    # The record readers the pages share, built on their own: the whole configuration library
    # would bring most of the client into the fuzzing build, which CI builds from scratch.
    SOURCES harness/fuzz_paramrecords.cpp recordsupport.cpp recordsupport.h
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/common/rubberwidget.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/common/rubberwidget.h
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/frame/remotetest.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/frame/paramdlg.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/frame/paramdlg.h
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/frame/paramtracking.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/frame/paramtracking.h
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/nvrpages/alarmrecords.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/nvrpages/analyticsrecords.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/nvrpages/ipcchannelrecord.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/nvrpages/motionrecord.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/nvrpages/networkrecord.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/nvrpages/nvrstreamrecord.cpp
    LIBS kv_widgets QKVosAdapter
    # The longest page record is a camera channel's, 416 bytes.
    MAX_LEN 1024)

kv_fuzzer(recordsearch
    # The search rules and the time ruler on their own, for the same reason.
    SOURCES harness/fuzz_recordsearch.cpp recordsupport.cpp recordsupport.h
            ${CMAKE_SOURCE_DIR}/src/playback/kvplaybackrules.cpp
            ${CMAKE_SOURCE_DIR}/src/playback/kvplaybackrules.h
            ${CMAKE_SOURCE_DIR}/src/playback/kvrecordentry.cpp
            ${CMAKE_SOURCE_DIR}/src/playback/widget_playback_timectrl.cpp
            ${CMAKE_SOURCE_DIR}/src/playback/widget_playback_timectrl.h
    LIBS kv_devices kv_widgets
    # A day's search of a tile, a hundred segments, and a month of days.
    MAX_LEN 4096)

kv_fuzzer(recordfile
    # The index's time probe on its own: the local record library brings playback, device
    # management and most of the client with it.
    SOURCES harness/fuzz_recordfile.cpp recordsupport.cpp recordsupport.h
            ${CMAKE_SOURCE_DIR}/src/localrecord/kvrecordfiletimes.cpp
            ${CMAKE_SOURCE_DIR}/src/localrecord/kvrecordfiletimes.h
    LIBS kv_common QKVosAdapter
    # Record files cut short: the first seconds of a recording.
    MAX_LEN 65536)

if(NOT KV_FUZZ)
    add_executable(kv_recordseeds ${CMAKE_CURRENT_LIST_DIR}/recordseeds.cpp
        ${CMAKE_CURRENT_LIST_DIR}/recordsupport.cpp ${CMAKE_CURRENT_LIST_DIR}/recordsupport.h)
    target_include_directories(kv_recordseeds PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(kv_recordseeds PRIVATE ${KV_QT_LIBS} QKVosAdapter)
endif()
