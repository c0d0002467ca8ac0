# The line gateway as a systemd service: px550-gateway.service (installed, not enabled) and
# its configuration /etc/px550/gateway.conf, the documented example, for the administrator to
# edit. Included by packaging.cmake.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/px550-gateway.service DESTINATION /lib/systemd/system)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../docs/gateway.conf DESTINATION /etc/px550)
# An edited configuration must survive upgrades: dpkg keeps it when it is a conffile.
list(APPEND PX550_CONFFILES /etc/px550/gateway.conf)
