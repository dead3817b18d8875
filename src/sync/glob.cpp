#include "sync/glob.h"

#include <utility>

#include "core/text.h"

namespace launcher::sync {

struct GlobPattern::Token {
  enum Kind : unsigned char { Lit, Any, Star, Class } kind = Lit;
  char byte = 0;                                      // Lit
  bool negated = false;                               // Class
  std::vector<std::pair<char32_t, char32_t>> ranges;  // Class
};

// One brace-free, "**"-free spelling of the pattern.
struct GlobPattern::Alternative {
  enum Shape : unsigned char { Exact, Prefix, General } shape = General;
  std::string literal;  // Exact: the whole text; Prefix: what precedes the final "*"
  std::vector<Token> tokens;
};

namespace {

using Token = GlobPattern::Token;
using Alternative = GlobPattern::Alternative;

constexpr size_t kMaxAlternatives = 1024;

Token make_token(Token::Kind kind, char byte = 0) {
  Token t;
  t.kind = kind;
  t.byte = byte;
  return t;
}

// Index just past the class that opens at `open` ("[" at s[open]), or npos when it
// never closes. A "]" right after "[", "[!" or "[^" is a member, not the end.
size_t class_end(std::string_view s, size_t open) {
  size_t j = open + 1;
  if (j < s.size() && (s[j] == '!' || s[j] == '^')) ++j;
  if (j < s.size() && s[j] == ']') ++j;
  while (j < s.size() && s[j] != ']') ++j;
  return j < s.size() ? j + 1 : std::string_view::npos;
}

Status expand_braces(const std::string& s, std::vector<std::string>& out) {
  size_t open = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '[') {
      const size_t end = class_end(s, i);
      if (end == std::string_view::npos) return Error("незакрытый класс символов \"[\"");
      i = end - 1;
    } else if (s[i] == '}') {
      return Error("\"}\" без парной \"{\"");
    } else if (s[i] == '{') {
      open = i;
      break;
    }
  }
  if (open == std::string::npos) {
    if (out.size() >= kMaxAlternatives) return Error("слишком много вариантов");
    out.push_back(s);
    return {};
  }
  std::vector<std::string> options;
  std::string current;
  int depth = 1;
  size_t i = open + 1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '[') {
      const size_t end = class_end(s, i);
      if (end == std::string_view::npos) return Error("незакрытый класс символов \"[\"");
      current.append(s, i, end - i);
      i = end - 1;
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) break;
    if (c == ',' && depth == 1) {
      options.push_back(std::move(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (depth != 0) return Error("незакрытый список вариантов \"{\"");
  options.push_back(std::move(current));
  const std::string prefix = s.substr(0, open);
  const std::string suffix = s.substr(i + 1);
  for (const std::string& option : options) {
    LAUNCHER_TRY(expand_braces(prefix + option + suffix, out));
  }
  return {};
}

// "**/" can match nothing or any run of folders; spell both ways so that the matcher
// only ever deals with plain "*".
Status expand_recursive(const std::string& s, std::vector<std::string>& out) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '[') {
      const size_t end = class_end(s, i);
      if (end == std::string_view::npos) break;  // tokenize reports it
      i = end - 1;
      continue;
    }
    if (s[i] != '*' || s[i + 1] != '*') continue;
    const bool starts_component = i == 0 || s[i - 1] == '/';
    const bool ends_component = i + 2 == s.size() || s[i + 2] == '/';
    if (!starts_component || !ends_component) {
      // Inside a component ("mods/**.jar") it is a plain "*", which crosses folders too.
      while (i + 1 < s.size() && s[i + 1] == '*') ++i;
      continue;
    }
    if (i + 2 == s.size()) {
      // A final "**" (or "x/**") is a plain "*": it already crosses folders.
      return expand_recursive(s.substr(0, i) + "*", out);
    }
    const std::string head = s.substr(0, i);
    const std::string tail = s.substr(i + 3);
    LAUNCHER_TRY(expand_recursive(head + tail, out));
    return expand_recursive(head + "*/" + tail, out);
  }
  if (out.size() >= kMaxAlternatives) return Error("слишком много вариантов");
  out.push_back(s);
  return {};
}

