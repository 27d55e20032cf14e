# The LV2 plug-in, on a wrapper of our own (Source/lv2): one input control
# port per parameter, the factory programs as presets, the state as the
# processor saves it and the editor as an embedded X11 UI. The bundle's
# description is written by zeph-lv2-ttl from the parameter table and the
# programs after each link, so nothing in it is kept by hand.
#
#   KOLT ZEPH.lv2/manifest.ttl   the plug-in, its UI and presets, and where they are described
#   KOLT ZEPH.lv2/zeph.ttl       ports, features, the UI
#   KOLT ZEPH.lv2/presets.ttl    the seven factory presets
#   KOLT ZEPH.lv2/zeph.so        plug-in and UI

# The LV2 wrapper's code, linked by the plug-in's binary and by the tests and
# the real-time harness that drive it directly.
add_library(zeph-lv2 STATIC
    Source/lv2/Lv2Description.cpp
    Source/lv2/Lv2MessageLoop.cpp
    Source/lv2/Lv2Plugin.cpp
    Source/lv2/Lv2Ui.cpp)
target_link_libraries(zeph-lv2 PUBLIC KoltZeph)
# The LV2 headers that come with the framework.
target_include_directories(zeph-lv2 SYSTEM PUBLIC
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK/lv2")
string(REPLACE "." ";" zeph_version_parts "${PROJECT_VERSION}")
list(GET zeph_version_parts 1 zeph_version_minor)
list(GET zeph_version_parts 2 zeph_version_micro)
target_compile_definitions(zeph-lv2 PUBLIC
    ZEPH_LV2_URI="${ZEPH_LV2_URI}"
    ZEPH_VERSION_MINOR=${zeph_version_minor}
    ZEPH_VERSION_MICRO=${zeph_version_micro})
set_target_properties(zeph-lv2 PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)

# JUCE's own plug-in targets sit in KoltZeph_artefacts/<config>/<format>/.
get_target_property(zeph_vst3_artefact KoltZeph_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_filename_component(zeph_artefacts_dir "${zeph_vst3_artefact}" DIRECTORY)
get_filename_component(zeph_artefacts_dir "${zeph_artefacts_dir}" DIRECTORY)
set(zeph_lv2_bundle "${zeph_artefacts_dir}/LV2/KOLT ZEPH.lv2")

add_library(KoltZeph_LV2 MODULE Source/lv2/Lv2Entry.cpp)
target_link_libraries(KoltZeph_LV2 PRIVATE zeph-lv2)
set_target_properties(KoltZeph_LV2 PROPERTIES
    PREFIX ""
    OUTPUT_NAME zeph
    LIBRARY_OUTPUT_DIRECTORY "${zeph_lv2_bundle}"
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden
    # The same name JUCE's plug-in targets give their bundles, which the
    # install rules and the tests read.
    JUCE_PLUGIN_ARTEFACT_FILE "${zeph_lv2_bundle}")
# Only the two entry points leave the binary: none of the framework's
# symbols can meet another copy of it in the host's process.
target_link_options(KoltZeph_LV2 PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)

# A build folder that once held the bundle JUCE's wrapper made still has its
# files; the install would copy them along.
add_custom_command(TARGET KoltZeph_LV2 POST_BUILD
    COMMAND zeph-lv2-ttl "${zeph_lv2_bundle}" "$<TARGET_FILE_NAME:KoltZeph_LV2>"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${zeph_lv2_bundle}/dsp.ttl" "${zeph_lv2_bundle}/ui.ttl"
            "${zeph_lv2_bundle}/libKOLT ZEPH.so"
    VERBATIM)
