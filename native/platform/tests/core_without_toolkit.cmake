# Fails when a source of kshell_core includes, directly or through another
# header, a header of GTK, GDK, GLib, GIO, WebKit, libsoup or what they
# bring (cairo, pango, ATK, HarfBuzz). Each source is run through the
# compiler's preprocessor with the core's own include folders and
# definitions, which lists every header it reads; a source that includes
# the toolkit fails there already, as the core is given no toolkit folder.
# To be sure that the check sees the toolkit, it is first run on the
# window's source (app_gtk.cpp, with kshell_gtk's folders), which it must
# catch.
#
#   cmake -DCOMPILER=c++ -DSTANDARD=-std=c++20 -DSOURCE_DIR=native/platform
#         -DREPOSITORY=. -DBUILD=core_build.cmake -P core_without_toolkit.cmake
cmake_minimum_required(VERSION 3.20)
include(${BUILD})

set(toolkit_header "/(gtk|gdk|glib|gio|webkit|javascriptcore|soup|cairo|pango|atk|harfbuzz)[^/]*/")

# Sets `out` to the headers `source` reads with these folders and
# definitions, and `failure` to the compiler's message when it cannot.
function(headers_of source includes definitions out failure)
  set(flags ${STANDARD})
  foreach(dir IN LISTS includes)
    if(dir)
      list(APPEND flags -I${dir})
    endif()
  endforeach()
  foreach(def IN LISTS definitions)
    if(def)
      list(APPEND flags -D${def})
    endif()
  endforeach()
  execute_process(COMMAND ${COMPILER} ${flags} -M -MT x ${source}
                  RESULT_VARIABLE status OUTPUT_VARIABLE deps ERROR_VARIABLE errors)
  if(status EQUAL 0)
    set(${failure} "" PARENT_SCOPE)
  else()
    set(${failure} "${errors}" PARENT_SCOPE)
  endif()
  string(REGEX REPLACE "[ \\\\\n]+" ";" deps "${deps}")
  list(FILTER deps EXCLUDE REGEX "^(x:)?$")
  set(${out} "${deps}" PARENT_SCOPE)
endfunction()

# The toolkit's headers among these (the repository's own, wherever it lies,
# are not).
get_filename_component(REPOSITORY "${REPOSITORY}" REALPATH)
function(toolkit_headers headers out)
  set(found "")
  foreach(h IN LISTS headers)
    get_filename_component(real "${h}" REALPATH)
    string(FIND "${real}" "${REPOSITORY}/" own)
    if(NOT own EQUAL 0 AND real MATCHES "${toolkit_header}")
      list(APPEND found "${h}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

headers_of(${SOURCE_DIR}/src/app_gtk.cpp "${GTK_INCLUDES}" "" control failure)
toolkit_headers("${control}" caught)
if(failure OR NOT caught)
  message(FATAL_ERROR "the check does not see the toolkit in app_gtk.cpp: ${failure}")
endif()

set(core_folders "")
foreach(dir IN LISTS CORE_INCLUDES)
  if("${dir}/" MATCHES "${toolkit_header}")
    list(APPEND core_folders "${dir}")
  endif()
endforeach()
if(core_folders)
  message(FATAL_ERROR "kshell_core is given the toolkit's headers: ${core_folders}")
endif()

set(faults "")
set(checked 0)
foreach(source IN LISTS CORE_SOURCES)
  if(NOT source MATCHES "\\.cpp$")
    continue()
  endif()
  if(NOT IS_ABSOLUTE "${source}")
    set(source "${SOURCE_DIR}/${source}")
  endif()
  headers_of(${source} "${CORE_INCLUDES}" "${CORE_DEFINITIONS}" headers failure)
  toolkit_headers("${headers}" found)
  if(failure)
    string(APPEND faults "\n${source} does not build without the toolkit:\n${failure}")
  elseif(found)
    list(JOIN found "\n  " found)
    string(APPEND faults "\n${source} reads the toolkit's headers:\n  ${found}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no source of kshell_core was checked")
endif()
if(faults)
  message(FATAL_ERROR "kshell_core must build without GTK, GLib and WebKit:${faults}")
endif()
message(STATUS "${checked} sources of kshell_core read no header of the toolkit")
