// The record engine: the object and array forms over any JsonSource, and the writer.
#include "records/record.h"

#include <cstdint>
#include <string>

namespace launcher {

RecordSpec::RecordSpec(std::string name, std::vector<std::unique_ptr<const RecordField>> fields)
    : name_(std::move(name)), fields_(std::move(fields)) {}

int RecordSpec::find(std::string_view key) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const RecordField& f = *fields_[i];
    if (f.key() == key || (!f.alias().empty() && f.alias() == key)) return static_cast<int>(i);
  }
  return -1;
}

namespace json_detail {

namespace {

std::string length_message(std::size_t count, const RecordSpec& spec) {
  return "invalid length " + std::to_string(count) + ", expected " + spec.name() + " with " +
         std::to_string(spec.fields().size()) + " elements";
}

bool read_object_form(JsonSource& src, const RecordSpec& spec, void* record) {
  if (!src.begin_object()) return false;
  const auto& fields = spec.fields();
  std::uint64_t filled = 0;
  for (;;) {
    std::string_view key;
    bool has = false;
    if (!src.next_member(key, has)) return false;
    if (!has) break;
    const int index = spec.find(key);
    if (index < 0) {
      if (!src.skip_value()) return false;
      continue;
    }
    const std::uint64_t bit = std::uint64_t{1} << index;
    // A repeat is refused at its key, also when it came through the alias.
    if (filled & bit) {
      return src.fail(JsonReadError::DuplicateField,
                      "duplicate field `" + fields[index]->key() + "`");
    }
    filled |= bit;
    if (!fields[index]->read(src, record)) return false;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (filled & (std::uint64_t{1} << i)) continue;
    const RecordField& f = *fields[i];
    if (!f.has_default() && !f.optional()) {
      return src.fail(JsonReadError::MissingField, "missing field `" + f.key() + "`");
    }
    f.set_default(record);
  }
  return true;
}

bool read_array_form(JsonSource& src, const RecordSpec& spec, void* record) {
  std::optional<std::size_t> hint;
  if (!src.begin_array(hint)) return false;
  const auto& fields = spec.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    bool has = false;
    if (!src.next_element(has)) return false;
    if (has) {
      if (!fields[i]->read(src, record)) return false;
      continue;
    }
    // Past the end: trailing fields take their defaults; an optional one without a
    // default still needs its position.
    for (std::size_t j = i; j < fields.size(); ++j) {
      if (!fields[j]->has_default()) {
        return src.fail(JsonReadError::InvalidLength, length_message(j, spec));
      }
      fields[j]->set_default(record);
    }
    return true;
  }
  return src.end_record_array(fields.size(), spec.name());
}

}  // namespace

bool read_record(JsonSource& src, const RecordSpec& spec, void* record) {
  JsonKind kind;
  if (!src.peek(kind)) return false;
  if (kind == JsonKind::Object) return read_object_form(src, spec, record);
  if (kind == JsonKind::Array) return read_array_form(src, spec, record);
  return src.fail_type(spec.name() + " as an object or an array");
}

void write_record(JsonSink& sink, const RecordSpec& spec, const void* record) {
  sink.begin_object();
  for (const auto& f : spec.fields()) {
    sink.key(f->key());
    f->write(sink, record);
  }
  sink.end_object();
}

}  // namespace json_detail

}  // namespace launcher
