// Entry names that Windows would not store as written.
//
// Windows reads some path elements as something other than a file of that name: the device names
// (CON, PRN, AUX, NUL, COM1–COM9, LPT1–LPT9 and their superscript-digit forms, CONIN$, CONOUT$), in
// any case, also with an extension or trailing spaces ("nul.txt", "COM1 .log"); an element with a
// ":" names a data stream of another file ("x.sqlite::$DATA" is the file x.sqlite itself); and a
// trailing "." or " " is dropped ("x.sqlite." is x.sqlite, "data." is data); and a name is cut at a
// NUL byte by every file system call ("x.sqlite\0.txt" is x.sqlite). Such entries would
// write to a device, or past the names the extraction filters, so they are never written, on any
// system: one archive gives the same tree everywhere.
#pragma once

#include <string_view>

namespace kelm {

// True when some element of the entry name (separated by "/" or "\\") is one of the above.
// The elements "." and ".." and empty elements are left to the path rules.
bool reinterpretedByWindows(std::string_view entryName);

}  // namespace kelm
