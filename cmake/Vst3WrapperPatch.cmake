# JUCE's VST3 wrapper, with a patch of ours applied.
#
# JUCE 7.0.5's wrapper calls the host back from inside the host's own calls:
# setComponentState ends with a restartComponent, a program chosen through the
# program parameter sends performEdit for every value it sets, and a restart
# request made on the message thread (a host thread, once an editor is open on
# Linux) is sent at once. Ardour 7.3 holds a lock of its own around those calls
# that restartComponent takes again, and freezes for good. The patch defers
# every restart to the message loop and takes a host's program change into the
# controller silently, asking the host to read the values back after its call.
#
# The wrapper is copied into the build folder and patched there at configure
# time; a JUCE whose wrapper the patch no longer fits stops the configure, so
# the patch is looked at again rather than silently dropped.

set(ZEPH_VST3_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7-vst3-wrapper-no-reentrant-host-calls.patch")

function(zeph_patch_vst3_wrapper)
    if(NOT TARGET juce_audio_plugin_client_VST3)
        return()
    endif()

    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(patched_dir "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")
    set(original "${client_dir}/VST3/juce_VST3_Wrapper.cpp")

    find_program(ZEPH_PATCH_PROGRAM patch REQUIRED)

    # The wrapper is kept with Windows line ends; the patch is plain text.
    file(READ "${original}" wrapper_text)
    string(REPLACE "\r\n" "\n" wrapper_text "${wrapper_text}")
    set(staging_dir "${CMAKE_BINARY_DIR}/juce-patched-staging")
    file(WRITE "${staging_dir}/juce_VST3_Wrapper.cpp" "${wrapper_text}")

    execute_process(
        COMMAND "${ZEPH_PATCH_PROGRAM}" --batch --forward --quiet -p1 -i "${ZEPH_VST3_WRAPPER_PATCH}"
        WORKING_DIRECTORY "${staging_dir}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "The VST3 wrapper patch does not apply to ${original}:\n${patch_output}\n"
                            "Look at ${ZEPH_VST3_WRAPPER_PATCH} again for this JUCE.")
    endif()

    # Only a changed result touches the copy the build compiles.
    file(MAKE_DIRECTORY "${patched_dir}/VST3")
    file(COPY_FILE "${staging_dir}/juce_VST3_Wrapper.cpp" "${patched_dir}/VST3/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)

    # The wrapper includes its neighbours by relative path.
    file(COPY "${client_dir}/utility" DESTINATION "${patched_dir}")
    file(COPY "${client_dir}/juce_audio_plugin_client_VST3.cpp" DESTINATION "${patched_dir}")

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$" "${patched_dir}/juce_audio_plugin_client_VST3.cpp")
    if(NOT sources MATCHES "juce-patched")
        message(FATAL_ERROR "JUCE's VST3 wrapper target no longer names juce_audio_plugin_client_VST3.cpp")
    endif()
    set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${sources}")

    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${ZEPH_VST3_WRAPPER_PATCH}" "${original}")
endfunction()

zeph_patch_vst3_wrapper()
