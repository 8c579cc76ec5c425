find_library(KEL_BENCH_XLSXWRITER xlsxwriter REQUIRED)
target_link_libraries(${KEL_BENCH_TARGET} PRIVATE kelreport ${KEL_BENCH_XLSXWRITER} Qt6::Widgets)