Result<Alternative> tokenize(std::string_view s) {
  Alternative alt;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '*') {
      if (alt.tokens.empty() || alt.tokens.back().kind != Token::Star)
        alt.tokens.push_back(make_token(Token::Star));
      ++i;
    } else if (c == '?') {
      alt.tokens.push_back(make_token(Token::Any));
      ++i;
    } else if (c == '[') {
      const size_t end = class_end(s, i);
      if (end == std::string_view::npos) return Error("незакрытый класс символов \"[\"");
      Token tok = make_token(Token::Class);
      size_t j = i + 1;
      if (s[j] == '!' || s[j] == '^') {
        tok.negated = true;
        ++j;
      }
      const size_t close = end - 1;
      while (j < close) {
        auto lo = utf8_decode(s, j);
        if (!lo) return Error("неверный UTF-8 в классе символов");
        char32_t hi = *lo;
        if (j + 1 < close && s[j] == '-') {
          size_t k = j + 1;
          auto upper = utf8_decode(s, k);
          if (!upper) return Error("неверный UTF-8 в классе символов");
          if (*upper < *lo) return Error("диапазон символов в \"[...]\" задан в обратном порядке");
          hi = *upper;
          j = k;
        }
        tok.ranges.emplace_back(*lo, hi);
      }
      alt.tokens.push_back(std::move(tok));
      i = end;
    } else {
      alt.tokens.push_back(make_token(Token::Lit, c));
      ++i;
    }
  }
  size_t literal_run = 0;
  while (literal_run < alt.tokens.size() && alt.tokens[literal_run].kind == Token::Lit)
    ++literal_run;
  const bool all_literal = literal_run == alt.tokens.size();
  const bool literal_then_star =
      literal_run + 1 == alt.tokens.size() && alt.tokens.back().kind == Token::Star;
  if (all_literal || literal_then_star) {
    alt.shape = all_literal ? Alternative::Exact : Alternative::Prefix;
    for (size_t k = 0; k < literal_run; ++k) alt.literal += alt.tokens[k].byte;
  }
  return alt;
}

bool class_matches(const Token& tok, char32_t cp) {
  bool in = false;
  for (const auto& [lo, hi] : tok.ranges) {
    if (cp >= lo && cp <= hi) {
      in = true;
      break;
    }
  }
  return in != tok.negated;
}

// Greedy match with backtracking to the last "*": every earlier "*" is covered by the
// later one, so one resume point is enough.
bool match_tokens(const std::vector<Token>& tokens, std::string_view s) {
  size_t ti = 0, si = 0;
  size_t star_ti = std::string_view::npos, star_si = 0;
  while (si < s.size()) {
    if (ti < tokens.size()) {
      const Token& tok = tokens[ti];
      if (tok.kind == Token::Star) {
        star_ti = ti++;
        star_si = si;
        continue;
      }
      if (tok.kind == Token::Lit) {
        if (s[si] == tok.byte) {
          ++ti, ++si;
          continue;
        }
      } else {
        size_t next = si;
        const auto cp = utf8_decode(s, next);
        if (cp && (tok.kind == Token::Any || class_matches(tok, *cp))) {
          ++ti;
          si = next;
          continue;
        }
      }
    }
    if (star_ti == std::string_view::npos) return false;
    ti = star_ti + 1;
    si = ++star_si;
  }
  while (ti < tokens.size() && tokens[ti].kind == Token::Star) ++ti;
  return ti == tokens.size();
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  std::vector<std::string> braced;
  LAUNCHER_TRY(expand_braces(std::string(pattern), braced));
  std::vector<std::string> spelled;
  for (const std::string& b : braced) {
    LAUNCHER_TRY(expand_recursive(b, spelled));
  }
  auto alternatives = std::make_shared<std::vector<Alternative>>();
  alternatives->reserve(spelled.size());
  for (const std::string& text : spelled) {
    LAUNCHER_TRY_ASSIGN(Alternative alt, tokenize(text));
    alternatives->push_back(std::move(alt));
  }
  GlobPattern out;
  out.text_ = std::string(pattern);
  out.alternatives_ = std::move(alternatives);
  return out;
}

bool GlobPattern::matches(std::string_view path) const {
  for (const Alternative& alt : *alternatives_) {
    switch (alt.shape) {
      case Alternative::Exact:
        if (path == alt.literal) return true;
        break;
      case Alternative::Prefix:
        if (path.starts_with(alt.literal)) return true;
        break;
      case Alternative::General:
        if (match_tokens(alt.tokens, path)) return true;
        break;
    }
  }
  return false;
}

bool GlobSet::matches(std::string_view path) const {
  for (const GlobPattern& p : patterns_)
    if (p.matches(path)) return true;
  return false;
}

Result<std::optional<GlobSet>> compile_glob_set(const std::vector<std::string>& patterns) {
  if (patterns.empty()) return std::optional<GlobSet>{};
  GlobSet set;
  set.patterns_.reserve(patterns.size());
  for (const std::string& text : patterns) {
    auto compiled = with_error_context(GlobPattern::compile(text), ErrorContext::Pattern, text);
    if (!compiled.ok()) return std::move(compiled).error();
    set.patterns_.push_back(std::move(compiled).value());
  }
  return std::optional<GlobSet>(std::move(set));
}

}  // namespace launcher::sync
