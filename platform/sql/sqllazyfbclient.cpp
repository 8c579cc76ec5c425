// Firebird's client library loaded at the first attachment instead of at start: the functions the
// program calls, with the header's prototypes, forwarded to the library.
#include "rtllazylib.h"

#include <cstdarg>
#include <ibase.h>
#include <vector>

namespace
{
// Shared by all the forwarders below and internal to this file. The name carries the library's ABI
// number, the form that a plain runtime install provides; the unnumbered name usually comes only
// with the development files.
LazyLibrary fbLibrary("libfbclient.so.2");
}

// Writes one message per call and moves *a2 on to the next, giving 0 when none is left. A caller
// therefore loops over a pointer variable of its own, set to the start of the status vector.
KEL_LAZY_FORWARDER ISC_LONG fb_interpret(ISC_SCHAR *a0, unsigned int a1, const ISC_STATUS **a2)
{
    return KEL_LAZY_CALL(fbLibrary, fb_interpret)(a0, a1, a2);
}

// With fb_cancel_raise as a2 the call is made from a thread other than the one busy on the
// attachment; the interrupted call then ends with an error in its own status vector, not in a0.
KEL_LAZY_FORWARDER ISC_STATUS fb_cancel_operation(ISC_STATUS *a0, isc_db_handle *a1, ISC_USHORT a2)
{
    return KEL_LAZY_CALL(fbLibrary, fb_cancel_operation)(a0, a1, a2);
}

// *a3 has to be 0 on entry and receives the new attachment's handle. A length a1 of 0 means that
// the name in a2 ends at its zero byte.
KEL_LAZY_FORWARDER ISC_STATUS isc_attach_database(ISC_STATUS *a0, short a1, const ISC_SCHAR *a2,
                                                  isc_db_handle *a3, short a4, const ISC_SCHAR *a5)
{
    return KEL_LAZY_CALL(fbLibrary, isc_attach_database)(a0, a1, a2, a3, a4, a5);
}

