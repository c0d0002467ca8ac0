# `make package`: one Debian package with the program, px550ctl and px550-sim, a desktop entry,
# the program icon rendered from its code at build time, AppStream metadata and man pages made
# from the tools' --help. Included last from the top-level CMakeLists.txt.
include(GNUInstallDirs)

set(PX550_APP_ID org.px550.PX550)
set(PX550_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PX550_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

foreach(program px550 px550ctl px550-sim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
install(FILES ${PX550_PACKAGING_DIR}/${PX550_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PX550_PACKAGING_DIR}/${PX550_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: the window's artwork draws it; a small tool writes each size as PNG.
if(TARGET px550_app)
    add_executable(px550-render-icon ${PX550_PACKAGING_DIR}/render_icon.cpp)
    target_link_libraries(px550-render-icon PRIVATE px550_app)
    set(icon_stamp ${PX550_PACKAGING_OUT}/icons.stamp)
    add_custom_command(
        OUTPUT ${icon_stamp}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                $<TARGET_FILE:px550-render-icon> ${PX550_PACKAGING_OUT}/icons ${PX550_APP_ID}
        COMMAND ${CMAKE_COMMAND} -E touch ${icon_stamp}
        DEPENDS px550-render-icon
        COMMENT "Rendering the program icon")
    add_custom_target(px550_icons ALL DEPENDS ${icon_stamp})
    install(DIRECTORY ${PX550_PACKAGING_OUT}/icons/
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# Man pages from --help (Debian help2man), compressed as Debian wants them.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(HELP2MAN AND GZIP)
    set(man_pages)
    set(px550ctl_name "configure and watch PX550 units from the command line")
    set(px550-sim_name "a virtual line of PX550 units on a pseudo-terminal")
    foreach(tool px550ctl px550-sim)
        if(NOT TARGET ${tool})
            continue()
        endif()
        set(page ${PX550_PACKAGING_OUT}/man/${tool}.1)
        add_custom_command(
            OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PX550_PACKAGING_OUT}/man
            COMMAND ${HELP2MAN} --no-info --no-discard-stderr
                    --version-string=${PROJECT_VERSION} "--name=${${tool}_name}"
                    --include=${PX550_PACKAGING_DIR}/${tool}.h2m
                    --output=${page} $<TARGET_FILE:${tool}>
            COMMAND ${GZIP} -9nf ${page}
            DEPENDS ${tool} ${PX550_PACKAGING_DIR}/${tool}.h2m
            COMMENT "Writing the man page of ${tool}")
        list(APPEND man_pages ${page}.gz)
    endforeach()
    add_custom_target(px550_man_pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man or gzip not found: no man pages (make deps installs help2man)")
endif()

# `make package` builds first; cpack then installs what is built without building the rest
# (tests, benchmarks) again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME px550)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "PX550 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and watch PX550 position display units")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool that commissions PX550 position display units on one serial line, reads\n\
and streams their positions and shows every frame. Also px550ctl, the command line for the\n\
same field jobs with an MQTT line gateway, and px550-sim, a virtual line of units.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PX550 developers <px550@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link (Qt, Qt Serial Port, libmosquitto) come from dpkg-shlibdeps;
# Qt loads its platform plugin at run time, which no linker sees.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(${CMAKE_CURRENT_LIST_DIR}/gateway_service.cmake OPTIONAL)
include(CPack)
