# The product's version, as the product configuration holds it ("config.xml"
# of the bundle's Resources): the programs' --version and the package's.
file(READ ${CMAKE_SOURCE_DIR}/resources/bundle/config.xml QV_CONFIG_XML)
string(REGEX MATCH "<Version>([0-9.]+)</Version>" QV_VERSION_MATCH "${QV_CONFIG_XML}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "resources/bundle/config.xml holds no <Version>")
endif()
set(QV_VERSION ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/bundle/config.xml)
