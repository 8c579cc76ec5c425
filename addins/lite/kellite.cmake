# kelLite: connections, their folders, tables, fields and data lists (the Lite add-in's model).
set(kelLite_SOURCES kelcreatelite.cpp kelddata.cpp keldconnect.cpp keldconnectdir.cpp keldfields.cpp
  keldtable.cpp keldtabledir.cpp keldsqltable.cpp keldfiletable.cpp keludbcon.cpp
  kelc_stdobj.cpp kelc_lite.cpp kelc_connect.cpp kelc_table.cpp kelc_data.cpp kelc_fields.cpp)
set(kelLite_LIBS kelsecret)
