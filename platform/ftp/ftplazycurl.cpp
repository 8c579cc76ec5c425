// libcurl loaded at the first FTP or mail request instead of at start: the functions the program
// calls, with the header's prototypes, forwarded to the library.
#include "rtllazylib.h"

#include <cstdarg>
#include <curl/curl.h>

namespace
{
// Shared by the forwarders below, so handles, lists and messages made through one of them go back
// to the same library through another.
LazyLibrary curlLibrary("libcurl.so.4");
}

KEL_LAZY_FORWARDER CURLcode curl_global_init(long flags)
{
    // The macro gives a pointer to the library's function and the second parentheses call it, so
    // arguments and result pass through unchanged.
    return KEL_LAZY_CALL(curlLibrary, curl_global_init)(flags);
}

KEL_LAZY_FORWARDER curl_version_info_data *curl_version_info(CURLversion age)
{
    return KEL_LAZY_CALL(curlLibrary, curl_version_info)(age);
}

KEL_LAZY_FORWARDER const char *curl_easy_strerror(CURLcode code)
{
    return KEL_LAZY_CALL(curlLibrary, curl_easy_strerror)(code);
}

KEL_LAZY_FORWARDER struct curl_slist *curl_slist_append(struct curl_slist *list, const char *data)
{
    // Callers must keep the returned head: a null list starts a new one, and a null result means
    // failure, with the old list still theirs to free.
    return KEL_LAZY_CALL(curlLibrary, curl_slist_append)(list, data);
}

KEL_LAZY_FORWARDER void curl_slist_free_all(struct curl_slist *list)
{
    KEL_LAZY_CALL(curlLibrary, curl_slist_free_all)(list);
}

KEL_LAZY_FORWARDER CURL *curl_easy_init(void)
{
    return KEL_LAZY_CALL(curlLibrary, curl_easy_init)();
}

// Every option's argument is a long, a pointer (data or function) or a curl_off_t, told by the
// option's number range.
KEL_LAZY_FORWARDER CURLcode curl_easy_setopt(CURL *curl, CURLoption option, ...)
{
    const auto setopt = KEL_LAZY_CALL(curlLibrary, curl_easy_setopt);
    // C++ cannot hand a "..." on to another variadic function, so the single argument is read here
    // with its type and passed again.
    va_list args;
    va_start(args, option);
    CURLcode result;
    // The type read must be the one the caller passed, or the behaviour is undefined; a plain int
    // where a long belongs is already wrong. CURLOPT_URL (10002) fails both range tests and is
    // read as a pointer, CURLOPT_INFILESIZE_LARGE (30115) as a curl_off_t. Blob options, from
    // 40000, are pointers again, hence the upper bound on the second range.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = setopt(curl, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        result = setopt(curl, option, va_arg(args, curl_off_t));
    else
        result = setopt(curl, option, va_arg(args, void *));
    va_end(args);
    return result;
}

// Every item's argument is a pointer to where the value goes.
KEL_LAZY_FORWARDER CURLcode curl_easy_getinfo(CURL *curl, CURLINFO info, ...)
{
    const auto getinfo = KEL_LAZY_CALL(curlLibrary, curl_easy_getinfo);
    va_list args;
    va_start(args, info);
    // One pointer type serves for long *, char ** and the rest, since the library picks the type
    // it writes from info.
    void *target = va_arg(args, void *);
    va_end(args);
    return getinfo(curl, info, target);
}

KEL_LAZY_FORWARDER CURLcode curl_easy_perform(CURL *curl)
{
    return KEL_LAZY_CALL(curlLibrary, curl_easy_perform)(curl);
}

KEL_LAZY_FORWARDER void curl_easy_cleanup(CURL *curl)
{
    KEL_LAZY_CALL(curlLibrary, curl_easy_cleanup)(curl);
}

KEL_LAZY_FORWARDER void curl_easy_reset(CURL *curl)
{
    KEL_LAZY_CALL(curlLibrary, curl_easy_reset)(curl);
}

KEL_LAZY_FORWARDER CURLM *curl_multi_init(void)
{
    return KEL_LAZY_CALL(curlLibrary, curl_multi_init)();
}

KEL_LAZY_FORWARDER CURLMcode curl_multi_add_handle(CURLM *multi_handle, CURL *curl_handle)
{
    return KEL_LAZY_CALL(curlLibrary, curl_multi_add_handle)(multi_handle, curl_handle);
}

KEL_LAZY_FORWARDER CURLMcode curl_multi_remove_handle(CURLM *multi_handle, CURL *curl_handle)
{
    // An easy handle should leave its multi handle here before curl_easy_cleanup frees it.
    return KEL_LAZY_CALL(curlLibrary, curl_multi_remove_handle)(multi_handle, curl_handle);
}

KEL_LAZY_FORWARDER CURLMcode curl_multi_poll(CURLM *multi_handle, struct curl_waitfd extra_fds[],
                                             unsigned int extra_nfds, int timeout_ms, int *ret)
{
    return KEL_LAZY_CALL(curlLibrary, curl_multi_poll)(multi_handle, extra_fds, extra_nfds, timeout_ms, ret);
}

KEL_LAZY_FORWARDER CURLMcode curl_multi_perform(CURLM *multi_handle, int *running_handles)
{
    return KEL_LAZY_CALL(curlLibrary, curl_multi_perform)(multi_handle, running_handles);
}

KEL_LAZY_FORWARDER CURLMcode curl_multi_cleanup(CURLM *multi_handle)
{
    return KEL_LAZY_CALL(curlLibrary, curl_multi_cleanup)(multi_handle);
}

KEL_LAZY_FORWARDER CURLMsg *curl_multi_info_read(CURLM *multi_handle, int *msgs_in_queue)
{
    // The message stays the library's: callers must not free it, and must copy what they need
    // before removing the transfer's handle.
    return KEL_LAZY_CALL(curlLibrary, curl_multi_info_read)(multi_handle, msgs_in_queue);
}

KEL_LAZY_FORWARDER CURLU *curl_url(void)
{
    return KEL_LAZY_CALL(curlLibrary, curl_url)();
}

KEL_LAZY_FORWARDER void curl_url_cleanup(CURLU *handle)
{
    KEL_LAZY_CALL(curlLibrary, curl_url_cleanup)(handle);
}

KEL_LAZY_FORWARDER CURLUcode curl_url_set(CURLU *handle, CURLUPart what, const char *part, unsigned int flags)
{
    // A null part clears that component of the URL.
    return KEL_LAZY_CALL(curlLibrary, curl_url_set)(handle, what, part, flags);
}
