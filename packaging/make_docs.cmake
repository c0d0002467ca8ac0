# Run at build time (cmake -P) by the px550_docs target: writes the package's changelog, man
# pages and AppStream metadata into OUT. Each file is rewritten only when its text changes.
#
# The date they carry is SOURCE_DATE_EPOCH when set (reproducible builds), else the time of
# the last commit, else now.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_result ERROR_QUIET)
    if(NOT git_result EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
        string(TIMESTAMP epoch "%s" UTC)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
string(TIMESTAMP PX550_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP PX550_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(PROJECT_VERSION ${VERSION})
set(PX550_PACKAGE_MAINTAINER ${MAINTAINER})

file(MAKE_DIRECTORY ${OUT}/doc ${OUT}/man ${OUT}/tmp)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result COMMAND_ECHO NONE)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "failed (${result}): ${command}")
    endif()
endfunction()

# `made` replaces `target` if they differ; a gzip copy (-n: no name or time inside, as
# Debian wants) follows it.
function(publish made target gzipped)
    file(COPY_FILE ${made} ${target} ONLY_IF_DIFFERENT)
    if(gzipped AND (NOT EXISTS ${target}.gz OR ${target} IS_NEWER_THAN ${target}.gz))
        run(${GZIP} -9nkf ${target})
    endif()
endfunction()

configure_file(${PACKAGING_DIR}/changelog.in ${OUT}/tmp/changelog @ONLY)
publish(${OUT}/tmp/changelog ${OUT}/doc/changelog TRUE)
configure_file(${PACKAGING_DIR}/${APP_ID}.metainfo.xml.in ${OUT}/tmp/metainfo.xml @ONLY)
publish(${OUT}/tmp/metainfo.xml ${OUT}/${APP_ID}.metainfo.xml FALSE)
configure_file(${PACKAGING_DIR}/px550.1.in ${OUT}/tmp/px550.1 @ONLY)
publish(${OUT}/tmp/px550.1 ${OUT}/man/px550.1 TRUE)

# px550ctl's from its commands' help and the parameter table, px550-sim's from its help.
run(${PERL} ${PACKAGING_DIR}/man_page.pl ctl ${PX550CTL} ${VERSION} ${PX550_RELEASE_DATE}
    ${PACKAGING_DIR}/px550ctl.h2m OUTPUT_FILE ${OUT}/tmp/px550ctl.1)
publish(${OUT}/tmp/px550ctl.1 ${OUT}/man/px550ctl.1 TRUE)
run(${PERL} ${PACKAGING_DIR}/man_page.pl plain ${PX550_SIM} ${VERSION} ${PX550_RELEASE_DATE}
    ${PACKAGING_DIR}/px550-sim.h2m OUTPUT_FILE ${OUT}/tmp/px550-sim.1)
publish(${OUT}/tmp/px550-sim.1 ${OUT}/man/px550-sim.1 TRUE)
