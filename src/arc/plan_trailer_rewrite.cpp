#include "arc/plan_trailer_rewrite.h"

#include <algorithm>

namespace korvelin {

namespace {

void put_le16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put_le32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void add(TrailerPlan& plan, TrailerPiece piece) {
  plan.size += static_cast<int64_t>(piece.bytes.size()) + piece.source_length;
  plan.pieces.push_back(std::move(piece));
}

// The member numbers of the new archive: 0 for a member that goes.
std::vector<uint16_t> new_numbers(const Catalogue& catalogue) {
  std::vector<uint16_t> numbers(catalogue.count + 1, 0);
  uint16_t kept = 0;
  for (int number = 1; number <= catalogue.count; ++number) {
    if (catalogue[number].mark == 0) numbers[number] = ++kept;
  }
  return numbers;
}

// Archive records stay, a kept member's records take its new number, a dropped member's go.
// A record naming no member of the archive belongs to nothing this program knows of, so the
// rewrite does not decide its fate. Nor is a chain rewritten whose records were not all held:
// what is not known cannot be carried over.
TrailerPlan plan_pak(const ArchiveTrailer& trailer, const Catalogue& catalogue) {
  if (trailer.records_over_limit) return {.rewritable = false};
  TrailerPlan plan;
  const std::vector<uint16_t> numbers = new_numbers(catalogue);
  for (const PakRecord& record : trailer.records) {
    if (record.file_number > catalogue.count) return {.rewritable = false};
    const uint16_t number = record.file_number == 0 ? 0 : numbers[record.file_number];
    if (record.file_number != 0 && number == 0) continue;
    TrailerPiece piece{.source_offset = record.offset + kPakRecordHead,
                       .source_length = record.length};
    piece.bytes = {kPakRecordMark, record.type};
    put_le16(piece.bytes, number);
    put_le32(piece.bytes, record.length);
    add(plan, std::move(piece));
  }
  add(plan, {.bytes = {kPakRecordMark, 0x00}});
  return plan;
}

// Only a known descriptor over the layout it names (the archive comment just before it, one
// file comment per member after it) is understood well enough to be rewritten.
bool pk_layout_fits(const PkBlock& block, PkForm form, int64_t members) {
  const bool archive = form == PkForm::archive_comment || form == PkForm::both;
  const bool files = form == PkForm::file_comments || form == PkForm::both;
  return form != PkForm::unknown && block.records_before == (archive ? 1 : 0) &&
         block.records_after == (files ? members : 0);
}

// The descriptor of the form that fits what remains; the bytes no form speaks of as they were.
std::vector<uint8_t> descriptor_for(const PkBlock& block, bool archive, bool files) {
  std::vector<uint8_t> bytes(block.descriptor.begin(), block.descriptor.end());
  if (files) {
    bytes[0] = 0x01;
    bytes[3] = archive ? 0x00 : 0x20;
  } else {
    std::fill_n(bytes.begin(), 3, uint8_t{0x20});
    bytes[3] = 0x00;
  }
  return bytes;
}

TrailerPlan plan_pk(const ArchiveTrailer& trailer, const Catalogue& catalogue, int64_t new_start) {
  const PkBlock& block = trailer.block;
  const PkForm form = pk_form(block.descriptor);
  if (!pk_layout_fits(block, form, catalogue.count)) return {.rewritable = false};
  const bool archive = form != PkForm::file_comments;
  bool files = false;
  for (int number = 1; number <= catalogue.count; ++number) {
    files = files || (form != PkForm::archive_comment && catalogue[number].mark == 0);
  }
  TrailerPlan plan;
  if (!archive && !files) return plan;
  if (archive) {
    add(plan,
        {.source_offset = block.descriptor_offset - kPkRecordSize, .source_length = kPkRecordSize});
  }
  add(plan, {.bytes = descriptor_for(block, archive, files)});
  const int64_t first_comment = block.descriptor_offset + kPkRecordSize;
  for (int number = 1; files && number <= catalogue.count; ++number) {
    if (catalogue[number].mark != 0) continue;
    add(plan, {.source_offset = first_comment + int64_t{number - 1} * kPkRecordSize,
               .source_length = kPkRecordSize});
  }
  TrailerPiece end{.bytes = {kPkTrailerMark.begin(), kPkTrailerMark.end()}};
  put_le32(end.bytes, static_cast<uint32_t>(new_start + (archive ? kPkRecordSize : 0)));
  add(plan, std::move(end));
  return plan;
}

}  // namespace

TrailerPlan plan_trailer_rewrite(const ArchiveTrailer& trailer, const Catalogue& catalogue,
                                 int64_t new_start) {
  switch (trailer.form) {
    case TrailerForm::pak:
      return plan_pak(trailer, catalogue);
    case TrailerForm::pk:
      return plan_pk(trailer, catalogue, new_start);
    case TrailerForm::none:
      break;
  }
  return {};
}

}  // namespace korvelin
