// Quoting of outside values for the languages that receive them: the Windows command line (the
// rules that CommandLineToArgvW undoes), PowerShell single-quoted literals and batch scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelm {

// One argument for the Windows command line: left as it is when it needs no quotes, else put in
// double quotes with backslashes doubled before a quote and at the end; empty becomes "".
std::string quoteWindowsArg(std::string_view arg);

// The arguments quoted one by one and joined with single spaces.
std::string joinWindowsArgs(const std::vector<std::string>& args);

// The inverse: a whole command line split the way CommandLineToArgvW does, the first element being
// the program name (which takes no backslash escapes).
std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine);

// Only the arguments (no program name in front), e.g. the parameters given to an elevated start.
std::vector<std::string> splitWindowsArgs(std::string_view arguments);

// A PowerShell single-quoted literal holding exactly `text`: every single-quote character
// (U+0027, U+2018, U+2019, U+201A, U+201B) is doubled, since PowerShell takes each as a quote.
std::string psLiteral(std::string_view text);

// `text` for a batch script: every "%" doubled, since cmd reads "%%" in a batch file back as one
// "%", so a value cannot expand a variable. Quotes are the caller's (a Windows path holds none).
std::string batchText(std::string_view text);

// A batch script from a template of lines ending in LF (a raw string): every line ends in CR LF in
// the result, and each "%s" takes the next value through batchText. A "%" of cmd's own stands in
// the template as "%%" (strformat's rules).
std::string batchScript(std::string_view lines, const std::vector<std::string>& values);

}  // namespace kelm
