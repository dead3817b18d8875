// The text side of JsonSource: a pull tokenizer over UTF-8 text that knows where it is.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "records/json_io.h"

namespace launcher::json_detail {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// For a float spelling that from_chars refused as out of range: true when its magnitude
// is tiny (it then reads as zero) rather than huge.
bool spelling_underflows(std::string_view s) {
  std::size_t p = s.starts_with('-') ? 1 : 0;
  long magnitude = 0;  // decimal position of the first non-zero digit
  bool seen = false;
  long int_digits = 0;
  for (; p < s.size() && is_digit(s[p]); ++p) {
    if (!seen && s[p] != '0') seen = true;
    if (seen) ++int_digits;
  }
  magnitude = int_digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    for (; p < s.size() && is_digit(s[p]); ++p) {
      if (seen) continue;
      if (s[p] != '0') {
        seen = true;
      } else {
        --magnitude;
      }
    }
  }
  long exponent = 0;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    bool negative = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
    for (; p < s.size() && is_digit(s[p]); ++p) {
      if (exponent < 1'000'000) exponent = exponent * 10 + (s[p] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent <= 0;
}

class TextSource final : public JsonSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}

  bool finish() {
    skip_space();
    if (pos_ == text_.size()) return true;
    token_start_ = pos_;
    return fail(JsonReadError::TrailingCharacters, "trailing characters");
  }

  bool peek(JsonKind& kind) override {
    skip_space();
    token_start_ = pos_;
    if (pos_ == text_.size()) return end_of_input("a value was expected");
    switch (text_[pos_]) {
      case '{':
        kind = JsonKind::Object;
        return true;
      case '[':
        kind = JsonKind::Array;
        return true;
      case '"':
        kind = JsonKind::String;
        return true;
      case 't':
      case 'f':
        kind = JsonKind::Bool;
        return true;
      case 'n':
        kind = JsonKind::Null;
        return true;
      default:
        break;
    }
    if (text_[pos_] == '-' || is_digit(text_[pos_])) {
      if (number_at_ != pos_ && !scan_number()) return false;
      kind = number_.form == JsonNumber::Form::Float ? JsonKind::Float : JsonKind::Integer;
      return true;
    }
    return syntax("expected a value");
  }

  bool begin_object() override { return open_container(); }
  bool begin_array(std::optional<std::size_t>& size_hint) override {
    size_hint.reset();
    return open_container();
  }

  bool next_member(std::string_view& key, bool& has) override {
    if (!next_in_container('}', "an object", has)) return false;
    if (!has) return true;
    if (pos_ == text_.size()) return end_of_input("inside an object");
    if (text_[pos_] != '"') return syntax("expected a key in double quotes");
    token_start_ = pos_;
    if (!scan_string(key_, key)) return false;
    skip_space();
    if (pos_ == text_.size()) return end_of_input("inside an object");
    if (text_[pos_] != ':') return syntax("expected `:`");
    ++pos_;
    return true;
  }

  bool next_element(bool& has) override {
    if (!next_in_container(']', "an array", has)) return false;
    if (has) token_start_ = pos_;
    return true;
  }

  bool end_record_array(std::size_t, std::string_view) override {
    bool has = false;
    if (!next_element(has)) return false;
    if (!has) return true;
    return fail(JsonReadError::TrailingCharacters, "trailing characters");
  }

  bool read_string(std::string& out) override {
    std::string_view view;
    if (!scan_string(out, view)) return false;
    if (view.data() != out.data()) out.assign(view);
    return true;
  }

  bool read_number(JsonNumber& out) override {
    if (number_at_ != pos_ && !scan_number()) return false;
    out = number_;
    pos_ = number_end_;
    number_at_ = std::string_view::npos;
    return true;
  }

  bool read_bool(bool& out) override {
    out = text_[pos_] == 't';
    return literal(out ? "true" : "false");
  }

  bool read_null() override { return literal("null"); }

  bool skip_value() override {
    JsonKind kind;
    if (!peek(kind)) return false;
    switch (kind) {
      case JsonKind::Object: {
        if (!begin_object()) return false;
        for (;;) {
          std::string_view key;
          bool has = false;
          if (!next_member(key, has)) return false;
          if (!has) return true;
          if (!skip_value()) return false;
        }
      }
      case JsonKind::Array: {
        std::optional<std::size_t> hint;
        if (!begin_array(hint)) return false;
        for (;;) {
          bool has = false;
          if (!next_element(has)) return false;
          if (!has) return true;
          if (!skip_value()) return false;
        }
      }
      case JsonKind::String: {
        std::string_view view;
        return scan_string(skip_, view);
      }
      case JsonKind::Integer:
      case JsonKind::Float: {
        JsonNumber n;
        return read_number(n);
      }
      case JsonKind::Bool: {
        bool b;
        return read_bool(b);
      }
      case JsonKind::Null:
        return read_null();
    }
    return false;
  }

