# Where `cmake --install` puts each part, in the folders a Linux system looks in (below the prefix,
# /usr/local by default, /usr in the Debian packages):
#
#   lib/vst3/PULSKAR-16.vst3                     the VST3 bundle             component vst3
#   lib/lv2/PULSKAR-16.lv2                       the LV2 bundle              component lv2
#   bin/pulskar16                                the standalone              component standalone
#   bin/pulskar-render                           the offline renderer        component standalone
#   share/applications/pulskar16.desktop         the menu entry              component standalone
#   share/icons/hicolor/<N>x<N>/apps/pulskar16.png, .../scalable/apps/pulskar16.svg
#   share/man/man1/pulskar-render.1.gz, pulskar16.1.gz   the man pages       component standalone
#   share/bash-completion/completions/pulskar-render                        component standalone
#   share/doc/pulskar16/                         README, docs/*.md and *.png component doc
#   share/doc/pulskar16/LICENSE                  the licence                 component licence
#
# scripts/package.sh makes one Debian package of each plug-in component and one of the standalone
# with the documents; the licence is Debian's own copy there (debian/copyright points to it).
include(GNUInstallDirs)

set(PULSKAR_ARTEFACTS "${CMAKE_BINARY_DIR}/PULSKAR16_artefacts/$<CONFIG>")

# Plug-in folders are not multiarch: hosts look in lib/vst3 and lib/lv2 below the prefix.
install(DIRECTORY "${PULSKAR_ARTEFACTS}/VST3/PULSKAR-16.vst3" DESTINATION lib/vst3
        COMPONENT vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<TARGET_FILE_DIR:PULSKAR16_LV2>" DESTINATION lib/lv2
        COMPONENT lv2 USE_SOURCE_PERMISSIONS)

install(PROGRAMS "$<TARGET_FILE:PULSKAR16_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME pulskar16 COMPONENT standalone)
install(PROGRAMS "$<TARGET_FILE:pulskar_render>" DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME pulskar-render COMPONENT standalone)

install(FILES packaging/pulskar16.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT standalone)
foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES resources/icons/${size}x${size}/pulskar16.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT standalone)
endforeach()
install(FILES resources/icons/pulskar16.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT standalone)

# The man pages: the renderer's is made from its --help when it is built (tools/render/), the
# standalone's (it takes no options) is written by hand. Both are compressed here, as man expects
# of installed pages (gzip -n: the same bytes on every build).
find_program(PULSKAR_GZIP gzip REQUIRED)
set(PULSKAR_MAN_PAGES "")
foreach(page "${PULSKAR_RENDER_MAN}" "${CMAKE_SOURCE_DIR}/packaging/pulskar16.1")
    get_filename_component(name "${page}" NAME)
    set(compressed "${CMAKE_BINARY_DIR}/man/${name}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND "${PULSKAR_GZIP}" -9 -n -c "${page}" > "${compressed}"
        DEPENDS "${page}"
        VERBATIM)
    list(APPEND PULSKAR_MAN_PAGES "${compressed}")
endforeach()
add_custom_target(pulskar_render_man_gz ALL DEPENDS ${PULSKAR_MAN_PAGES})
add_dependencies(pulskar_render_man_gz pulskar_render_man)
install(FILES ${PULSKAR_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT standalone)

install(FILES tools/render/pulskar-render.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME pulskar-render COMPONENT standalone)

set(PULSKAR_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/pulskar16)
# README and the documents it links to, in the same places relative to it.
install(FILES README.md DESTINATION ${PULSKAR_DOCDIR} COMPONENT doc)
file(GLOB PULSKAR_DOC_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/docs/*.md" "${CMAKE_SOURCE_DIR}/docs/*.png")
install(FILES ${PULSKAR_DOC_FILES} DESTINATION ${PULSKAR_DOCDIR}/docs COMPONENT doc)
install(FILES LICENSE DESTINATION ${PULSKAR_DOCDIR} COMPONENT licence)
