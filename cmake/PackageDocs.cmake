# The files every Debian package carries for its program: copyright and changelog.gz
# under /usr/share/doc/PACKAGE, and a man page made by help2man from the program's
# --help and --version.
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)

function(corvalle_package_docs target component package)
  set(doc ${CMAKE_BINARY_DIR}/doc/${package})
  add_custom_command(OUTPUT ${doc}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc}
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${doc}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
  set(outputs ${doc}/changelog.gz)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  if(HELP2MAN)
    # FILES, EXIT STATUS, ENVIRONMENT and EXAMPLES come from packaging/<program>.h2m.
    set(include ${CMAKE_SOURCE_DIR}/packaging/${target}.h2m)
    set(includes --include=${include})
    if(target STREQUAL "corvalle-cli")
      # COMMANDS: every command's own --help, so the page cannot drift from the program.
      set(commands ${doc}/${target}-commands.h2m)
      add_custom_command(OUTPUT ${commands}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${doc}
        COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/man-commands.sh $<TARGET_FILE:${target}> ${commands}
        DEPENDS ${target} ${CMAKE_SOURCE_DIR}/scripts/man-commands.sh)
      list(APPEND includes --include=${commands})
      list(APPEND include ${commands})
    endif()
    add_custom_command(OUTPUT ${doc}/${target}.1.gz
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 ${includes}
              --name "announce blog updates: pings, WebSub, IndexNow" --output=${doc}/${target}.1 $<TARGET_FILE:${target}>
      COMMAND ${GZIP} -9nf ${doc}/${target}.1
      DEPENDS ${target} ${include})
    list(APPEND outputs ${doc}/${target}.1.gz)
    install(FILES ${doc}/${target}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  else()
    message(WARNING "help2man not found: the package of ${target} will have no man page")
  endif()
  add_custom_target(${target}_docs ALL DEPENDS ${outputs})
endfunction()
