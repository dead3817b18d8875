// The pull reader and push writer under every record, and the codecs of the field kinds.
//
// A JsonSource hands out one JSON value at a time, either from UTF-8 text (with line and
// column, our own tokenizer) or from a parsed nlohmann::json value; both keep the same
// nesting budget. A JsonSink takes values as calls and lays them out as pretty text,
// compact text or an nlohmann::json value. JsonCodec<T> reads and writes one field kind
// over these two interfaces; record.h adds the codec of records.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "core/error.h"
#include "core/json_nesting.h"

namespace launcher {

// The kinds of reader errors; an Error from a record reader carries one as its code.
enum class JsonReadError {
  EndOfInput = 1,      // the text ends inside a value, or is empty
  Syntax,              // malformed JSON
  TrailingCharacters,  // text after the value, or an extra array element in text
  RecursionLimit,      // a 128th nested object or array
  InvalidType,         // a JSON value of the wrong kind
  InvalidValue,        // an integer out of its field's range
  DuplicateField,      // a field filled twice
  MissingField,        // a required field absent
  InvalidLength,       // an array too short for the required fields (or too long, in a value)
  UnknownName,         // a word that names no value of a word kind
};

const std::error_category& json_read_category();
std::error_code make_error_code(JsonReadError kind);

}  // namespace launcher

template <>
struct std::is_error_code_enum<launcher::JsonReadError> : std::true_type {};

namespace launcher {

enum class JsonKind : std::uint8_t { Object, Array, String, Integer, Float, Bool, Null };

// A number as read. Integers are told from floats by their spelling in text ("." or an
// exponent makes a float) and by the stored kind in a value.
struct JsonNumber {
  enum class Form : std::uint8_t { Unsigned, Negative, Float };
  Form form = Form::Unsigned;
  bool out_of_range = false;  // an integer spelling beyond the 64-bit range
  std::uint64_t u = 0;        // Unsigned
  std::int64_t i = 0;         // Negative
  double d = 0;               // Float, and out-of-range integers
  std::string spelling;       // the text as written (text input only)

  double as_double() const {
    if (form == Form::Float || out_of_range) return d;
    return form == Form::Unsigned ? static_cast<double>(u) : static_cast<double>(i);
  }
  // The number for an error message.
  std::string display() const;
};

// Reads one JSON value after another. Every call returns false on failure, after
// recording the error; the first error ends the read.
class JsonSource {
 public:
  virtual ~JsonSource() = default;

  // The kind of the next value, without consuming it.
  virtual bool peek(JsonKind& kind) = 0;
  // Enters the object that peek announced; counts one nesting level.
  virtual bool begin_object() = 0;
  // The next member's key (valid until the next call), or has=false at the object's end.
  virtual bool next_member(std::string_view& key, bool& has) = 0;
  // Enters the array that peek announced. size_hint is the element count when known.
  virtual bool begin_array(std::optional<std::size_t>& size_hint) = 0;
  // has=true when another element follows, has=false at the array's end.
  virtual bool next_element(bool& has) = 0;
  // After the last field of a record read from an array: the array must end here.
  virtual bool end_record_array(std::size_t fields, std::string_view record) = 0;

  virtual bool read_string(std::string& out) = 0;
  virtual bool read_number(JsonNumber& out) = 0;
  virtual bool read_bool(bool& out) = 0;
  virtual bool read_null() = 0;
  // Reads a whole value and drops it (in text it must still be well-formed).
  virtual bool skip_value() = 0;
  // Reads a whole value as it is; in an object the last of a repeated key wins.
  virtual bool read_any(nlohmann::json& out) = 0;

  // Records an error at the current value; always returns false.
  bool fail(JsonReadError kind, std::string message);
  // An invalid-type error that names the value found and what was expected.
  bool fail_type(std::string_view expected);
  // An invalid-value error for a number out of range.
  bool fail_value(const JsonNumber& number, std::string_view expected);

  bool failed() const { return failed_; }
  JsonReadError error_kind() const { return error_kind_; }
  // The message with its position ("... at line 3 column 14" for text).
  const std::string& error_message() const { return error_message_; }

