// libzip loaded at the first document or archive it reads or writes instead of at start: the
// functions the program calls, with the header's prototypes, forwarded to the library.
#include "rtllazylib.h"

#define ZIP_EXTERN // the library's own "default" visibility would export these forwarders
#include <zip.h>

namespace
{
// Stands between callers and libzip: each function here has the name and parameters of one in
// zip.h, so code written against the ordinary header lands here. KEL_LAZY_CALL pairs the shared
// zipLibrary with the function's name, the arguments go on in the same order, and a result comes
// back unchanged. No other state is kept, so handles, error codes and ownership follow libzip's
// own rules. The number in the file name is the library's binary interface version and has to
// agree with the zip.h compiled against.
LazyLibrary zipLibrary("libzip.so.4");
}

// Pending changes are written here, so buffers lent to sources must live until this call. On
// failure a0 stays open and still has to be released with zip_discard.
KEL_LAZY_FORWARDER int zip_close(zip_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_close)(a0);
}

KEL_LAZY_FORWARDER int zip_delete(zip_t *a0, zip_uint64_t a1)
{
    return KEL_LAZY_CALL(zipLibrary, zip_delete)(a0, a1);
}

KEL_LAZY_FORWARDER void zip_discard(zip_t *a0)
{
    KEL_LAZY_CALL(zipLibrary, zip_discard)(a0);
}

KEL_LAZY_FORWARDER int zip_error_code_system(const zip_error_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_error_code_system)(a0);
}

KEL_LAZY_FORWARDER int zip_error_code_zip(const zip_error_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_error_code_zip)(a0);
}

KEL_LAZY_FORWARDER void zip_error_fini(zip_error_t *a0)
{
    KEL_LAZY_CALL(zipLibrary, zip_error_fini)(a0);
}

KEL_LAZY_FORWARDER void zip_error_init(zip_error_t *a0)
{
    KEL_LAZY_CALL(zipLibrary, zip_error_init)(a0);
}

KEL_LAZY_FORWARDER void zip_error_init_with_code(zip_error_t *a0, int a1)
{
    KEL_LAZY_CALL(zipLibrary, zip_error_init_with_code)(a0, a1);
}

// The text can be stored inside a0, which is why a0 is not const; copy it before zip_error_fini.
KEL_LAZY_FORWARDER const char *zip_error_strerror(zip_error_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_error_strerror)(a0);
}

KEL_LAZY_FORWARDER int zip_error_system_type(const zip_error_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_error_system_type)(a0);
}

KEL_LAZY_FORWARDER int zip_fclose(zip_file_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_fclose)(a0);
}

// On success the archive owns a2; on -1 the caller still does and must call zip_source_free. The
// result is otherwise the entry's index, as zip_set_file_compression and zip_file_set_mtime take
// it.
KEL_LAZY_FORWARDER zip_int64_t zip_file_add(zip_t *a0, const char *a1, zip_source_t *a2, zip_flags_t a3)
{
    return KEL_LAZY_CALL(zipLibrary, zip_file_add)(a0, a1, a2, a3);
}

KEL_LAZY_FORWARDER int zip_file_get_external_attributes(zip_t *a0, zip_uint64_t a1, zip_flags_t a2,
                                                        zip_uint8_t *a3, zip_uint32_t *a4)
{
    return KEL_LAZY_CALL(zipLibrary, zip_file_get_external_attributes)(a0, a1, a2, a3, a4);
}

KEL_LAZY_FORWARDER int zip_file_set_mtime(zip_t *a0, zip_uint64_t a1, time_t a2, zip_flags_t a3)
{
    return KEL_LAZY_CALL(zipLibrary, zip_file_set_mtime)(a0, a1, a2, a3);
}

KEL_LAZY_FORWARDER const char *zip_file_strerror(zip_file_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_file_strerror)(a0);
}

KEL_LAZY_FORWARDER zip_file_t *zip_fopen_index(zip_t *a0, zip_uint64_t a1, zip_flags_t a2)
{
    return KEL_LAZY_CALL(zipLibrary, zip_fopen_index)(a0, a1, a2);
}

// The result is signed: 0 at the end, -1 on failure. Test it before using it as a length.
KEL_LAZY_FORWARDER zip_int64_t zip_fread(zip_file_t *a0, void *a1, zip_uint64_t a2)
{
    return KEL_LAZY_CALL(zipLibrary, zip_fread)(a0, a1, a2);
}

KEL_LAZY_FORWARDER zip_error_t *zip_get_error(zip_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_get_error)(a0);
}

