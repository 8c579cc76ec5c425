// pxlib loaded at the first Paradox table instead of at start: the functions the program calls,
// with the header's prototypes, forwarded to the library.
#include "rtllazylib.h"

#include <cstdio>

extern "C" { // pxlib declares its functions for C only
#include <paradox.h>
// Declared by hand because paradox.h leaves it out. C linkage carries no parameter types, so a
// signature that differs from the library's, or from the same declaration in pdxtable.cpp, would
// still link and pass wrong arguments.
void px_decrypt_db_block(unsigned char *data, unsigned char *out, long encryption, long size, long blockno);
}

namespace
{
// The one handle all forwarders below go through. The name carries the library's ABI number, which
// the prototypes here must match.
LazyLibrary pxLibrary("libpx.so.0");
}

// Same name and linkage as pxlib's own function, so callers such as TPdxTable::open need no
// change. Null callbacks are passed on as they are: PrimaryIndexFields gives no allocators,
// TPdxTable::open gives its own three.
KEL_LAZY_FORWARDER pxdoc_t *PX_new3(void (*errorhandler)(pxdoc_t *p, int type, const char *msg, void *data),
                                    void *(*allocproc)(pxdoc_t *p, size_t size, const char *caller),
                                    void *(*reallocproc)(pxdoc_t *p, void *mem, size_t size,
                                                         const char *caller),
                                    void (*freeproc)(pxdoc_t *p, void *mem), void *errorhandler_user_data)
{
    return KEL_LAZY_CALL(pxLibrary, PX_new3)(errorhandler, allocproc, reallocproc, freeproc,
                                             errorhandler_user_data);
}

// TPdxTable::release calls this before PX_delete, and closes the stream only after both.
KEL_LAZY_FORWARDER void PX_close(pxdoc_t *pxdoc)
{
    KEL_LAZY_CALL(pxLibrary, PX_close)(pxdoc);
}

KEL_LAZY_FORWARDER void PX_delete(pxdoc_t *pxdoc)
{
    KEL_LAZY_CALL(pxLibrary, PX_delete)(pxdoc);
}

// TPdxTable::fieldValue passes the field's decimals as len, not its bytes. The text put in *value
// comes from the document's allocator and goes back through the document's free.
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

// Fills a long, which is 8 bytes on 64-bit Linux, so an int variable behind the pointer would be
// overrun. Dates, times and autoincrement fields are read through it too.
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

// data must hold PX_get_recordsize bytes. recno counts from 0, and a null result means the record
// was not read.
KEL_LAZY_FORWARDER char *PX_get_record(pxdoc_t *pxdoc, int recno, char *data)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_record)(pxdoc, recno, data);
}

KEL_LAZY_FORWARDER int PX_get_recordsize(pxdoc_t *pxdoc)
{
    return KEL_LAZY_CALL(pxLibrary, PX_get_recordsize)(pxdoc);
}

KEL_LAZY_FORWARDER int PX_open_fp(pxdoc_t *pxdoc, FILE *fp)
{
    return KEL_LAZY_CALL(pxLibrary, PX_open_fp)(pxdoc, fp);
}

// Needs no document: for an encrypted table the block chain check calls it before PX_new3, so it
// can be the first call to need the library. blockno counts from 1, and out must hold size bytes.
KEL_LAZY_FORWARDER void px_decrypt_db_block(unsigned char *data, unsigned char *out, long encryption,
                                            long size, long blockno)
{
    KEL_LAZY_CALL(pxLibrary, px_decrypt_db_block)(data, out, encryption, size, blockno);
}

KEL_LAZY_FORWARDER int PX_create_fp(pxdoc_t *pxdoc, pxfield_t *pxf, int numfields, FILE *fp, int type)
{
    return KEL_LAZY_CALL(pxLibrary, PX_create_fp)(pxdoc, pxf, numfields, fp, type);
}

KEL_LAZY_FORWARDER int PX_set_parameter(pxdoc_t *pxdoc, const char *name, const char *value)
{
    return KEL_LAZY_CALL(pxLibrary, PX_set_parameter)(pxdoc, name, value);
}

// The value travels as a float, exact for whole numbers only up to 16777216: 16777217 arrives as
// 16777216.
KEL_LAZY_FORWARDER int PX_set_value(pxdoc_t *pxdoc, const char *name, float value)
{
    return KEL_LAZY_CALL(pxLibrary, PX_set_value)(pxdoc, name, value);
}

KEL_LAZY_FORWARDER int PX_set_blob_fp(pxdoc_t *pxdoc, FILE *fp)
{
    return KEL_LAZY_CALL(pxLibrary, PX_set_blob_fp)(pxdoc, fp);
}

KEL_LAZY_FORWARDER int PX_put_record(pxdoc_t *pxdoc, char *data)
{
    return KEL_LAZY_CALL(pxLibrary, PX_put_record)(pxdoc, data);
}

KEL_LAZY_FORWARDER int PX_write_primary_index(pxdoc_t *pxdoc, pxdoc_t *pxindex)
{
    return KEL_LAZY_CALL(pxLibrary, PX_write_primary_index)(pxdoc, pxindex);
}

KEL_LAZY_FORWARDER void PX_put_data_alpha(pxdoc_t *pxdoc, char *data, int len, char *value)
{
    KEL_LAZY_CALL(pxLibrary, PX_put_data_alpha)(pxdoc, data, len, value);
}

KEL_LAZY_FORWARDER void PX_put_data_bytes(pxdoc_t *pxdoc, char *data, int len, char *value)
{
    KEL_LAZY_CALL(pxLibrary, PX_put_data_bytes)(pxdoc, data, len, value);
}

KEL_LAZY_FORWARDER void PX_put_data_double(pxdoc_t *pxdoc, char *data, int len, double value)
{
    KEL_LAZY_CALL(pxLibrary, PX_put_data_double)(pxdoc, data, len, value);
}

// Takes an int although PX_get_data_long fills a long: a wider value is cut before the call, so
// 4294967297 arrives as 1.
KEL_LAZY_FORWARDER void PX_put_data_long(pxdoc_t *pxdoc, char *data, int len, int value)
{
    KEL_LAZY_CALL(pxLibrary, PX_put_data_long)(pxdoc, data, len, value);
}

KEL_LAZY_FORWARDER void PX_put_data_short(pxdoc_t *pxdoc, char *data, int len, short int value)
{
    KEL_LAZY_CALL(pxLibrary, PX_put_data_short)(pxdoc, data, len, value);
}

KEL_LAZY_FORWARDER void PX_put_data_byte(pxdoc_t *pxdoc, char *data, int len, char value)
{
    KEL_LAZY_CALL(pxLibrary, PX_put_data_byte)(pxdoc, data, len, value);
}

// data is plain char here but unsigned char in PX_get_data_bcd, so a buffer used with both needs a
// cast for one.
KEL_LAZY_FORWARDER void PX_put_data_bcd(pxdoc_t *pxdoc, char *data, int len, char *value)
{
    KEL_LAZY_CALL(pxLibrary, PX_put_data_bcd)(pxdoc, data, len, value);
}

// len belongs to the field in the record, valuelen to the blob itself. It alone of the PX_put_data
// forwarders returns a result, which the caller has to check.
KEL_LAZY_FORWARDER int PX_put_data_blob(pxdoc_t *pxdoc, char *data, int len, char *value, int valuelen)
{
    return KEL_LAZY_CALL(pxLibrary, PX_put_data_blob)(pxdoc, data, len, value, valuelen);
}
