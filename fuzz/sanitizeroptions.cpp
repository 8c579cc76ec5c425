// AddressSanitizer settings shared by every fuzz target.
//
// Freed memory waits in ASan's quarantine so that a late use of it is caught; with the default
// 256 MB of many small blocks, headers and red zones included, a target that merely churns
// strings grows towards a gigabyte resident and looks like a leak. 64 MB still catches uses soon
// after a free and keeps the resident size a true picture of what the code holds.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=64";
}
