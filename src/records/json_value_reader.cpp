// The value side of JsonSource: walks a parsed nlohmann::json without recursion, under the
// same nesting budget as text, so a hostile argument cannot exhaust the stack.
#include <string>
#include <utility>
#include <vector>

#include "records/json_io.h"

namespace launcher::json_detail {

namespace {

using nlohmann::json;

class ValueSource final : public JsonSource {
 public:
  explicit ValueSource(const json& root) : current_(&root) {}

  bool peek(JsonKind& kind) override {
    switch (current_->type()) {
      case json::value_t::null:
        kind = JsonKind::Null;
        return true;
      case json::value_t::object:
        kind = JsonKind::Object;
        return true;
      case json::value_t::array:
        kind = JsonKind::Array;
        return true;
      case json::value_t::string:
        kind = JsonKind::String;
        return true;
      case json::value_t::boolean:
        kind = JsonKind::Bool;
        return true;
      case json::value_t::number_integer:
      case json::value_t::number_unsigned:
        kind = JsonKind::Integer;
        return true;
      case json::value_t::number_float:
        kind = JsonKind::Float;
        return true;
      case json::value_t::binary:
      case json::value_t::discarded:
        break;
    }
    return fail(JsonReadError::InvalidType, "invalid type: a value that is not JSON");
  }

  bool begin_object() override { return open(); }
  bool begin_array(std::optional<std::size_t>& size_hint) override {
    size_hint = current_->size();
    return open();
  }

  bool next_member(std::string_view& key, bool& has) override {
    Frame& frame = frames_.back();
    if (frame.it == frame.container->cend()) {
      frames_.pop_back();
      has = false;
      return true;
    }
    key = frame.it.key();
    current_ = &*frame.it;
    ++frame.it;
    has = true;
    return true;
  }

  bool next_element(bool& has) override {
    Frame& frame = frames_.back();
    if (frame.it == frame.container->cend()) {
      frames_.pop_back();
      has = false;
      return true;
    }
    current_ = &*frame.it;
    ++frame.it;
    has = true;
    return true;
  }

  bool end_record_array(std::size_t fields, std::string_view record) override {
    const Frame& frame = frames_.back();
    if (frame.it != frame.container->cend()) {
      return fail(JsonReadError::InvalidLength,
                  "invalid length " + std::to_string(frame.container->size()) + ", expected " +
                      std::string(record) + " with " + std::to_string(fields) + " elements");
    }
    frames_.pop_back();
    return true;
  }

  bool read_string(std::string& out) override {
    out = current_->get_ref<const std::string&>();
    return true;
  }

  bool read_number(JsonNumber& out) override {
    out = JsonNumber{};
    switch (current_->type()) {
      case json::value_t::number_unsigned:
        out.u = current_->get<std::uint64_t>();
        break;
      case json::value_t::number_integer: {
        const auto v = current_->get<std::int64_t>();
        if (v >= 0) {
          out.u = static_cast<std::uint64_t>(v);
        } else {
          out.form = JsonNumber::Form::Negative;
          out.i = v;
        }
        break;
      }
      default:
        out.form = JsonNumber::Form::Float;
        out.d = current_->get<double>();
        break;
    }
    return true;
  }

  bool read_bool(bool& out) override {
    out = current_->get<bool>();
    return true;
  }

  bool read_null() override { return true; }

  bool skip_value() override { return check_budget(); }

  bool read_any(json& out) override {
    if (!check_budget()) return false;
    out = *current_;
    return true;
  }

 protected:
  std::optional<std::size_t> error_offset() const override { return std::nullopt; }
  std::string position_text(std::size_t) const override { return {}; }

  std::optional<std::string> describe_current() override {
    switch (current_->type()) {
      case json::value_t::object:
        return "an object";
      case json::value_t::array:
        return "an array";
      case json::value_t::null:
        return "null";
      case json::value_t::boolean:
        return current_->get<bool>() ? "boolean true" : "boolean false";
      case json::value_t::string: {
        std::string out = "string ";
        const auto& s = current_->get_ref<const std::string&>();
        std::size_t cut = std::min<std::size_t>(s.size(), 64);
        while (cut > 0 && cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
          --cut;
        append_json_string(out, std::string_view(s).substr(0, cut));
        return out;
      }
      case json::value_t::number_integer:
      case json::value_t::number_unsigned:
      case json::value_t::number_float: {
        JsonNumber n;
        read_number(n);
        return (n.form == JsonNumber::Form::Float ? "number " : "integer ") + n.display();
      }
      case json::value_t::binary:
      case json::value_t::discarded:
        break;
    }
    return "a value that is not JSON";
  }

 private:
  struct Frame {
    const json* container;
    json::const_iterator it;
  };

  bool open() {
    if (static_cast<int>(frames_.size()) >= kJsonMaxOpenLevels)
      return fail(JsonReadError::RecursionLimit, "recursion limit exceeded");
    frames_.push_back(Frame{current_, current_->cbegin()});
    return true;
  }

  bool check_budget() {
    if (json_nesting_within(*current_, static_cast<int>(frames_.size()))) return true;
    return fail(JsonReadError::RecursionLimit, "recursion limit exceeded");
  }

  const json* current_;
  std::vector<Frame> frames_;
};

}  // namespace

Status read_value(const nlohmann::json& value, ReadFn read, void* out) {
  ValueSource source(value);
  if (read(source, out)) return {};
  return Error(source.error_message(), make_error_code(source.error_kind()));
}

}  // namespace launcher::json_detail
