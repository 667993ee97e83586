# Run by `cmake --install` after the plain files: the parts of the installation that depend on
# where it goes (the desktop entry, the links in bin/) or are made by a program (compressed
# manual pages and changelog, the UI's licence notices). Its variables are set by
# packaging/CMakeLists.txt.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(src "${KESTRIX_PACKAGING_SOURCE_DIR}")

# Files are readable by everyone whatever the umask, as installed files are.
function(installed file)
  file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
  message(STATUS "Installing: ${file}")
endfunction()

function(install_gzipped from to)
  get_filename_component(folder "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  # -n: no name or time stamp inside, so that the same input gives the same file.
  execute_process(COMMAND gzip -9n -c "${from}" OUTPUT_FILE "${to}" COMMAND_ERROR_IS_FATAL ANY)
  installed("${to}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# bin/ links into the application folder: relative, so the tree can move as a whole.
file(MAKE_DIRECTORY "${root}/${KESTRIX_INSTALL_BINDIR}")
file(RELATIVE_PATH to_app "/${KESTRIX_INSTALL_BINDIR}" "/${KESTRIX_INSTALL_APPDIR}")
foreach(link kestrix=kestrix-launcher kestrix-server=kestrix-server)
  string(REPLACE "=" ";" link "${link}")
  list(GET link 0 name)
  list(GET link 1 target)
  set(path "${root}/${KESTRIX_INSTALL_BINDIR}/${name}")
  file(REMOVE "${path}")
  file(CREATE_LINK "${to_app}/${target}" "${path}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}")
  message(STATUS "Installing: ${path} -> ${to_app}/${target}")
endforeach()

# The desktop entry names the command and the icon. Below /usr and /usr/local the command is on
# PATH and the icon in the icon theme; below ~/.local the icon is in the user's theme; anywhere
# else both are named by their full paths.
set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
if(prefix MATCHES "^/usr(/local)?$")
  set(KESTRIX_DESKTOP_EXEC "kestrix")
else()
  # Exec quoting: a path with reserved characters goes in double quotes with ", `, $ and \
  # escaped; then, as for every string value, each backslash is doubled and % is written %%.
  set(command "${prefix}/${KESTRIX_INSTALL_BINDIR}/kestrix")
  if(command MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" command "${command}")
    set(command "\"${command}\"")
  endif()
  string(REPLACE "\\" "\\\\" command "${command}")
  string(REPLACE "%" "%%" command "${command}")
  set(KESTRIX_DESKTOP_EXEC "${command}")
endif()
if(prefix MATCHES "^/usr(/local)?$" OR (DEFINED ENV{HOME} AND prefix STREQUAL "$ENV{HOME}/.local"))
  set(KESTRIX_DESKTOP_ICON "${KESTRIX_APP_ID}")
else()
  set(KESTRIX_DESKTOP_ICON "${prefix}/${KESTRIX_INSTALL_DATADIR}/icons/hicolor/scalable/apps/${KESTRIX_APP_ID}.svg")
  string(REPLACE "\\" "\\\\" KESTRIX_DESKTOP_ICON "${KESTRIX_DESKTOP_ICON}")
endif()
set(entry "${root}/${KESTRIX_INSTALL_DATADIR}/applications/${KESTRIX_APP_ID}.desktop")
configure_file("${src}/com.vornel.kestrix.desktop.in" "${entry}" @ONLY)
installed("${entry}")

# Manual pages and the changelog, compressed as Debian keeps them.
foreach(page kestrix kestrix-server)
  install_gzipped("${src}/man/${page}.1" "${root}/${KESTRIX_INSTALL_MANDIR}/man1/${page}.1.gz")
endforeach()
execute_process(COMMAND date -u -R -d "${KESTRIX_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE KESTRIX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
# Made where it goes and compressed there, so that installs running at once share no file.
set(changelog "${root}/${KESTRIX_INSTALL_DOCDIR}/changelog")
configure_file("${src}/changelog.in" "${changelog}" @ONLY)
install_gzipped("${changelog}" "${changelog}.gz")
file(REMOVE "${changelog}")

# The licence texts of the UI's packages, in the application folder: an update brings its own.
set(notices "${root}/${KESTRIX_NOTICES_FILE}")
get_filename_component(notices_dir "${notices}" DIRECTORY)
file(MAKE_DIRECTORY "${notices_dir}")
execute_process(COMMAND "${KESTRIX_NODE}" "${src}/ui_notices.mjs" "${KESTRIX_UI_DIR}"
                        "${src}/copyright.in" "${notices}"
                COMMAND_ERROR_IS_FATAL ANY)
installed("${notices}")
