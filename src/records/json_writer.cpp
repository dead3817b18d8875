// The sinks: pretty and compact JSON text in our own layout, and nlohmann::json values.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"
#include "records/json_io.h"

namespace launcher::json_detail {

namespace {

using nlohmann::json;

void append_escaped_valid(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        break;
    }
  }
  out.append(text.substr(run));
}

// Escapes and checks in one pass; false at the first invalid UTF-8 sequence (what was
// appended is then to be dropped).
bool append_escaped_checked(std::string& out, std::string_view text) {
  std::size_t i = 0;
  std::size_t run = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (plain_json_word(word)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // Two-byte sequences (Cyrillic, Latin-1) are checked here; longer ones by the decoder.
      if (c >= 0xC2 && c <= 0xDF && i + 1 < text.size() &&
          (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
        i += 2;
        continue;
      }
      if (!utf8_decode(text, i)) return false;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text.substr(run, i - run));
    append_escaped_valid(out, text.substr(i, 1));
    run = ++i;
  }
  out.append(text.substr(run));
  return true;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  const std::size_t start = out.size();
  if (!append_escaped_checked(out, text)) {
    out.resize(start);
    append_escaped_valid(out, utf8_lossy(text));
  }
  out += '"';
}

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)xx.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  if (sci.starts_with('-')) {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  if (exp_text.starts_with('+')) exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  // Lay out like the common shortest-float printers: plain decimals for moderate
  // magnitudes, an exponent beyond them.
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;   // digits before the decimal point
  const int last = point - length;  // power of ten of the last digit
  if (last >= 0 && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(last), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
}

namespace {

class TextSink final : public JsonSink {
 public:
  TextSink(bool pretty, std::size_t reserve) : pretty_(pretty) {
    out_.reserve(std::max<std::size_t>(reserve, 128));
  }

  std::string take() { return std::move(out_); }

  void begin_object() override { open('{', false); }
  void end_object() override { close('}'); }
  void begin_array() override { open('[', true); }
  void end_array() override { close(']'); }

  void key(std::string_view key) override {
    separate();
    append_json_string(out_, key);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
  }

  void string(std::string_view text) override {
    before_value();
    append_json_string(out_, text);
  }
  void unsigned_integer(std::uint64_t value) override {
    before_value();
    append_integer(value);
  }
  void signed_integer(std::int64_t value) override {
    before_value();
    append_integer(value);
  }
  void floating(double value) override {
    before_value();
    append_json_double(out_, value);
  }
  void boolean(bool value) override {
    before_value();
    out_ += value ? "true" : "false";
  }
  void null() override {
    before_value();
    out_ += "null";
  }

  // Walks the value with its own stack: a value built elsewhere may be deeper than ours.
  void any(const json& value) override {
    struct Frame {
      const json* container;
      json::const_iterator it;
    };
    std::vector<Frame> frames;
    auto visit = [&](const json& v) {
      if (v.is_object()) {
        begin_object();
        frames.push_back(Frame{&v, v.cbegin()});
      } else if (v.is_array()) {
        begin_array();
        frames.push_back(Frame{&v, v.cbegin()});
      } else {
        scalar(v);
      }
    };
    visit(value);
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.it == top.container->cend()) {
        if (top.container->is_object()) {
          end_object();
        } else {
          end_array();
        }
        frames.pop_back();
        continue;
      }
      const json& child = *top.it;
      if (top.container->is_object()) key(top.it.key());
      ++top.it;
      visit(child);
    }
  }

 private:
  struct Level {
    bool is_array;
    bool empty;
  };

  void scalar(const json& v) {
    switch (v.type()) {
      case json::value_t::string:
        string(v.get_ref<const std::string&>());
        break;
      case json::value_t::boolean:
        boolean(v.get<bool>());
        break;
      case json::value_t::number_integer:
        signed_integer(v.get<std::int64_t>());
        break;
      case json::value_t::number_unsigned:
        unsigned_integer(v.get<std::uint64_t>());
        break;
      case json::value_t::number_float:
        floating(v.get<double>());
        break;
      default:
        null();
        break;
    }
  }

  template <typename Integer>
  void append_integer(Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
  }

  void newline() {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
  }

  // Before a member or an element: the comma after the previous one and, pretty, a new line.
  void separate() {
    Level& level = levels_.back();
    if (!level.empty) out_ += ',';
    level.empty = false;
    if (pretty_) newline();
  }

  void before_value() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!levels_.empty() && levels_.back().is_array) separate();
  }

  void open(char bracket, bool is_array) {
    before_value();
    out_ += bracket;
    levels_.push_back(Level{is_array, true});
  }

  void close(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty && pretty_) newline();
    out_ += bracket;
  }

  std::string out_;
  bool pretty_;
  bool after_key_ = false;
  std::vector<Level> levels_;
};

class ValueSink final : public JsonSink {
 public:
  json take() { return std::move(root_); }

  void begin_object() override { stack_.push_back(place(json::object())); }
  void end_object() override { stack_.pop_back(); }
  void begin_array() override { stack_.push_back(place(json::array())); }
  void end_array() override { stack_.pop_back(); }
  void key(std::string_view key) override { key_ = repaired(key); }
  void string(std::string_view text) override { place(repaired(text)); }
  void unsigned_integer(std::uint64_t value) override { place(value); }
  void signed_integer(std::int64_t value) override { place(value); }
  void floating(double value) override {
    if (std::isfinite(value)) {
      place(value);
    } else {
      place(nullptr);
    }
  }
  void boolean(bool value) override { place(value); }
  void null() override { place(nullptr); }
  void any(const json& value) override { place(value); }

 private:
  static std::string repaired(std::string_view text) {
    return utf8_valid(text) ? std::string(text) : utf8_lossy(text);
  }

  json* place(json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_object()) {
      json& slot = parent[key_];
      slot = std::move(value);
      return &slot;
    }
    parent.push_back(std::move(value));
    return &parent.back();
  }

  json root_;
  std::vector<json*> stack_;
  std::string key_;
};

}  // namespace

std::string write_text(WriteFn write, const void* in, bool pretty, std::size_t reserve) {
  TextSink sink(pretty, reserve);
  write(sink, in);
  return sink.take();
}

nlohmann::json write_value(WriteFn write, const void* in) {
  ValueSink sink;
  write(sink, in);
  return sink.take();
}

}  // namespace launcher::json_detail
