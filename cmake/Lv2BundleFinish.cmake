# Completes the LV2 bundle that JUCE's helper has just written (run with -P
# after each build of the LV2 target).
#
#   -DBUNDLE_DIR=<the .lv2 folder> -DPLUGIN_URI=<URI> -DPLUGIN_VERSION=<x.y.z>
#
# JUCE describes each parameter's range but not what its values mean, so hosts
# print a bare number for a cutoff in hertz and move its slider linearly
# across 20 Hz to 20 kHz. zeph.ttl adds the units and the logarithmic
# property, and the manifest points hosts at it. JUCE also writes the maker's
# e-mail even when there is none, as "<>", which RDF readers resolve to the
# bundle's own file path; that line is dropped.

foreach(required BUNDLE_DIR PLUGIN_URI PLUGIN_VERSION)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "Lv2BundleFinish.cmake needs -D${required}=...")
    endif()
endforeach()

set(manifest "${BUNDLE_DIR}/manifest.ttl")
set(dsp "${BUNDLE_DIR}/dsp.ttl")
foreach(ttl "${manifest}" "${dsp}")
    if(NOT EXISTS "${ttl}")
        message(FATAL_ERROR "${ttl} is missing: JUCE's LV2 helper did not run")
    endif()
endforeach()

# Parameter ID, unit, whether its slider should move logarithmically. The
# 0..1 parameters that the editor shows as percent have no unit: declaring
# percent on a 0..1 range makes hosts print "0.6 %".
set(zeph_parameter_meanings
    "lforate|hz|linear"
    "cutoff|hz|logarithmic"
    "attack|s|logarithmic"
    "decay|s|logarithmic"
    "release|s|logarithmic"
    "volume|db|linear")

string(REPLACE "." ";" version_parts "${PLUGIN_VERSION}")
list(LENGTH version_parts version_part_count)
if(NOT version_part_count EQUAL 3)
    message(FATAL_ERROR "PLUGIN_VERSION must be major.minor.micro, not '${PLUGIN_VERSION}'")
endif()
list(GET version_parts 1 minor_version)
list(GET version_parts 2 micro_version)

file(READ "${dsp}" dsp_text)
string(REGEX REPLACE "[\t ]*foaf:mbox <[^>]*> ;\n" "" dsp_text "${dsp_text}")
file(WRITE "${dsp}" "${dsp_text}")

set(zeph_ttl
"@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .

")
foreach(entry IN LISTS zeph_parameter_meanings)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 parameter_id)
    list(GET fields 1 unit)
    list(GET fields 2 scale)
    string(APPEND zeph_ttl "<${PLUGIN_URI}:${parameter_id}>\n\tunits:unit units:${unit}")
    if(scale STREQUAL "logarithmic")
        string(APPEND zeph_ttl " ;\n\tlv2:portProperty pprop:logarithmic")
    endif()
    string(APPEND zeph_ttl " .\n\n")
endforeach()

# JUCE 7 already states the version in dsp.ttl, from the same project version;
# a second statement would leave hosts to pick one of two.
if(NOT dsp_text MATCHES "lv2:minorVersion")
    string(APPEND zeph_ttl "<${PLUGIN_URI}>\n\tlv2:minorVersion ${minor_version} ;\n\tlv2:microVersion ${micro_version} .\n")
endif()
file(WRITE "${BUNDLE_DIR}/zeph.ttl" "${zeph_ttl}")

file(READ "${manifest}" manifest_text)
if(NOT manifest_text MATCHES "<zeph.ttl>")
    file(APPEND "${manifest}" "\n<${PLUGIN_URI}>\n\trdfs:seeAlso <zeph.ttl> .\n")
endif()
