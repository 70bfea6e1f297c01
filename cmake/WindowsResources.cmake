# The Windows exe's resources: the icon, made from the Debian package's SVG at build time, the
# version information and the application manifest (packaging/windows/).
#   ZELMORA_WINDOWS_ICON                  the icon file, also used by the installer
#   zelmora_add_windows_resources(target description) compiles them into the target, an exe
#                                         named after it, described as given
enable_language(RC)
set(ZELMORA_WINDOWS_ICON ${CMAKE_BINARY_DIR}/windows-resources/zelmora-setup.ico)

function(zelmora_add_windows_resources target description)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(ICOTOOL icotool REQUIRED)
  set(folder ${CMAKE_BINARY_DIR}/windows-resources)
  set(svg ${PROJECT_SOURCE_DIR}/packaging/debian/zelmora-setup.svg)
  set(pngs)
  set(convert_commands)
  foreach(size 16 24 32 48 64 128 256)
    list(APPEND pngs ${folder}/icon-${size}.png)
    list(APPEND convert_commands COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${folder}/icon-${size}.png ${svg})
  endforeach()
  # The 256-pixel image stays PNG-compressed inside the icon, as Windows expects.
  list(REMOVE_ITEM pngs ${folder}/icon-256.png)
  # The icon is made once, by a target of its own, for all the exes.
  get_property(icon_rule GLOBAL PROPERTY zelmora_windows_icon_rule)
  if(NOT icon_rule)
    set_property(GLOBAL PROPERTY zelmora_windows_icon_rule ON)
    add_custom_command(OUTPUT ${ZELMORA_WINDOWS_ICON}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      ${convert_commands}
      COMMAND ${ICOTOOL} -c -o ${ZELMORA_WINDOWS_ICON} ${pngs} -r ${folder}/icon-256.png
      DEPENDS ${svg} VERBATIM)
    add_custom_target(zelmora_windows_icon DEPENDS ${ZELMORA_WINDOWS_ICON})
  endif()
  add_dependencies(${target} zelmora_windows_icon)

  set(icon ${ZELMORA_WINDOWS_ICON})
  set(manifest ${PROJECT_SOURCE_DIR}/packaging/windows/zelmora-setup.manifest)
  set(exe_name ${target})
  set(exe_description ${description})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/zelmora-setup.rc.in
                 ${folder}/${target}.rc @ONLY)
  # windres does not track the files the script names: rebuild when the icon or manifest changes.
  set_source_files_properties(${folder}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${ZELMORA_WINDOWS_ICON};${manifest}")
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()
