# The reference run makes and rewrites its Paradox table through pxlib itself.
target_link_libraries(${KEL_BENCH_TARGET} PRIVATE tb_nonvisual PkgConfig::PXLIB)
