#include "support/json_record.h"

#include "support/json_text.h"
#include "support/number_text.h"

namespace korvelin {

namespace {

void append_number(std::string& out, int64_t value) {
  char room[kNumberTextRoom + 8];
  out.append(room, put_decimal(room, value));
}

void append_value(std::string& out, const Field& field) {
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
      return append_json_cp437(out, field.text);
    case FieldKind::host_text:
      return append_json_host(out, field.text);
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
  out += '{';
  bool first = true;
  if (!record.kind().empty()) {
    out += "\"record\":";
    append_json_cp437(out, record.kind());
    first = false;
  }
  for (const Field& field : record.fields()) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += field.name;
    out += "\":";
    append_value(out, field);
  }
  out += "}\n";
}

}  // namespace korvelin
