// Records: structs that travel as JSON objects, read and written from one field table each.
//
// Declare the struct and its table's accessor in the header:
//   struct NewsItem {
//     std::int64_t id = 0;
//     std::string title;
//     std::optional<std::string> summary;
//     std::vector<std::string> tags;
//   };
//   LAUNCHER_RECORD(NewsItem);
// and the field table, in declaration order (= array form and written order), in the source:
//   LAUNCHER_RECORD(NewsItem) {
//     static const RecordSpec spec = record<NewsItem>("NewsItem",
//         field("id", &NewsItem::id),                 // required
//         field("title", &NewsItem::title).alias("headline"),
//         field("summary", &NewsItem::summary),  // optional: absent -> none
//         field("tags", &NewsItem::tags).defaulted());  // absent -> empty list
//     return spec;
//   }
// Default rules: .default_value(v), .default_from(fn) (called at each read), .defaulted()
// (the member type's empty value, also none for an optional). A default also fills a field
// past the end of the array form; an optional field without one needs its array position. Kinds
// come from member types: std::string, bool, (u)int8/16/32/64_t, double, nlohmann::json (any
// value), std::optional<K>, std::vector<K>, another record, an enum with JsonWords<E> (json_io.h).
// The five operations work on records and on lists or optionals of them:
//   from_json_text<T>(text), from_json_value<T>(value) -> Result<T> (error code: JsonReadError)
//   to_json_pretty(v), to_json_compact(v) -> std::string; to_json_value(v) -> nlohmann::json
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "records/json_io.h"

namespace launcher {

// One row of a field table. The engine reads and writes the record through these.
class RecordField {
 public:
  RecordField() = default;
  RecordField(RecordField&&) = default;
  RecordField& operator=(RecordField&&) = default;
  virtual ~RecordField() = default;
  const std::string& key() const { return key_; }
  const std::string& alias() const { return alias_; }
  bool has_default() const { return has_default_; }
  // Optional kinds read as none when absent from an object.
  bool optional() const { return optional_; }

  virtual bool read(JsonSource& src, void* record) const = 0;
  virtual void write(JsonSink& sink, const void* record) const = 0;
  // The default, or the empty value when the field has none.
  virtual void set_default(void* record) const = 0;

 protected:
  std::string key_;
  std::string alias_;
  bool has_default_ = false;
  bool optional_ = false;
};

class RecordSpec {
 public:
  RecordSpec(std::string name, std::vector<std::unique_ptr<const RecordField>> fields);
  RecordSpec(RecordSpec&&) = default;

  // The record's name, as reader errors quote it.
  const std::string& name() const { return name_; }
  const std::vector<std::unique_ptr<const RecordField>>& fields() const { return fields_; }
  // The field whose key or alias is `key`; -1 when none.
  int find(std::string_view key) const;

 private:
  std::string name_;
  std::vector<std::unique_ptr<const RecordField>> fields_;
};

template <typename T>
struct RecordTag {};

// `LAUNCHER_RECORD(T);` declares the accessor of T's field table; `LAUNCHER_RECORD(T) {...}`
// defines it. Found by argument-dependent lookup from any namespace.
#define LAUNCHER_RECORD(Type) const ::launcher::RecordSpec& record_spec(::launcher::RecordTag<Type>)

template <typename T>
concept JsonRecord = requires {
  { record_spec(RecordTag<T>{}) } -> std::same_as<const RecordSpec&>;
};

namespace json_detail {
bool read_record(JsonSource& src, const RecordSpec& spec, void* record);
void write_record(JsonSink& sink, const RecordSpec& spec, const void* record);

template <typename M>
inline constexpr bool is_optional_v = false;
template <typename M>
inline constexpr bool is_optional_v<std::optional<M>> = true;
}  // namespace json_detail

template <JsonRecord T>
struct JsonCodec<T> {
  static bool read(JsonSource& src, T& out) {
    return json_detail::read_record(src, record_spec(RecordTag<T>{}), &out);
  }
  static void write(JsonSink& sink, const T& value) {
    json_detail::write_record(sink, record_spec(RecordTag<T>{}), &value);
  }
};

// A field declaration: key, member and default rule. Build with field(...).
template <typename T, typename M>
class FieldDecl final : public RecordField {
 public:
  FieldDecl(std::string_view key, M T::*member) : member_(member) {
    key_ = key;
    optional_ = json_detail::is_optional_v<M>;
  }