  bool read_any(nlohmann::json& out) override {
    JsonKind kind;
    if (!peek(kind)) return false;
    switch (kind) {
      case JsonKind::Object: {
        out = nlohmann::json::object();
        if (!begin_object()) return false;
        for (;;) {
          std::string_view key;
          bool has = false;
          if (!next_member(key, has)) return false;
          if (!has) return true;
          // A repeated key keeps its last value.
          if (!read_any(out[std::string(key)])) return false;
        }
      }
      case JsonKind::Array: {
        out = nlohmann::json::array();
        std::optional<std::size_t> hint;
        if (!begin_array(hint)) return false;
        for (;;) {
          bool has = false;
          if (!next_element(has)) return false;
          if (!has) return true;
          out.push_back(nullptr);
          if (!read_any(out.back())) return false;
        }
      }
      case JsonKind::String: {
        std::string s;
        if (!read_string(s)) return false;
        out = std::move(s);
        return true;
      }
      case JsonKind::Integer:
      case JsonKind::Float: {
        JsonNumber n;
        if (!read_number(n)) return false;
        if (n.form == JsonNumber::Form::Float || n.out_of_range) {
          out = n.d;
        } else if (n.form == JsonNumber::Form::Unsigned) {
          out = n.u;
        } else {
          out = n.i;
        }
        return true;
      }
      case JsonKind::Bool: {
        bool b = false;
        if (!read_bool(b)) return false;
        out = b;
        return true;
      }
      case JsonKind::Null:
        out = nullptr;
        return read_null();
    }
    return false;
  }

 protected:
  std::optional<std::size_t> error_offset() const override { return token_start_; }

  std::string position_text(std::size_t offset) const override {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;  // count characters, not continuation bytes
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
  }

  std::optional<std::string> describe_current() override {
    const std::size_t start = token_start_;
    pos_ = start;
    if (pos_ == text_.size()) {
      end_of_input("a value was expected");
      return std::nullopt;
    }
    switch (text_[pos_]) {
      case '{':
        return "an object";
      case '[':
        return "an array";
      case '"': {
        std::string s;
        if (!read_string(s)) return std::nullopt;
        token_start_ = start;
        std::string out = "string ";
        append_json_string(out, shorten(s));
        return out;
      }
      case 't':
      case 'f': {
        bool b = false;
        if (!read_bool(b)) return std::nullopt;
        token_start_ = start;
        return b ? "boolean true" : "boolean false";
      }
      case 'n':
        if (!read_null()) return std::nullopt;
        token_start_ = start;
        return "null";
      default:
        break;
    }
    JsonNumber n;
    if (!read_number(n)) return std::nullopt;
    token_start_ = start;
    return (n.form == JsonNumber::Form::Float ? "number " : "integer ") + n.display();
  }

 private:
  static std::string_view shorten(std::string_view s) { return utf8_prefix(s, 64); }

  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool syntax(std::string message) {
    token_start_ = pos_;
    return fail(JsonReadError::Syntax, std::move(message));
  }

  bool end_of_input(std::string_view where) {
    pos_ = text_.size();
    token_start_ = pos_;
    return fail(JsonReadError::EndOfInput, "unexpected end of input, " + std::string(where));
  }

  bool open_container() {
    if (static_cast<int>(first_.size()) >= kJsonMaxOpenLevels)
      return fail(JsonReadError::RecursionLimit, "recursion limit exceeded");
    ++pos_;
    first_.push_back(1);
    return true;
  }

  // Moves to the next member or element; has=false (and the container closed) at `close`.
  bool next_in_container(char close, const char* what, bool& has) {
    skip_space();
    if (pos_ == text_.size()) return end_of_input(std::string("inside ") + what);
    const bool first = first_.back() != 0;
    if (text_[pos_] == close) {
      token_start_ = pos_;
      ++pos_;
      first_.pop_back();
      has = false;
      return true;
    }
    if (!first) {
      if (text_[pos_] != ',') return syntax(std::string("expected `,` or `") + close + "`");
      ++pos_;
      skip_space();
      if (pos_ == text_.size()) return end_of_input(std::string("inside ") + what);
      if (text_[pos_] == close) return syntax("trailing comma");
    }
    first_.back() = 0;
    has = true;
    return true;
  }

