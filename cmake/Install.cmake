# What "cmake --install" lays down, system style under the prefix (DESTDIR is
# honoured, so packagers can stage it):
#
#   lib/vst3/KOLT ZEPH.vst3                 the VST3 bundle
#   lib/lv2/KOLT ZEPH.lv2                   the LV2 bundle
#   bin/kolt-zeph                           the Standalone app
#   bin/zeph-render                         the offline renderer
#   share/applications/audio.kolt.zeph.desktop
#   share/icons/hicolor/scalable/apps/audio.kolt.zeph.svg
#   share/man/man1/zeph-render.1
#   share/doc/kolt-zeph/LICENSE             GPL-3.0-or-later
#
# "make install" puts the same files where a single user's hosts look (see
# scripts/user-install.sh).

include(GNUInstallDirs)

get_target_property(zeph_vst3_artefact KoltZeph_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(zeph_lv2_artefact KoltZeph_LV2 JUCE_PLUGIN_ARTEFACT_FILE)

# Hosts search lib/vst3 and lib/lv2 under /usr and /usr/local, whatever the
# distribution's own library folder (lib64, lib/x86_64-linux-gnu) is.
install(DIRECTORY "${zeph_vst3_artefact}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${zeph_lv2_artefact}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

# A command name without a space; the window keeps the product's name.
install(PROGRAMS "$<TARGET_FILE:KoltZeph_Standalone>" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME kolt-zeph)
install(TARGETS zeph-render RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

install(FILES packaging/audio.kolt.zeph.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES packaging/audio.kolt.zeph.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES packaging/zeph-render.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kolt-zeph")
