# kelFrmLite: the Lite add-in's viewer pages (kelfw*), its login prompt (kelflogin), action lists
# (kela*) and alias dialogs (dbf*). Units register themselves with KEL_FRMLITE_UNIT, so a new unit
# needs no entry here.
file(GLOB kelFrmLite_SOURCES RELATIVE ${CMAKE_CURRENT_LIST_DIR} CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/kelcreatefrmlite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kelf*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kela*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dbf*.cpp)
set(kelFrmLite_LIBS kelLite)