// Discards a blob being written, where isc_close_blob keeps it. Both have the same prototype, so
// the compiler would not notice the wrong one of the two names inside KEL_LAZY_CALL; the same
// holds for commit and rollback.
KEL_LAZY_FORWARDER ISC_STATUS isc_cancel_blob(ISC_STATUS *a0, isc_blob_handle *a1)
{
    return KEL_LAZY_CALL(fbLibrary, isc_cancel_blob)(a0, a1);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_close_blob(ISC_STATUS *a0, isc_blob_handle *a1)
{
    return KEL_LAZY_CALL(fbLibrary, isc_close_blob)(a0, a1);
}

// Takes the handle by address because a successful commit sets it to 0; the variable can then
// serve for the next transaction.
KEL_LAZY_FORWARDER ISC_STATUS isc_commit_transaction(ISC_STATUS *a0, isc_tr_handle *a1)
{
    return KEL_LAZY_CALL(fbLibrary, isc_commit_transaction)(a0, a1);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_create_blob2(ISC_STATUS *a0, isc_db_handle *a1, isc_tr_handle *a2,
                                               isc_blob_handle *a3, ISC_QUAD *a4, short a5,
                                               const ISC_SCHAR *a6)
{
    return KEL_LAZY_CALL(fbLibrary, isc_create_blob2)(a0, a1, a2, a3, a4, a5, a6);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_detach_database(ISC_STATUS *a0, isc_db_handle *a1)
{
    return KEL_LAZY_CALL(fbLibrary, isc_detach_database)(a0, a1);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_dsql_allocate_statement(ISC_STATUS *a0, isc_db_handle *a1,
                                                          isc_stmt_handle *a2)
{
    return KEL_LAZY_CALL(fbLibrary, isc_dsql_allocate_statement)(a0, a1, a2);
}

// Fills at most sqln column entries but sets sqld to the number needed. With room for 10 and a
// select of 25 columns, sqld comes back as 25, and the caller has to allocate a larger XSQLDA and
// describe again.
KEL_LAZY_FORWARDER ISC_STATUS isc_dsql_describe(ISC_STATUS *a0, isc_stmt_handle *a1, unsigned short a2,
                                                XSQLDA *a3)
{
    return KEL_LAZY_CALL(fbLibrary, isc_dsql_describe)(a0, a1, a2, a3);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_dsql_describe_bind(ISC_STATUS *a0, isc_stmt_handle *a1, unsigned short a2,
                                                     XSQLDA *a3)
{
    return KEL_LAZY_CALL(fbLibrary, isc_dsql_describe_bind)(a0, a1, a2, a3);
}

// a4 holds the input parameters and a5 receives the output of a statement that gives a single row
// without a cursor, such as EXECUTE PROCEDURE.
KEL_LAZY_FORWARDER ISC_STATUS isc_dsql_execute2(ISC_STATUS *a0, isc_tr_handle *a1, isc_stmt_handle *a2,
                                                unsigned short a3, const XSQLDA *a4, const XSQLDA *a5)
{
    return KEL_LAZY_CALL(fbLibrary, isc_dsql_execute2)(a0, a1, a2, a3, a4, a5);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_dsql_execute_immediate(ISC_STATUS *a0, isc_db_handle *a1, isc_tr_handle *a2,
                                                         unsigned short a3, const ISC_SCHAR *a4,
                                                         unsigned short a5, const XSQLDA *a6)
{
    return KEL_LAZY_CALL(fbLibrary, isc_dsql_execute_immediate)(a0, a1, a2, a3, a4, a5, a6);
}

// Gives 0 for a row and 100 at the end of the cursor, so a nonzero result is not yet an error.
KEL_LAZY_FORWARDER ISC_STATUS isc_dsql_fetch(ISC_STATUS *a0, isc_stmt_handle *a1, unsigned short a2,
                                             const XSQLDA *a3)
{
    return KEL_LAZY_CALL(fbLibrary, isc_dsql_fetch)(a0, a1, a2, a3);
}

// a2 decides how much goes: DSQL_close ends only the open cursor and leaves the statement ready to
// run again, while DSQL_drop frees the statement too.
KEL_LAZY_FORWARDER ISC_STATUS isc_dsql_free_statement(ISC_STATUS *a0, isc_stmt_handle *a1, unsigned short a2)
{
    return KEL_LAZY_CALL(fbLibrary, isc_dsql_free_statement)(a0, a1, a2);
}

// The length a3 has 16 bits, so it can state at most 65535 bytes; 0 stands for a text that ends at
// its zero byte.
KEL_LAZY_FORWARDER ISC_STATUS isc_dsql_prepare(ISC_STATUS *a0, isc_tr_handle *a1, isc_stmt_handle *a2,
                                               unsigned short a3, const ISC_SCHAR *a4, unsigned short a5,
                                               XSQLDA *a6)
{
    return KEL_LAZY_CALL(fbLibrary, isc_dsql_prepare)(a0, a1, a2, a3, a4, a5, a6);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_dsql_sql_info(ISC_STATUS *a0, isc_stmt_handle *a1, short a2,
                                                const ISC_SCHAR *a3, short a4, ISC_SCHAR *a5)
{
    return KEL_LAZY_CALL(fbLibrary, isc_dsql_sql_info)(a0, a1, a2, a3, a4, a5);
}

// A segment longer than the buffer size a3 comes in pieces: isc_segment means that more of it
// follows, isc_segstr_eof that the blob is finished. Both are nonzero without being failures, and
// *a2 tells how many bytes are valid.
KEL_LAZY_FORWARDER ISC_STATUS isc_get_segment(ISC_STATUS *a0, isc_blob_handle *a1, unsigned short *a2,
                                              unsigned short a3, ISC_SCHAR *a4)
{
    return KEL_LAZY_CALL(fbLibrary, isc_get_segment)(a0, a1, a2, a3, a4);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_open_blob2(ISC_STATUS *a0, isc_db_handle *a1, isc_tr_handle *a2,
                                             isc_blob_handle *a3, ISC_QUAD *a4, ISC_USHORT a5,
                                             const ISC_UCHAR *a6)
{
    return KEL_LAZY_CALL(fbLibrary, isc_open_blob2)(a0, a1, a2, a3, a4, a5, a6);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_put_segment(ISC_STATUS *a0, isc_blob_handle *a1, unsigned short a2,
                                              const ISC_SCHAR *a3)
{
    return KEL_LAZY_CALL(fbLibrary, isc_put_segment)(a0, a1, a2, a3);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_rollback_transaction(ISC_STATUS *a0, isc_tr_handle *a1)
{
    return KEL_LAZY_CALL(fbLibrary, isc_rollback_transaction)(a0, a1);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_service_attach(ISC_STATUS *a0, unsigned short a1, const ISC_SCHAR *a2,
                                                 isc_svc_handle *a3, unsigned short a4, const ISC_SCHAR *a5)
{
    return KEL_LAZY_CALL(fbLibrary, isc_service_attach)(a0, a1, a2, a3, a4, a5);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_service_detach(ISC_STATUS *a0, isc_svc_handle *a1)
{
    return KEL_LAZY_CALL(fbLibrary, isc_service_detach)(a0, a1);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_service_query(ISC_STATUS *a0, isc_svc_handle *a1, isc_resv_handle *a2,
                                                unsigned short a3, const ISC_SCHAR *a4, unsigned short a5,
                                                const ISC_SCHAR *a6, unsigned short a7, ISC_SCHAR *a8)
{
    return KEL_LAZY_CALL(fbLibrary, isc_service_query)(a0, a1, a2, a3, a4, a5, a6, a7, a8);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_service_start(ISC_STATUS *a0, isc_svc_handle *a1, isc_resv_handle *a2,
                                                unsigned short a3, const ISC_SCHAR *a4)
{
    return KEL_LAZY_CALL(fbLibrary, isc_service_start)(a0, a1, a2, a3, a4);
}

KEL_LAZY_FORWARDER ISC_LONG isc_sqlcode(const ISC_STATUS *a0)
{
    return KEL_LAZY_CALL(fbLibrary, isc_sqlcode)(a0);
}

KEL_LAZY_FORWARDER ISC_STATUS isc_start_multiple(ISC_STATUS *a0, isc_tr_handle *a1, short a2, void *a3)
{
    return KEL_LAZY_CALL(fbLibrary, isc_start_multiple)(a0, a1, a2, a3);
}

// Reads a1 bytes with the lowest first, whatever the machine's byte order: the bytes 2C 01 with a
// length of 2 give 0x012C, which is 300.
KEL_LAZY_FORWARDER ISC_LONG isc_vax_integer(const ISC_SCHAR *a0, short a1)
{
    return KEL_LAZY_CALL(fbLibrary, isc_vax_integer)(a0, a1);
}

// The transaction over the listed databases (each: handle, parameter block length, parameter
// block), started as one vector; the length is read as the library reads it, an int.
KEL_LAZY_FORWARDER ISC_STATUS isc_start_transaction(ISC_STATUS *a0, isc_tr_handle *a1, short a2, ...)
{
    // Has to keep the field order of the entries that isc_start_multiple reads; its void *
    // parameter lets the compiler check nothing. With 8-byte long and pointers the fields lie at
    // 0, 8 and 16, and an entry takes 24 bytes.
    struct TransactionElement {
        isc_db_handle *db;
        long tpbLength;
        char *tpb;
    };
    // A negative count would turn into a huge unsigned size here, so it gives an empty vector
    // instead.
    std::vector<TransactionElement> vector(a2 > 0 ? a2 : 0);
    va_list args;
    va_start(args, a2);
    // The arguments can only be taken in the order they were passed, three per database: a count
    // of 2 reads six of them.
    for (TransactionElement &teb : vector) {
        teb.db = va_arg(args, isc_db_handle *);
        teb.tpbLength = va_arg(args, int);
        teb.tpb = va_arg(args, char *);
    }
    va_end(args);
    // A variable argument list cannot be handed on to another "..." function, hence the array
    // form. The count goes on unchanged, even when it is 0 or negative, and the vector lives until
    // the call has returned.
    return isc_start_multiple(a0, a1, a2, vector.data());
}