  bool literal(std::string_view word) {
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (pos_ + k == text_.size()) return end_of_input("inside a literal");
      if (text_[pos_ + k] != word[k]) {
        pos_ += k;
        return syntax("expected a value");
      }
    }
    pos_ += word.size();
    return true;
  }

  // Scans the number at pos_ into number_ without consuming it.
  bool scan_number() {
    const std::size_t start = pos_;
    std::size_t p = pos_;
    const bool negative = text_[p] == '-';
    if (negative) ++p;
    auto fail_at = [&](std::size_t at) {
      pos_ = at;
      if (at == text_.size()) return end_of_input("inside a number");
      return syntax("invalid number");
    };
    if (p == text_.size() || !is_digit(text_[p])) return fail_at(p);
    if (text_[p] == '0') {
      ++p;
    } else {
      while (p < text_.size() && is_digit(text_[p])) ++p;
    }
    bool is_float = false;
    if (p < text_.size() && text_[p] == '.') {
      ++p;
      if (p == text_.size() || !is_digit(text_[p])) return fail_at(p);
      while (p < text_.size() && is_digit(text_[p])) ++p;
      is_float = true;
    }
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
      ++p;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      if (p == text_.size() || !is_digit(text_[p])) return fail_at(p);
      while (p < text_.size() && is_digit(text_[p])) ++p;
      is_float = true;
    }
    const std::string_view spelling = text_.substr(start, p - start);
    JsonNumber& n = number_;
    n = JsonNumber{};
    n.spelling.assign(spelling);
    if (is_float) {
      n.form = JsonNumber::Form::Float;
      auto [end, ec] = std::from_chars(spelling.data(), spelling.data() + spelling.size(), n.d);
      (void)end;
      if (ec == std::errc::result_out_of_range) {
        if (!spelling_underflows(spelling)) return syntax("number out of range");
        n.d = negative ? -0.0 : 0.0;
      } else if (ec != std::errc()) {
        return syntax("invalid number");
      }
    } else {
      const std::string_view digits = spelling.substr(negative ? 1 : 0);
      std::uint64_t magnitude = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      (void)end;
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (ec == std::errc::result_out_of_range || (negative && magnitude > kMinMagnitude)) {
        n.out_of_range = true;
        n.form = negative ? JsonNumber::Form::Negative : JsonNumber::Form::Unsigned;
        // Beyond even a double (309 digits and more): refused like 1e400, never read as 0.
        auto [d_end, d_ec] =
            std::from_chars(spelling.data(), spelling.data() + spelling.size(), n.d);
        (void)d_end;
        if (d_ec != std::errc()) return syntax("number out of range");
      } else if (!negative || magnitude == 0) {
        n.form = JsonNumber::Form::Unsigned;
        n.u = magnitude;
      } else {
        n.form = JsonNumber::Form::Negative;
        n.i = magnitude == kMinMagnitude ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
      }
    }
    number_at_ = start;
    number_end_ = p;
    return true;
  }

  // Scans the string at pos_ (its opening quote); `result` views the text when the string
  // holds no escape, otherwise `scratch`.
  bool scan_string(std::string& scratch, std::string_view& result) {
    ++pos_;
    std::size_t run = pos_;
    bool copied = false;
    for (;;) {
      if (pos_ + 8 <= text_.size()) {
        std::uint64_t word;
        std::memcpy(&word, text_.data() + pos_, sizeof word);
        if (plain_json_word(word)) {
          pos_ += 8;
          continue;
        }
      }
      if (pos_ >= text_.size()) return end_of_input("inside a string");
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        if (copied) {
          scratch.append(text_.substr(run, pos_ - run));
          result = scratch;
        } else {
          result = text_.substr(run, pos_ - run);
        }
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!copied) {
          scratch.clear();
          copied = true;
        }
        scratch.append(text_.substr(run, pos_ - run));
        if (!scan_escape(scratch)) return false;
        run = pos_;
        continue;
      }
      if (c < 0x20) return syntax("control character in a string");
      if (c < 0x80) {
        ++pos_;
        continue;
      }
      std::size_t p = pos_;
      if (!utf8_decode(text_, p)) return syntax("invalid UTF-8 in a string");
      pos_ = p;
    }
  }

  bool scan_hex4(char32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (pos_ == text_.size()) return end_of_input("inside a string");
      const int v = hex_digit_value(text_[pos_]);
      if (v < 0) return syntax("invalid escape");
      out = (out << 4) | static_cast<char32_t>(v);
      ++pos_;
    }
    return true;
  }

  // At a backslash: appends the escaped character and moves past the escape.
  bool scan_escape(std::string& out) {
    ++pos_;
    if (pos_ == text_.size()) return end_of_input("inside a string");
    const char c = text_[pos_];
    switch (c) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        const std::size_t escape_start = pos_ - 1;
        ++pos_;
        char32_t cp = 0;
        if (!scan_hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
          pos_ = escape_start;
          return syntax("lone surrogate in an escape");
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // A high surrogate must be followed by an escaped low one.
          for (const char expected : {'\\', 'u'}) {
            if (pos_ == text_.size()) return end_of_input("inside a string");
            if (text_[pos_] != expected) {
              pos_ = escape_start;
              return syntax("lone surrogate in an escape");
            }
            ++pos_;
          }
          char32_t low = 0;
          if (!scan_hex4(low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) {
            pos_ = escape_start;
            return syntax("lone surrogate in an escape");
          }
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8_append(out, cp);
        return true;
      }
      default:
        return syntax("invalid escape");
    }
    ++pos_;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t token_start_ = 0;
  std::vector<std::uint8_t> first_;  // per open container: nothing read in it yet
  std::string key_;
  std::string skip_;
  JsonNumber number_;
  std::size_t number_at_ = std::string_view::npos;
  std::size_t number_end_ = 0;
};

}  // namespace

Status read_text(std::string_view text, ReadFn read, void* out) {
  TextSource source(text);
  if (read(source, out) && source.finish()) return {};
  return Error(source.error_message(), make_error_code(source.error_kind()));
}

}  // namespace launcher::json_detail
