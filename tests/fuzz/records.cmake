# Harnesses of the records the device library hands the client and of the local record files.
# Their seeds come from kv_recordseeds below, run as: kv_recordseeds tests/fuzz/corpus

kv_fuzzer(devmsg
    # The device and the few files it reads with, built on their own: the device library brings
    # the group tree, its models and most of the widgets into the fuzzing build, which CI builds
    # from scratch.
    SOURCES harness/fuzz_devmsg.cpp recordsupport.cpp recordsupport.h
            ${CMAKE_SOURCE_DIR}/src/devices/kvdevice.cpp ${CMAKE_SOURCE_DIR}/src/devices/kvdevice.h
            ${CMAKE_SOURCE_DIR}/src/devices/kvalarmrecordreader.cpp
            ${CMAKE_SOURCE_DIR}/src/devices/kvalarmrecordreader.h
            ${CMAKE_SOURCE_DIR}/src/devices/kvmodel_base.cpp ${CMAKE_SOURCE_DIR}/src/devices/kvmodel_base.h
            ${CMAKE_SOURCE_DIR}/src/devices/kvdeviceconfig.cpp
            ${CMAKE_SOURCE_DIR}/src/devices/kvdevicetable.cpp
            ${CMAKE_SOURCE_DIR}/src/devices/kvinanalysis.cpp ${CMAKE_SOURCE_DIR}/src/devices/kvinanalysis.h
            ${CMAKE_SOURCE_DIR}/src/devices/kvvirtualchannel.cpp
            ${CMAKE_SOURCE_DIR}/src/devices/kvvirtualchannel.h
            ${CMAKE_SOURCE_DIR}/src/devices/kvvirtualchanneltable.cpp
            ${CMAKE_SOURCE_DIR}/src/widgets/model_msghelper.cpp
            ${CMAKE_SOURCE_DIR}/src/widgets/model_msghelper.h
            ${CMAKE_SOURCE_DIR}/src/widgets/widget_popup.cpp ${CMAKE_SOURCE_DIR}/src/widgets/widget_popup.h
            ${CMAKE_SOURCE_DIR}/src/widgets/picture_label.cpp ${CMAKE_SOURCE_DIR}/src/widgets/picture_label.h
            ${CMAKE_SOURCE_DIR}/src/widgets/kvwidgetslog.cpp
    LIBS kv_common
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
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/pages/hddrecord.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/pages/schedulerecord.cpp
            ${CMAKE_SOURCE_DIR}/src/remoteconfig/pages/usersrecord.cpp
            ${CMAKE_SOURCE_DIR}/src/widgets/widget_dialogbase.cpp
            ${CMAKE_SOURCE_DIR}/src/widgets/widget_dialogbase.h
            ${CMAKE_SOURCE_DIR}/src/widgets/kvcombobox.cpp ${CMAKE_SOURCE_DIR}/src/widgets/kvcombobox.h
            ${CMAKE_SOURCE_DIR}/src/widgets/kvitemdelegate.cpp
            ${CMAKE_SOURCE_DIR}/src/widgets/kvitemdelegate.h
            ${CMAKE_SOURCE_DIR}/src/widgets/kvdelegatepainting.cpp
    LIBS kv_common
    # The longest page record is a camera channel's, 416 bytes; a disk list of twelve disks is
    # its 528-byte header and 480 bytes of items.
    MAX_LEN 1024)

kv_fuzzer(recordsearch
    # The search rules, the time ruler and the calendar on their own, for the same reason.
    SOURCES harness/fuzz_recordsearch.cpp recordsupport.cpp recordsupport.h
            ${CMAKE_SOURCE_DIR}/src/playback/kvplaybackrules.cpp
            ${CMAKE_SOURCE_DIR}/src/playback/kvplaybackrules.h
            ${CMAKE_SOURCE_DIR}/src/playback/kvrecordentry.cpp
            ${CMAKE_SOURCE_DIR}/src/playback/widget_playback_timectrl.cpp
            ${CMAKE_SOURCE_DIR}/src/playback/widget_playback_timectrl.h
            ${CMAKE_SOURCE_DIR}/src/widgets/kvcalendar.cpp ${CMAKE_SOURCE_DIR}/src/widgets/kvcalendar.h
            ${CMAKE_SOURCE_DIR}/src/widgets/kvcalendarbutton.cpp
            ${CMAKE_SOURCE_DIR}/src/widgets/kvcalendarbutton.h
    LIBS kv_common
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
