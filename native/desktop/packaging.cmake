# The installers: a Debian package (and an RPM where rpmbuild is installed)
# made by CPack from the installation, with the dependencies read from the
# executable's libraries.
set(KESTRELON_PACKAGE_MAINTAINER "Kestrelon developers <kestrelon@qorv.dev>" CACHE STRING
    "The packages' maintainer: a name and an address")

# What Debian asks of every package beside the program: its copyright and its
# change log, compressed as Debian compresses them.
set(doc_gen ${CMAKE_CURRENT_BINARY_DIR}/doc)
string(TIMESTAMP changelog_time "%a, %d %b %Y 00:00:00 +0000" UTC)
if(KESTRELON_RELEASE_DATE MATCHES "^([0-9]+)-([0-9]+)-([0-9]+)$")
  # The release's day, in the form a Debian change log wants.
  execute_process(COMMAND date -u -R -d "${KESTRELON_RELEASE_DATE}" OUTPUT_VARIABLE changelog_time
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
file(WRITE ${doc_gen}/changelog
  "kestrelon (${KESTRELON_VERSION}) stable; urgency=medium\n\n"
  "  * Kestrelon ${KESTRELON_VERSION}.\n\n"
  " -- ${KESTRELON_PACKAGE_MAINTAINER}  ${changelog_time}\n")
add_custom_command(OUTPUT ${doc_gen}/changelog.gz
  COMMAND sh -c "gzip -9n <changelog >changelog.gz" WORKING_DIRECTORY ${doc_gen}
  DEPENDS ${doc_gen}/changelog VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${doc_gen}/changelog.gz)
# Built with the program, so that the program's build is all an install needs.
add_dependencies(kestrelon package_docs)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${doc_gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME kestrelon)
set(CPACK_PACKAGE_VERSION ${KESTRELON_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrelon")
set(CPACK_PACKAGE_CONTACT "${KESTRELON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writing tool for authors who build fictional worlds")
# In lines of at most 80 characters, as Debian shows it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kestrelon keeps a fictional world's entries in coloured categories with"
  "fields, tags and relationships, and its chapters in a rich-text editor that"
  "mentions entries by name. Backlinks, timelines, a connection map and"
  "statistics show how the world holds together; books are published as EPUB,"
  "PDF, DOCX and Markdown.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${KESTRELON_SITE_ORIGIN}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened only by the updater's first download (by its soname, which
# dpkg-shlibdeps cannot see); the spelling dictionaries of both languages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcurl4 | libcurl4t64, hunspell-en-us, hunspell-pt-br")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

find_program(KESTRELON_RPMBUILD rpmbuild)
if(KESTRELON_RPMBUILD)
  list(APPEND CPACK_GENERATOR RPM)
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary")
  set(CPACK_RPM_PACKAGE_GROUP "Applications/Editors")
  set(CPACK_RPM_PACKAGE_AUTOREQ ON)
  set(CPACK_RPM_PACKAGE_SUGGESTS "libcurl")
  # The folders every system has already are not the package's own.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/applications /usr/share/icons
      /usr/share/icons/hicolor /usr/share/metainfo /usr/share/mime /usr/share/mime/packages /usr/lib64
      /usr/share/doc)
endif()
include(CPack)
