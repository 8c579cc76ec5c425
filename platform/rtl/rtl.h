// Runtime layer of Kelbase: exceptions, number and date conversions with Delphi's rules,
// a safe Format, text codecs, a memory stream, path helpers and the application directory.
// Every unit of the system includes this header; its names follow the runtime the system was
// written against, so code, user scripts and texts agree.
#pragma once

#include "rtlcodec.h"
#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlformat.h"
#include "rtlpaths.h"
#include "rtlstream.h"
