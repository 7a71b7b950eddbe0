/*
 * Writes and reads back Windows command lines, and escapes text for PowerShell and batch files.
 * quoteWindowsArg and splitArguments are two halves of one rule, so a change to the backslash
 * counting in one needs its mirror in the other. Both split functions end in splitArguments; only
 * the whole command line has its program name taken off first.
 */
#include "base/quote.h"

#include "base/strformat.h"
#include "base/utf.h"

namespace kelm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The arguments after the program name, with the state machine of CommandLineToArgvW: an even run
// of backslashes before a quote halves and the quote toggles quoting; an odd run halves and the quote
// is literal; inside quotes, a doubled quote is a literal quote that also ends the quoted part.
void splitArguments(std::string_view s, std::size_t i, std::vector<std::string>& out) {
  while (i < s.size() && isBlank(s[i])) ++i;
  if (i >= s.size()) return;
  std::string arg;
  int quotes = 0;  // 1 while inside a quoted part
  std::size_t backslashes = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (isBlank(c) && quotes == 0) {
      arg.append(backslashes, '\\');
      backslashes = 0;
      out.push_back(std::move(arg));
      arg.clear();
      while (i + 1 < s.size() && isBlank(s[i + 1])) ++i;
      // Trailing blanks end the list here; going on would push an extra empty argument after the
      // loop.
      if (i + 1 >= s.size()) return;
    } else if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      arg.append(backslashes / 2, '\\');
      const bool literal = backslashes % 2 == 1;
      backslashes = 0;
      if (literal) {
        arg += '"';
        continue;
      }
      ++quotes;
      while (i + 1 < s.size() && s[i + 1] == '"') {
        ++i;
        // In "a""b" the opening quote counts 1, the next one 2 and its neighbour 3, which writes a
        // literal quote and resets to 0, so b stands outside quotes and the result is a"b.
        if (++quotes == 3) {
          arg += '"';
          quotes = 0;
        }
      }
      // Two means the quoted part has closed. A bare "" also ends here with nothing added, which
      // is how an empty argument arises.
      if (quotes == 2) quotes = 0;
    } else {
      arg.append(backslashes, '\\');
      backslashes = 0;
      arg += c;
    }
  }
  arg.append(backslashes, '\\');
  out.push_back(std::move(arg));
}

}  // namespace

std::string quoteWindowsArg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslash-quote in the argument becomes three backslashes and a quote, which
      // splitArguments halves back to one backslash and a literal quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Doubled so that the closing quote still closes: with a single trailing backslash it would be
  // read as a literal quote.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string joinWindowsArgs(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    out += quoteWindowsArg(args[i]);
  }
  return out;
}

std::vector<std::string> splitWindowsCommandLine(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  std::size_t i = 0;
  std::string program;
  if (s[0] == '"') {
    for (i = 1; i < s.size() && s[i] != '"'; ++i) program += s[i];
    if (i < s.size()) ++i;
  } else {
    for (; i < s.size() && !isBlank(s[i]); ++i) program += s[i];
  }
  out.push_back(std::move(program));
  splitArguments(s, i, out);
  return out;
}

std::vector<std::string> splitWindowsArgs(std::string_view arguments) {
  std::vector<std::string> out;
  splitArguments(arguments, 0, out);
  return out;
}

std::string psLiteral(std::string_view text) {
  std::string out = "'";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = nextCodePoint(text, i);
    const std::string_view piece = text.substr(start, i - start);
    out += piece;
    // Doubles the original bytes of the character, so a curly quote is repeated in its own form,
    // not replaced by an ASCII one.
    if (cp == U'\'' || cp == U'\u2018' || cp == U'\u2019' || cp == U'\u201A' || cp == U'\u201B') out += piece;
  }
  out += '\'';
  return out;
}

std::string batchText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

std::string batchScript(std::string_view lines, const std::vector<std::string>& values) {
  std::string crlf;
  for (const char c : lines) {
    // Only the template gets CR LF: this runs before the values go in, so a line feed inside a
    // value stays as it is.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::vector<std::string> quoted;
  // The doubling survives because formatWith does not scan inserted values: "100%" reaches the
  // script as "100%%", while "%%" in the template shrinks to "%".
  for (const auto& value : values) quoted.push_back(batchText(value));
  return formatWith(crlf, quoted);
}

}  // namespace kelm
