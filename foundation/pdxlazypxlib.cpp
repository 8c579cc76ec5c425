// pxlib loaded at the first Paradox table instead of at start: the functions the program calls,
// with the header's prototypes, forwarded to the library.
#include "rtllazylib.h"

#include <cstdio>

extern "C" { // pxlib declares its functions for C only
#include <paradox.h>
}

namespace
{
LazyLibrary pxLibrary("libpx.so.0");
}

KEL_LAZY_FORWARDER pxdoc_t *PX_new3(void (*errorhandler)(pxdoc_t *p, int type, const char *msg, void *data),
                                    void *(*allocproc)(pxdoc_t *p, size_t size, const char *caller),
                                    void *(*reallocproc)(pxdoc_t *p, void *mem, size_t size,
                                                         const char *caller),
                                    void (*freeproc)(pxdoc_t *p, void *mem), void *errorhandler_user_data)
{
    return KEL_LAZY_CALL(pxLibrary, PX_new3)(errorhandler, allocproc, reallocproc, freeproc,
                                             errorhandler_user_data);
}

KEL_LAZY_FORWARDER void PX_close(pxdoc_t *pxdoc)
{
    KEL_LAZY_CALL(pxLibrary, PX_close)(pxdoc);
}

KEL_LAZY_FORWARDER void PX_delete(pxdoc_t *pxdoc)
{
    KEL_LAZY_CALL(pxLibrary, PX_delete)(pxdoc);
}

KEL_LAZY_FORWARDER int PX_delete_record(pxdoc_t *pxdoc, int recno)
{
    return KEL_LAZY_CALL(pxLibrary, PX_delete_record)(pxdoc, recno);
}

KEL_LAZY_FORWARDER int PX_get_data_bcd(pxdoc_t *pxdoc, unsigned char *data, int len, char **value)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_data_bcd)(pxdoc, data, len, value);
}

KEL_LAZY_FORWARDER int PX_get_data_byte(pxdoc_t *pxdoc, char *data, int len, char *value)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_data_byte)(pxdoc, data, len, value);
}

KEL_LAZY_FORWARDER int PX_get_data_double(pxdoc_t *pxdoc, char *data, int len, double *value)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_data_double)(pxdoc, data, len, value);
}

KEL_LAZY_FORWARDER int PX_get_data_long(pxdoc_t *pxdoc, char *data, int len, long *value)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_data_long)(pxdoc, data, len, value);
}

KEL_LAZY_FORWARDER int PX_get_data_short(pxdoc_t *pxdoc, char *data, int len, short int *value)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_data_short)(pxdoc, data, len, value);
}

KEL_LAZY_FORWARDER int PX_get_num_records(pxdoc_t *pxdoc)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_num_records)(pxdoc);
}

KEL_LAZY_FORWARDER char *PX_get_record(pxdoc_t *pxdoc, int recno, char *data)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_record)(pxdoc, recno, data);
}

KEL_LAZY_FORWARDER int PX_get_recordsize(pxdoc_t *pxdoc)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_recordsize)(pxdoc);
}

KEL_LAZY_FORWARDER int PX_insert_record(pxdoc_t *pxdoc, pxval_t **dataptr)
{
    return KEL_LAZY_CALL(pxLibrary, PX_insert_record)(pxdoc, dataptr);
}

KEL_LAZY_FORWARDER int PX_open_fp(pxdoc_t *pxdoc, FILE *fp)
{
    return KEL_LAZY_CALL(pxLibrary, PX_open_fp)(pxdoc, fp);
}

KEL_LAZY_FORWARDER pxval_t **PX_retrieve_record(pxdoc_t *pxdoc, int recno)
{
    return KEL_LAZY_CALL(pxLibrary, PX_retrieve_record)(pxdoc, recno);
}

KEL_LAZY_FORWARDER int PX_update_record(pxdoc_t *pxdoc, pxval_t **dataptr, int recno)
{
    return KEL_LAZY_CALL(pxLibrary, PX_update_record)(pxdoc, dataptr, recno);
}