 protected:
  // Byte offset of the current value in text; none for value input.
  virtual std::optional<std::size_t> error_offset() const = 0;
  // Text offset -> " at line L column C"; empty for value input.
  virtual std::string position_text(std::size_t offset) const = 0;
  // What the current value is, for an invalid-type message ("string \"x\"", "an array").
  // May itself fail (a malformed value in text); then returns nullopt with the error set.
  virtual std::optional<std::string> describe_current() = 0;

 private:
  bool failed_ = false;
  JsonReadError error_kind_ = JsonReadError::Syntax;
  std::string error_message_;
};

// Takes a JSON value as a sequence of calls. Writers never fail: invalid UTF-8 in a string
// is written with replacement characters, non-finite numbers as null.
class JsonSink {
 public:
  virtual ~JsonSink() = default;
  virtual void begin_object() = 0;
  virtual void key(std::string_view key) = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void string(std::string_view text) = 0;
  virtual void unsigned_integer(std::uint64_t value) = 0;
  virtual void signed_integer(std::int64_t value) = 0;
  virtual void floating(double value) = 0;
  virtual void boolean(bool value) = 0;
  virtual void null() = 0;
  virtual void any(const nlohmann::json& value) = 0;
};

// Word kinds: an enum whose values 0..N-1 are written as these names. Declare with
//   template <> struct JsonWords<SyncFileMode> {
//     static constexpr std::array<std::string_view, 2> names{"managed", "seed"};
//   };
// A word reads from the exact name, or from an object {"<name>": null} alone.
template <typename E>
struct JsonWords;

template <typename E>
concept JsonWordKind = std::is_enum_v<E> && requires {
  JsonWords<E>::names;
};

namespace json_detail {
bool read_word(JsonSource& src, const std::string_view* names, std::size_t count,
               std::size_t& index);
std::string integer_kind_text(bool is_signed, int bits);

// Type-erased entry points of the five record operations (record.h wraps them).
using ReadFn = bool (*)(JsonSource&, void*);
using WriteFn = void (*)(JsonSink&, const void*);
// Reads one value that fills the whole text (white space around it allowed).
Status read_text(std::string_view text, ReadFn read, void* out);
Status read_value(const nlohmann::json& value, ReadFn read, void* out);
std::string write_text(WriteFn write, const void* in, bool pretty, std::size_t reserve = 0);
nlohmann::json write_value(WriteFn write, const void* in);

// Whether eight bytes (read in machine order) are all printable ASCII other than a quote or a
// backslash: inside a JSON string such a run needs no escape and no UTF-8 check.
inline bool plain_json_word(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHighs;
  const std::uint64_t marks = has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'));
  return ((below_space | marks | (w & kHighs)) == 0);
}

// A JSON string literal, quotes included; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);
// The shortest text that reads back to the same double, always with a fraction or an
// exponent ("150.0", "1e21", "1.5e-7"); null when not finite.
void append_json_double(std::string& out, double value);
}  // namespace json_detail

// The codec of one field kind: static bool read(JsonSource&, T&), static void write(JsonSink&,
// const T&). Specialise it for a kind of your own.
template <typename T>
struct JsonCodec;

template <>
struct JsonCodec<std::string> {
  static bool read(JsonSource& src, std::string& out) {
    JsonKind kind;
    if (!src.peek(kind)) return false;
    if (kind != JsonKind::String) return src.fail_type("a string");
    return src.read_string(out);
  }
  static void write(JsonSink& sink, const std::string& value) { sink.string(value); }
};

template <>
struct JsonCodec<bool> {
  static bool read(JsonSource& src, bool& out) {
    JsonKind kind;
    if (!src.peek(kind)) return false;
    if (kind != JsonKind::Bool) return src.fail_type("a boolean");
    return src.read_bool(out);
  }
  static void write(JsonSink& sink, bool value) { sink.boolean(value); }
};

template <std::integral I>
requires(!std::same_as<I, bool>) struct JsonCodec<I> {
  static bool read(JsonSource& src, I& out) {
    JsonKind kind;
    if (!src.peek(kind)) return false;
    if (kind != JsonKind::Integer) return src.fail_type(expected());
    JsonNumber n;
    if (!src.read_number(n)) return false;
    if (n.out_of_range) return src.fail_value(n, expected());
    if (n.form == JsonNumber::Form::Unsigned) {
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
        return src.fail_value(n, expected());
      out = static_cast<I>(n.u);
      return true;
    }
    if constexpr (std::is_unsigned_v<I>) {
      return src.fail_value(n, expected());
    } else {
      if (n.i < static_cast<std::int64_t>(std::numeric_limits<I>::min()))
        return src.fail_value(n, expected());
      out = static_cast<I>(n.i);
      return true;
    }
  }
  static void write(JsonSink& sink, I value) {
    if constexpr (std::is_unsigned_v<I>) {
      sink.unsigned_integer(value);
    } else {
      sink.signed_integer(value);
    }
  }
  static std::string expected() {
    return json_detail::integer_kind_text(std::is_signed_v<I>, sizeof(I) * 8);
  }
};

template <>
struct JsonCodec<double> {
  static bool read(JsonSource& src, double& out) {
    JsonKind kind;
    if (!src.peek(kind)) return false;
    if (kind != JsonKind::Integer && kind != JsonKind::Float) return src.fail_type("a number");
    JsonNumber n;
    if (!src.read_number(n)) return false;
    out = n.as_double();
    return true;
  }
  static void write(JsonSink& sink, double value) { sink.floating(value); }
};

// Any JSON value, null included, kept as read.
template <>
struct JsonCodec<nlohmann::json> {
  static bool read(JsonSource& src, nlohmann::json& out) { return src.read_any(out); }
  static void write(JsonSink& sink, const nlohmann::json& value) { sink.any(value); }
};

template <typename T>
struct JsonCodec<std::optional<T>> {
  static bool read(JsonSource& src, std::optional<T>& out) {
    JsonKind kind;
    if (!src.peek(kind)) return false;
    if (kind == JsonKind::Null) {
      out.reset();
      return src.read_null();
    }
    return JsonCodec<T>::read(src, out.emplace());
  }
  static void write(JsonSink& sink, const std::optional<T>& value) {
    if (value) {
      JsonCodec<T>::write(sink, *value);
    } else {
      sink.null();
    }
  }
};

template <typename T>
struct JsonCodec<std::vector<T>> {
  static bool read(JsonSource& src, std::vector<T>& out) {
    JsonKind kind;
    if (!src.peek(kind)) return false;
    if (kind != JsonKind::Array) return src.fail_type("a list");
    std::optional<std::size_t> hint;
    if (!src.begin_array(hint)) return false;
    out.clear();
    // Never reserve more than 1 MiB up front, whatever the input claims.
    constexpr std::size_t kMaxReserve =
        std::max<std::size_t>(1, (std::size_t{1} << 20) / sizeof(T));
    if (hint) out.reserve(std::min(*hint, kMaxReserve));
    for (;;) {
      bool has = false;
      if (!src.next_element(has)) return false;
      if (!has) return true;
      if (!JsonCodec<T>::read(src, out.emplace_back())) return false;
    }
  }
  static void write(JsonSink& sink, const std::vector<T>& value) {
    sink.begin_array();
    for (const auto& element : value) JsonCodec<T>::write(sink, element);
    sink.end_array();
  }
};

template <JsonWordKind E>
struct JsonCodec<E> {
  static constexpr auto& names = JsonWords<E>::names;
  static bool read(JsonSource& src, E& out) {
    std::size_t index = 0;
    if (!json_detail::read_word(src, names.data(), names.size(), index)) return false;
    out = static_cast<E>(index);
    return true;
  }
  static void write(JsonSink& sink, E value) {
    const auto index = static_cast<std::size_t>(value);
    sink.string(index < names.size() ? names[index] : std::string_view{});
  }
};

}  // namespace launcher
