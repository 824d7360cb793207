#include "host/terminal_text.h"

#include <cstdint>

#include "host/cp437.h"

namespace korvelin {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;

// One byte that is not part of a line end. A bell here came with a name or a label; the program's
// own bell is written apart (Console::write_bell) and still sounds.
void append_shown(std::string& out, bool utf8, char c) {
  const auto byte = static_cast<uint8_t>(c);
  if (byte >= 32 && byte < 127) {
    out += c;
  } else if (utf8) {
    append_utf8(out, cp437_glyph(byte));
  } else {
    out += '?';
  }
}

void append_line_end(std::string& out, const TerminalText& state) {
  out += state.lf_line_ends ? "\n" : "\r\n";
}

}  // namespace

std::string terminal_text(TerminalText& state, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  if (state.pending_cr && !bytes.empty()) {
    state.pending_cr = false;
    if (bytes[0] == kLf) {
      append_line_end(out, state);
      bytes.remove_prefix(1);
    } else {
      append_shown(out, state.utf8, kCr);
    }
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kCr && i + 1 == bytes.size()) {
      state.pending_cr = true;
    } else if (bytes[i] == kCr && bytes[i + 1] == kLf) {
      append_line_end(out, state);
      ++i;
    } else if (const size_t typed =
                   state.lf_line_ends && state.utf8 ? utf8_letter_without_byte(bytes.substr(i)) : 0;
               typed > 0) {
      // For Linux tools the letter is shown as typed, not as the code page 437 bytes it was kept
      // in.
      out += bytes.substr(i, typed);
      i += typed - 1;
    } else {
      append_shown(out, state.utf8, bytes[i]);
    }
  }
  return out;
}

std::string terminal_text_end(TerminalText& state) {
  std::string out;
  if (state.pending_cr) append_shown(out, state.utf8, kCr);
  state.pending_cr = false;
  return out;
}

}  // namespace korvelin
