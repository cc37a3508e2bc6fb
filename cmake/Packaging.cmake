# `cmake --build <build> --target package` makes a Debian package of what `cmake --install`
# lays out under /usr. dpkg-shlibdeps works out the library dependencies from the installed
# programs, so the package names exactly the Debian libraries they link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex-updater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Korvex)
set(CPACK_PACKAGE_CONTACT "Korvex <packages@korvex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "update the vehicle software on a diagnostic device's memory card")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.korvex.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own translations (the Chinese texts of standard dialog buttons) are loaded at run
# time, where dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# The summary above is the first line of the package description; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korvex Updater signs in on the vendor's update server, compares the vehicle
software offered for a hand-held diagnostic device with what is on its memory
card, downloads and installs the chosen packages onto the card, installs
packages saved in a folder on the computer and deletes installed vehicle
software.
.
The package holds the windowed program (korvex-updater), the command-line
front end for scripts (korvex-cli), the package builder
(korvex-make-package) and the reference update server
(korvex-update-server).")

# Every Debian package carries its copyright terms and a compressed changelog in
# share/doc/<package>/. The build's day (or SOURCE_DATE_EPOCH) dates the changelog entry, so
# that configuring again the same day does not rebuild it.
string(TIMESTAMP KORVEX_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/data/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
    COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/package/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/package/changelog
    COMMENT "Compressing the package changelog"
    VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
    DESTINATION ${KORVEX_DOC_DIR})

include(CPack)
