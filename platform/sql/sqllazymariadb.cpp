// MariaDB's client library loaded at the first MariaDB result read here instead of at start: the
// functions the program calls, with the header's prototypes, forwarded to the library.
#include "rtllazylib.h"

#include <mysql.h>

namespace
{
// Separate from the Firebird library object and internal to this file. The mysql.h used for
// building has to fit this ABI number, since the layout of structs such as MYSQL_FIELD comes from
// the header.
LazyLibrary mariadbLibrary("libmariadb.so.3");
}

KEL_LAZY_FORWARDER unsigned int mysql_errno(MYSQL *mysql)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_errno)(mysql);
}

KEL_LAZY_FORWARDER const char *mysql_error(MYSQL *mysql)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_error)(mysql);
}

KEL_LAZY_FORWARDER MYSQL_FIELD *mysql_fetch_fields(MYSQL_RES *res)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_fetch_fields)(res);
}

// Lengths of the row fetched last, valid only until the next fetch; values with zero bytes inside
// cannot be measured without them.
KEL_LAZY_FORWARDER unsigned long *mysql_fetch_lengths(MYSQL_RES *result)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_fetch_lengths)(result);
}

// A null row means either the end or a failure while reading; mysql_errno tells the two apart.
KEL_LAZY_FORWARDER MYSQL_ROW mysql_fetch_row(MYSQL_RES *result)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_fetch_row)(result);
}

KEL_LAZY_FORWARDER void mysql_free_result(MYSQL_RES *result)
{
    KEL_LAZY_CALL(mariadbLibrary, mysql_free_result)(result);
}

KEL_LAZY_FORWARDER unsigned int mysql_num_fields(MYSQL_RES *res)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_num_fields)(res);
}

KEL_LAZY_FORWARDER int mysql_real_query(MYSQL *mysql, const char *q, unsigned long length)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_real_query)(mysql, q, length);
}

// Rows stay on the server's side until fetched, so the result has to be read to its end or freed
// before the connection takes another query.
KEL_LAZY_FORWARDER MYSQL_RES *mysql_use_result(MYSQL *mysql)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_use_result)(mysql);
}

KEL_LAZY_FORWARDER unsigned long mysql_thread_id(MYSQL *mysql)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_thread_id)(mysql);
}

KEL_LAZY_FORWARDER MYSQL *mysql_init(MYSQL *mysql)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_init)(mysql);
}

// Connection settings such as timeouts have to be set between mysql_init and mysql_real_connect to
// affect the connecting.
KEL_LAZY_FORWARDER int mysql_options(MYSQL *mysql, enum mysql_option option, const void *arg)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_options)(mysql, option, arg);
}

// Gives null on failure; the handle from mysql_init then still holds the error and still needs
// mysql_close.
KEL_LAZY_FORWARDER MYSQL *mysql_real_connect(MYSQL *mysql, const char *host, const char *user,
                                             const char *passwd, const char *db, unsigned int port,
                                             const char *unix_socket, unsigned long clientflag)
{
    return KEL_LAZY_CALL(mariadbLibrary, mysql_real_connect)(mysql, host, user, passwd, db, port, unix_socket,
                                                             clientflag);
}

KEL_LAZY_FORWARDER void mysql_close(MYSQL *sock)
{
    KEL_LAZY_CALL(mariadbLibrary, mysql_close)(sock);
}
