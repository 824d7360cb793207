#include "support/json_record.h"

#include <array>

#include "support/json_text.h"
#include "support/number_text.h"

namespace korvelin {

namespace {

void append_number(std::string& out, int64_t value) {
  char room[kNumberTextRoom + 8];
  out.append(room, put_decimal(room, value));
}

// The texts that repeat from one record to the next, field by field (a listing's archive, host
// path and label stand in each of its rows), are escaped once: the text as given, and as written.
struct EscapedText {
  std::string text;
  std::string escaped;
};

// Texts shorter than this cost less to escape than to compare.
constexpr size_t kWorthKeeping = 16;

void append_text(std::string& out, const Field& field, EscapedText& kept) {
  const bool dos = field.kind == FieldKind::dos_text;
  if (field.text.size() < kWorthKeeping) {
    return dos ? append_json_cp437(out, field.text) : append_json_host(out, field.text);
  }
  if (kept.text != field.text) {
    kept.text.assign(field.text);
    kept.escaped.clear();
    if (dos) {
      append_json_cp437(kept.escaped, field.text);
    } else {
      append_json_host(kept.escaped, field.text);
    }
  }
  out += kept.escaped;
}

void append_value(std::string& out, const Field& field, EscapedText& kept) {
  switch (field.kind) {
    case FieldKind::null:
      out += "null";
      return;
    case FieldKind::boolean:
      out += field.flag ? "true" : "false";
      return;
    case FieldKind::number:
      return append_number(out, field.number);
    case FieldKind::dos_text:
    case FieldKind::host_text:
      return append_text(out, field, kept);
    case FieldKind::dos_names:
      out += '[';
      for (size_t i = 0; i < field.names.size(); ++i) {
        if (i != 0) out += ',';
        append_json_cp437(out, field.names[i]);
      }
      out += ']';
      return;
  }
}

}  // namespace

void append_json_record(std::string& out, const Record& record) {
  // The program has one thread that writes records.
  static std::array<EscapedText, kRecordFields> kept;
  out += '{';
  bool first = true;
  if (!record.kind().empty()) {
    out += "\"record\":";
    append_json_cp437(out, record.kind());
    first = false;
  }
  size_t index = 0;
  for (const Field& field : record.fields()) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += field.name;
    out += "\":";
    append_value(out, field, kept[index++]);
  }
  out += "}\n";
}

}  // namespace korvelin
