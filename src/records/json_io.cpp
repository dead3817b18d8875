#include "records/json_io.h"

#include <string>

namespace launcher {

namespace {

class JsonReadCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "json-read"; }
  std::string message(int value) const override {
    switch (static_cast<JsonReadError>(value)) {
      case JsonReadError::EndOfInput:
        return "end of input";
      case JsonReadError::Syntax:
        return "syntax error";
      case JsonReadError::TrailingCharacters:
        return "trailing characters";
      case JsonReadError::RecursionLimit:
        return "recursion limit exceeded";
      case JsonReadError::InvalidType:
        return "invalid type";
      case JsonReadError::InvalidValue:
        return "invalid value";
      case JsonReadError::DuplicateField:
        return "duplicate field";
      case JsonReadError::MissingField:
        return "missing field";
      case JsonReadError::InvalidLength:
        return "invalid length";
      case JsonReadError::UnknownName:
        return "unknown name";
    }
    return "JSON read error";
  }
};

}  // namespace

const std::error_category& json_read_category() {
  static const JsonReadCategory category;
  return category;
}

std::error_code make_error_code(JsonReadError kind) {
  return {static_cast<int>(kind), json_read_category()};
}

std::string JsonNumber::display() const {
  if (!spelling.empty()) return spelling;
  switch (form) {
    case Form::Unsigned:
      return std::to_string(u);
    case Form::Negative:
      return std::to_string(i);
    case Form::Float:
      break;
  }
  std::string out;
  json_detail::append_json_double(out, d);
  return out;
}

bool JsonSource::fail(JsonReadError kind, std::string message) {
  if (failed_) return false;
  failed_ = true;
  error_kind_ = kind;
  error_message_ = std::move(message);
  if (auto offset = error_offset()) error_message_ += position_text(*offset);
  return false;
}

bool JsonSource::fail_type(std::string_view expected) {
  auto found = describe_current();
  if (!found) return false;
  return fail(JsonReadError::InvalidType,
              "invalid type: " + *found + ", expected " + std::string(expected));
}

bool JsonSource::fail_value(const JsonNumber& number, std::string_view expected) {
  return fail(JsonReadError::InvalidValue,
              "invalid value: integer " + number.display() + ", expected " + std::string(expected));
}

namespace json_detail {

std::string integer_kind_text(bool is_signed, int bits) {
  return std::string(is_signed ? "a signed " : "an unsigned ") + std::to_string(bits) +
         "-bit integer";
}

namespace {

std::string names_text(const std::string_view* names, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += i + 1 == count ? " or " : ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

bool find_name(JsonSource& src, std::string_view text, const std::string_view* names,
               std::size_t count, std::size_t& index) {
  for (std::size_t i = 0; i < count; ++i) {
    if (names[i] == text) {
      index = i;
      return true;
    }
  }
  std::string quoted;
  append_json_string(quoted, text.substr(0, 64));
  return src.fail(JsonReadError::UnknownName,
                  "unknown name " + quoted + ", expected " + names_text(names, count));
}

}  // namespace

bool read_word(JsonSource& src, const std::string_view* names, std::size_t count,
               std::size_t& index) {
  JsonKind kind;
  if (!src.peek(kind)) return false;
  if (kind == JsonKind::String) {
    std::string text;
    if (!src.read_string(text)) return false;
    return find_name(src, text, names, count, index);
  }
  if (kind != JsonKind::Object) return src.fail_type("one of " + names_text(names, count));
  // {"<name>": null} alone names the value too.
  if (!src.begin_object()) return false;
  std::string_view key;
  bool has = false;
  if (!src.next_member(key, has)) return false;
  if (!has) {
    return src.fail(JsonReadError::InvalidType,
                    "invalid type: an empty object, expected one of " + names_text(names, count));
  }
  if (!find_name(src, key, names, count, index)) return false;
  if (!src.peek(kind)) return false;
  if (kind != JsonKind::Null) return src.fail_type("null");
  if (!src.read_null()) return false;
  if (!src.next_member(key, has)) return false;
  if (has) {
    return src.fail(JsonReadError::InvalidType,
                    "invalid type: an object of more than one member, expected one of " +
                        names_text(names, count));
  }
  return true;
}

}  // namespace json_detail

}  // namespace launcher