  // A second key that fills the same field; never written.
  FieldDecl alias(std::string_view alias) && {
    alias_ = alias;
    return std::move(*this);
  }
  template <typename V>
  FieldDecl default_value(V&& value) && {
    default_ = [v = M(std::forward<V>(value))] { return v; };
    has_default_ = true;
    return std::move(*this);
  }
  FieldDecl default_from(std::function<M()> make) && {
    default_ = std::move(make);
    has_default_ = true;
    return std::move(*this);
  }
  FieldDecl defaulted() && {
    default_ = nullptr;
    has_default_ = true;
    return std::move(*this);
  }

  bool read(JsonSource& src, void* record) const override {
    return JsonCodec<M>::read(src, static_cast<T*>(record)->*member_);
  }
  void write(JsonSink& sink, const void* record) const override {
    JsonCodec<M>::write(sink, static_cast<const T*>(record)->*member_);
  }
  void set_default(void* record) const override {
    static_cast<T*>(record)->*member_ = default_ ? default_() : M{};
  }

 private:
  M T::*member_;
  std::function<M()> default_;
};

template <typename T, typename M>
FieldDecl<T, M> field(std::string_view key, M T::*member) {
  return FieldDecl<T, M>(key, member);
}

// The field table of T from its field declarations, in declaration order.
template <typename T, typename... M>
RecordSpec record(std::string name, FieldDecl<T, M>&&... fields) {
  static_assert(sizeof...(M) <= 64, "a record has at most 64 fields");
  std::vector<std::unique_ptr<const RecordField>> table;
  table.reserve(sizeof...(M));
  (table.push_back(std::make_unique<FieldDecl<T, M>>(std::move(fields))), ...);
  return RecordSpec(std::move(name), std::move(table));
}

namespace json_detail {
template <typename T>
bool read_into(JsonSource& src, void* out) {
  return JsonCodec<T>::read(src, *static_cast<T*>(out));
}
template <typename T>
void write_from(JsonSink& sink, const void* in) {
  JsonCodec<T>::write(sink, *static_cast<const T*>(in));
}
}  // namespace json_detail

// Reads T from UTF-8 JSON text; errors name line and column.
template <typename T>
Result<T> from_json_text(std::string_view text) {
  T value{};
  LAUNCHER_TRY(json_detail::read_text(text, &json_detail::read_into<T>, &value));
  return Result<T>(std::move(value));
}

// Reads T from a parsed JSON value (an object's keys are visited in byte order).
template <typename T>
Result<T> from_json_value(const nlohmann::json& value) {
  T out{};
  LAUNCHER_TRY(json_detail::read_value(value, &json_detail::read_into<T>, &out));
  return Result<T>(std::move(out));
}

// Two-space indented text without a final line break (files). `expected_size`, when the
// caller can tell, is room made up front, so that a large text is not copied as it grows.
template <typename T>
std::string to_json_pretty(const T& value, std::size_t expected_size = 0) {
  return json_detail::write_text(&json_detail::write_from<T>, &value, true, expected_size);
}

// Text without white space (replies and events to the front end).
template <typename T>
std::string to_json_compact(const T& value) {
  return json_detail::write_text(&json_detail::write_from<T>, &value, false);
}

// An in-memory value; its objects keep their keys in byte order.
template <typename T>
nlohmann::json to_json_value(const T& value) {
  return json_detail::write_value(&json_detail::write_from<T>, &value);
}

}  // namespace launcher
