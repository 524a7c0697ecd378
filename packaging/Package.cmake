# The Debian package: `cmake --build build --target package` makes q5_<version>_amd64.deb.
# The programs go to /opt/q5 read-only, beside a marker that tells them they run in the packaged
# layout; the administrator's settings are conffiles in /etc/q5; the control is registered
# machine-wide by the maintainer scripts. The portable folder (`cmake --install`, component
# "portable") does not see any of this: every rule here is EXCLUDE_FROM_ALL.
set(Q5_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(Q5_PACKAGE_BUILD_DIR ${CMAKE_BINARY_DIR}/packaging)
set(Q5_PACKAGED_MARKER packaged-layout)
file(MAKE_DIRECTORY ${Q5_PACKAGE_BUILD_DIR})

set(deb COMPONENT deb EXCLUDE_FROM_ALL)

# Programs and modules, stripped by CPack, run path $ORIGIN.
get_property(q5_dist_targets GLOBAL PROPERTY Q5_DIST_TARGETS)
install(TARGETS ${q5_dist_targets} RUNTIME DESTINATION opt/q5 ${deb} LIBRARY DESTINATION opt/q5 ${deb})
install(FILES ${Q5_PACKAGE_DIR}/deb/${Q5_PACKAGED_MARKER} DESTINATION opt/q5 ${deb})

# The q5 command: an absolute link, as between top-level folders.
file(CREATE_LINK /opt/q5/q5 ${Q5_PACKAGE_BUILD_DIR}/q5 SYMBOLIC)
install(FILES ${Q5_PACKAGE_BUILD_DIR}/q5 DESTINATION usr/bin ${deb})

# The menu entry of the portable install, pointing at the command and the themed icon.
file(READ ${Q5_PACKAGE_DIR}/q5.desktop.in q5_entry)
string(REPLACE "\"@PREFIX@/q5\"" "q5" q5_entry "${q5_entry}")
string(REPLACE "Path=@PREFIX@\n" "" q5_entry "${q5_entry}")
string(REPLACE "@PREFIX@/q5.svg" "q5" q5_entry "${q5_entry}")
file(WRITE ${Q5_PACKAGE_BUILD_DIR}/q5.desktop "${q5_entry}")
install(FILES ${Q5_PACKAGE_BUILD_DIR}/q5.desktop DESTINATION usr/share/applications ${deb})
install(FILES ${Q5_PACKAGE_DIR}/q5.svg DESTINATION usr/share/icons/hicolor/scalable/apps ${deb})
# The component id in reverse-DNS form, of the maintainers' domain; the file is named after it.
install(FILES ${Q5_PACKAGE_DIR}/deb/invalid.q5.workstation.metainfo.xml DESTINATION usr/share/metainfo ${deb})

# The administrator's settings; q5.ini lists every key with the build's defaults.
configure_file(${Q5_PACKAGE_DIR}/deb/etc/q5.ini.in ${Q5_PACKAGE_BUILD_DIR}/q5.ini @ONLY)
install(FILES ${Q5_PACKAGE_DIR}/deb/etc/config.ini ${Q5_PACKAGE_DIR}/deb/etc/pbxtype.ini
  ${Q5_PACKAGE_BUILD_DIR}/q5.ini DESTINATION etc/q5 ${deb})

# Documents, compressed the way Debian wants them (best, without a time stamp).
set(q5_gzipped)
foreach(doc changelog:usr/share/doc/q5 q5.1:usr/share/man/man1)
  string(REPLACE ":" ";" doc "${doc}")
  list(GET doc 0 name)
  list(GET doc 1 destination)
  add_custom_command(OUTPUT ${Q5_PACKAGE_BUILD_DIR}/${name}.gz
    COMMAND gzip -9nc ${Q5_PACKAGE_DIR}/deb/${name} > ${Q5_PACKAGE_BUILD_DIR}/${name}.gz
    DEPENDS ${Q5_PACKAGE_DIR}/deb/${name} VERBATIM)
  list(APPEND q5_gzipped ${Q5_PACKAGE_BUILD_DIR}/${name}.gz)
  install(FILES ${Q5_PACKAGE_BUILD_DIR}/${name}.gz DESTINATION ${destination} ${deb})
endforeach()
add_custom_target(q5_package_documents ALL DEPENDS ${q5_gzipped})
install(FILES ${Q5_PACKAGE_DIR}/deb/copyright DESTINATION usr/share/doc/q5 ${deb})
install(FILES ${Q5_PACKAGE_DIR}/deb/lintian-overrides DESTINATION usr/share/lintian/overrides
  RENAME q5 ${deb})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME q5)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
# Only the package's own rules, in one package.
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME q5)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "q5 maintainers <maintainers@q5.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "call-centre agent workstation with CRM, softphone and screen pop")
set(CPACK_PACKAGE_DESCRIPTION "q5 is the desktop workstation of a telesales call centre: the agent signs in
to the CRM web server, works in its pages in a tabbed browser, and handles
calls with a softphone bar driven by the CTI control Telvane, which holds its
own link to the CTI server and pops the customer's page on a call. With an
ordinary SIP PBX or trunk, the SIP back-end makes the workstation a softphone
through baresip.

The administrator's settings live in /etc/q5; each agent's own settings and
logs live in that agent's XDG folders.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${Q5_DIST_DIR})
# What the binaries do not name: fonts for the Chinese texts and Qt's own translations of the
# standard buttons, the SVG image plugin for the pictures; the input methods are the agent's choice.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-noto-cjk | fonts-wqy-microhei | fonts-arphic-uming, qt6-translations-l10n, libqt6svg6")
# The SIP back-end (libq5sip.so, pbxtype 0) drives Debian's baresip; the CTI back-end needs none.
# On a Wayland session (Debian's GNOME) q5 needs Qt's Wayland plugin, else it runs on Xwayland.
# A SIP password the agent asks q5 to remember goes to the desktop's Secret Service. The About
# box opens the maker's site through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fcitx5-frontend-qt6 | ibus, baresip-core, qt6-wayland, gnome-keyring, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${Q5_PACKAGE_DIR}/deb/conffiles ${Q5_PACKAGE_DIR}/deb/postinst ${Q5_PACKAGE_DIR}/deb/prerm
  ${Q5_PACKAGE_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${Q5_PACKAGE_DIR}/deb/unown-opt.cmake)
include(CPack)
