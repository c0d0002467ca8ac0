# `make package`: one Debian package with the program, px550ctl and px550-sim, a desktop entry,
# the program icon rendered from its code at build time, AppStream metadata, the copyright and
# changelog files and a man page for each program. Included last from the top-level
# CMakeLists.txt; `make package` then checks the package with lintian.
include(GNUInstallDirs)

set(PX550_APP_ID org.px550.PX550)
set(PX550_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PX550_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

foreach(program px550 px550ctl px550-sim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        # A stripped program also loses the compiler's notes, as Debian's own packages do.
        if(CMAKE_OBJCOPY)
            install(CODE "if(CMAKE_INSTALL_DO_STRIP)
                execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
            endif()")
        endif()
    endif()
endforeach()
install(FILES ${PX550_PACKAGING_DIR}/${PX550_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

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

# Who the package names as its maintainer. We have no mail address to give, so the default
# says so in the one way that cannot reach a stranger: the reserved top-level domain .invalid.
# Whoever builds the package for others sets their own (or DEBFULLNAME and DEBEMAIL, as for
# Debian's own tools).
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
    set(default_maintainer "the PX550 authors <px550@px550.invalid>")
endif()
set(PX550_PACKAGE_MAINTAINER "${default_maintainer}"
    CACHE STRING "Maintainer field of the Debian package and its changelog: Name <address>")

# What the package documents: the changelog, the man pages (px550's by hand, px550ctl's from
# each command's --help and the parameter table, px550-sim's from its --help) and the
# AppStream release. One script makes them at every build, so the version, the date and the
# commands' help never go stale; it rewrites a file only when its text changes.
find_program(PERL perl)
find_program(GZIP gzip)
if(TARGET px550ctl AND TARGET px550-sim AND PERL AND GZIP)
    add_custom_target(
        px550_docs ALL
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                -DPACKAGING_DIR=${PX550_PACKAGING_DIR} -DOUT=${PX550_PACKAGING_OUT}
                -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${PX550_PACKAGE_MAINTAINER}"
                -DAPP_ID=${PX550_APP_ID} -DPX550CTL=$<TARGET_FILE:px550ctl>
                -DPX550_SIM=$<TARGET_FILE:px550-sim> -DPERL=${PERL} -DGZIP=${GZIP}
                -P ${PX550_PACKAGING_DIR}/make_docs.cmake
        COMMENT "Writing the changelog, the man pages and the AppStream release"
        VERBATIM)
    add_dependencies(px550_docs px550ctl px550-sim)
    install(FILES ${PX550_PACKAGING_OUT}/doc/changelog.gz ${PX550_PACKAGING_DIR}/copyright
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/px550)
    install(FILES ${PX550_PACKAGING_OUT}/man/px550.1.gz ${PX550_PACKAGING_OUT}/man/px550ctl.1.gz
                  ${PX550_PACKAGING_OUT}/man/px550-sim.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PX550_PACKAGING_OUT}/${PX550_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
else()
    message(STATUS "perl or gzip not found: no package documentation (make deps installs them)")
endif()

# The package's configuration files and extra control files. A file included below appends
# to these lists: a file under /etc as
#     install(FILES x.conf DESTINATION /etc/px550)
#     list(APPEND PX550_CONFFILES /etc/px550/x.conf)   # its absolute path as installed
# and a maintainer script (postinst, prerm, postrm) as
#     list(APPEND PX550_DEBIAN_CONTROL_EXTRA /path/to/postinst)
# dpkg then keeps an administrator's edits of a conffile across upgrades.
set(PX550_CONFFILES)
set(PX550_DEBIAN_CONTROL_EXTRA)

# The line gateway as a systemd service, where its files exist.
include(${CMAKE_CURRENT_LIST_DIR}/gateway_service.cmake OPTIONAL)

if(PX550_CONFFILES)
    list(JOIN PX550_CONFFILES "\n" conffiles)
    file(WRITE ${PX550_PACKAGING_OUT}/control/conffiles "${conffiles}\n")
    list(APPEND PX550_DEBIAN_CONTROL_EXTRA ${PX550_PACKAGING_OUT}/control/conffiles)
endif()

# `make package` builds first; cpack then installs what is built without building the rest
# (tests, benchmarks) again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME px550)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "PX550 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and watch PX550 position display units")
# Debian wants the lines of the long description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool that commissions PX550 position display units on one serial\n\
line, reads and streams their positions and shows every frame. Also px550ctl,\n\
the command line for the same field jobs with an MQTT line gateway, and\n\
px550-sim, a virtual line of units.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PX550_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link (Qt, Qt Serial Port, libmosquitto) come from dpkg-shlibdeps;
# Qt loads its platform plugin and the SQLite driver of the change history at run time, which no
# linker sees; the PostgreSQL driver only where a team's store is used.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PX550_DEBIAN_CONTROL_EXTRA})
# Scripts 0755, the rest 0644, as dpkg and lintian expect.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
