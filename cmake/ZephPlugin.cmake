# The plug-in and the one core library that every front end links.
#
# juce_add_plugin makes "KoltZeph" a static library holding our code and the
# JUCE modules (the shared code); the format targets (KoltZeph_VST3, ...) only
# add their thin wrappers. Tests, the renderer and the benchmarks link the same
# "KoltZeph" library, so nothing of the instrument is compiled twice.

# The LV2 plug-in has a wrapper of its own (cmake/Lv2Plugin.cmake).
if(APPLE)
    set(ZEPH_FORMATS AU VST3 Standalone)
else()
    set(ZEPH_FORMATS VST3 Standalone)
endif()

set(ZEPH_LV2_URI "https://kolt.audio/plugins/zeph")

juce_add_plugin(KoltZeph
    COMPANY_NAME "Kolt Audio"
    COMPANY_WEBSITE "https://kolt.audio"
    PRODUCT_NAME "KOLT ZEPH"
    DESCRIPTION "Morphing wavetable synth"
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    PLUGIN_MANUFACTURER_CODE Kolt
    PLUGIN_CODE Zeph
    VST3_CATEGORIES Instrument Synth
    AU_MAIN_TYPE kAudioUnitType_MusicDevice
    # The factory is exported as KOLT_ZEPHAUFactory (beside JuceAUFactory).
    AU_EXPORT_PREFIX KOLT_ZEPHAU
    BUNDLE_ID audio.kolt.zeph
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${ZEPH_FORMATS})

target_sources(KoltZeph PRIVATE
    Source/Params.cpp
    Source/Presets.cpp
    Source/StateDecoder.cpp
    Source/OutputStage.cpp
    Source/PluginProcessor.cpp
    Source/ZephVoice.cpp
    Source/ZephSynthesiser.cpp
    Source/PluginEditor.cpp
    Source/kolt/ui/KoltLookAndFeel.cpp
    Source/kolt/ui/LabeledKnob.cpp
    Source/kolt/ui/MeterComponent.cpp)

target_include_directories(KoltZeph PUBLIC Source)

# The voice's and the output stage's loops over a run of samples compare and
# select floats. GCC keeps such selections as branches, and so will not
# vectorise the loop, as long as it must assume that a comparison could raise
# a floating-point exception flag. Nothing reads those flags; every result stays exactly as it
# is (clang assumes the same by default).
set_source_files_properties(Source/ZephVoice.cpp Source/OutputStage.cpp PROPERTIES COMPILE_OPTIONS -fno-trapping-math)

target_compile_definitions(KoltZeph
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        # A Debug build would print JUCE's version on stderr at start-up,
        # where the command-line tools keep their own messages.
        JUCE_DISABLE_JUCE_VERSION_PRINTING=1
        # Only WAV is written; Debian's JUCE ships no FLAC/Vorbis sources.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0)

target_link_libraries(KoltZeph
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Debian's JUCE uses the system's libpng and libjpeg in place of its own
# copies; the Windows cross-build brings static MinGW builds of them
# (scripts/windows-deps.sh) and zlib from Debian's MinGW package.
if(WIN32)
    set(ZEPH_WINDOWS_DEPS "" CACHE PATH "Where scripts/windows-deps.sh installed libpng and libjpeg")
    if(NOT EXISTS "${ZEPH_WINDOWS_DEPS}/include/jpeglib.h")
        message(FATAL_ERROR "Point ZEPH_WINDOWS_DEPS at the folder scripts/windows-deps.sh filled (make windows does)")
    endif()
    target_include_directories(KoltZeph SYSTEM PUBLIC "${ZEPH_WINDOWS_DEPS}/include")
    target_link_libraries(KoltZeph PUBLIC "${ZEPH_WINDOWS_DEPS}/lib/libpng16.a" "${ZEPH_WINDOWS_DEPS}/lib/libjpeg.a" z)
    # Only Windows' own DLLs beside the binaries: the compiler's runtimes go in.
    target_link_options(KoltZeph PUBLIC -static-libgcc -static-libstdc++ -static)
endif()

# glibc's vector maths library: the LFO computes its sines (kolt/syn/LfoSine.h)
# and the output stage its log-cosh (kolt/syn/LogCosh.h) several at a time with
# it where it is there, and one at a time elsewhere. Its cosh came with
# glibc 2.35.
find_library(ZEPH_LIBMVEC mvec)
if(ZEPH_LIBMVEC AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    target_compile_definitions(KoltZeph PUBLIC KOLT_SYN_HAVE_LIBMVEC=1)
    target_link_libraries(KoltZeph PUBLIC ${ZEPH_LIBMVEC})

    include(CheckLibraryExists)
    check_library_exists("${ZEPH_LIBMVEC}" _ZGVbN2v_cosh "" ZEPH_LIBMVEC_HAS_COSH)
    if(ZEPH_LIBMVEC_HAS_COSH)
        target_compile_definitions(KoltZeph PUBLIC KOLT_SYN_HAVE_LIBMVEC_COSH=1)
    endif()
endif()

# JUCE's headers are treated as system headers so that their own warnings
# (GCC 12's -Wdangling-pointer in juce_ListenerList.h among them) stay out of
# the build log, while every warning stays on for the instrument's code.
target_include_directories(KoltZeph SYSTEM PUBLIC "${JUCE_MODULES_DIR}")

# The module sources themselves are compiled as part of our targets, where the
# system-header rule does not reach the inlined ListenerList code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    file(GLOB juce_module_sources "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp")
    set_source_files_properties(${juce_module_sources} PROPERTIES COMPILE_OPTIONS "-Wno-dangling-pointer")
endif()


# The Standalone plays through JACK when a server runs, ALSA otherwise. JACK
# is loaded at run time (the framework opens libjack itself), so the app still
# starts on a machine without it; only the headers are needed to build.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_definitions(KoltZeph PRIVATE
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_JACK_CLIENT_NAME="KOLT ZEPH")
endif()

# The Standalone's own application: the framework's window, the choice of
# audio system at start, the no-output notice and the JACK MIDI input. All but
# the application class form a library, so that the tests exercise the code
# the app runs.
add_library(zeph-standalone-support STATIC
    Source/standalone/AudioOutputNotice.cpp
    Source/standalone/AudioStartup.cpp
    Source/standalone/ZephStandaloneWindow.cpp)
target_link_libraries(zeph-standalone-support PUBLIC KoltZeph)

# A JACK MIDI input beside JUCE's JACK device. Only JACK's headers are needed:
# libjack is loaded at run time.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(ZEPH_JACK_HEADERS REQUIRED jack)
    target_sources(zeph-standalone-support PRIVATE Source/standalone/JackMidiInput.cpp)
    target_include_directories(zeph-standalone-support SYSTEM PRIVATE ${ZEPH_JACK_HEADERS_INCLUDE_DIRS})
    target_link_libraries(zeph-standalone-support PUBLIC ${CMAKE_DL_LIBS})
    target_compile_definitions(zeph-standalone-support PUBLIC ZEPH_JACK_MIDI_INPUT=1)
endif()

target_sources(KoltZeph_Standalone PRIVATE Source/standalone/ZephStandaloneApp.cpp)
target_compile_definitions(KoltZeph_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_link_libraries(KoltZeph_Standalone PRIVATE zeph-standalone-support)