KEL_LAZY_FORWARDER const char *zip_get_name(zip_t *a0, zip_uint64_t a1, zip_flags_t a2)
{
    return KEL_LAZY_CALL(zipLibrary, zip_get_name)(a0, a1, a2);
}

KEL_LAZY_FORWARDER zip_int64_t zip_get_num_entries(zip_t *a0, zip_flags_t a1)
{
    return KEL_LAZY_CALL(zipLibrary, zip_get_num_entries)(a0, a1);
}

// Tells the version of the library actually loaded, which can differ from the version macros in
// zip.h.
KEL_LAZY_FORWARDER const char *zip_libzip_version()
{
    return KEL_LAZY_CALL(zipLibrary, zip_libzip_version)();
}

KEL_LAZY_FORWARDER zip_int64_t zip_name_locate(zip_t *a0, const char *a1, zip_flags_t a2)
{
    return KEL_LAZY_CALL(zipLibrary, zip_name_locate)(a0, a1, a2);
}

// On failure there is no archive to ask for an error, so the code comes back through a2;
// zip_error_init_with_code turns it into something zip_error_strerror can describe.
KEL_LAZY_FORWARDER zip_t *zip_open(const char *a0, int a1, int *a2)
{
    return KEL_LAZY_CALL(zipLibrary, zip_open)(a0, a1, a2);
}

// Success hands a0 to the archive. A caller who wants to read the source after zip_close needs
// zip_source_keep first, and a zip_source_free of its own later.
KEL_LAZY_FORWARDER zip_t *zip_open_from_source(zip_source_t *a0, int a1, zip_error_t *a2)
{
    return KEL_LAZY_CALL(zipLibrary, zip_open_from_source)(a0, a1, a2);
}

KEL_LAZY_FORWARDER int zip_set_file_compression(zip_t *a0, zip_uint64_t a1, zip_int32_t a2, zip_uint32_t a3)
{
    return KEL_LAZY_CALL(zipLibrary, zip_set_file_compression)(a0, a1, a2, a3);
}

// With a3 nonzero the library releases the buffer with free(), so it must come from malloc; with 0
// it stays the caller's.
KEL_LAZY_FORWARDER zip_source_t *zip_source_buffer(zip_t *a0, const void *a1, zip_uint64_t a2, int a3)
{
    return KEL_LAZY_CALL(zipLibrary, zip_source_buffer)(a0, a1, a2, a3);
}

KEL_LAZY_FORWARDER zip_source_t *zip_source_buffer_create(const void *a0, zip_uint64_t a1, int a2,
                                                          zip_error_t *a3)
{
    return KEL_LAZY_CALL(zipLibrary, zip_source_buffer_create)(a0, a1, a2, a3);
}

KEL_LAZY_FORWARDER int zip_source_close(zip_source_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_source_close)(a0);
}

KEL_LAZY_FORWARDER zip_source_t *zip_source_file(zip_t *a0, const char *a1, zip_uint64_t a2, zip_int64_t a3)
{
    return KEL_LAZY_CALL(zipLibrary, zip_source_file)(a0, a1, a2, a3);
}

KEL_LAZY_FORWARDER void zip_source_free(zip_source_t *a0)
{
    KEL_LAZY_CALL(zipLibrary, zip_source_free)(a0);
}

KEL_LAZY_FORWARDER void zip_source_keep(zip_source_t *a0)
{
    KEL_LAZY_CALL(zipLibrary, zip_source_keep)(a0);
}

KEL_LAZY_FORWARDER int zip_source_open(zip_source_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_source_open)(a0);
}

KEL_LAZY_FORWARDER zip_int64_t zip_source_read(zip_source_t *a0, void *a1, zip_uint64_t a2)
{
    return KEL_LAZY_CALL(zipLibrary, zip_source_read)(a0, a1, a2);
}

KEL_LAZY_FORWARDER int zip_source_seek(zip_source_t *a0, zip_int64_t a1, int a2)
{
    return KEL_LAZY_CALL(zipLibrary, zip_source_seek)(a0, a1, a2);
}

KEL_LAZY_FORWARDER zip_int64_t zip_source_tell(zip_source_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_source_tell)(a0);
}

KEL_LAZY_FORWARDER int zip_stat_index(zip_t *a0, zip_uint64_t a1, zip_flags_t a2, zip_stat_t *a3)
{
    return KEL_LAZY_CALL(zipLibrary, zip_stat_index)(a0, a1, a2, a3);
}

// The text belongs to the archive, so take a copy before zip_close or zip_discard.
KEL_LAZY_FORWARDER const char *zip_strerror(zip_t *a0)
{
    return KEL_LAZY_CALL(zipLibrary, zip_strerror)(a0);
}
