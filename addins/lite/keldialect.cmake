# kelDialect: the SQL dialects and the static layout database.
set(kelDialect_SOURCES
  kelddialect.cpp
  kelddialect_keywords.cpp
  kelddialect_ddl.cpp
  kelddialect_datatypes.cpp
  kelddialect_engines.cpp
  kelcreatedialect.cpp)
set(kelDialect_LIBS)
