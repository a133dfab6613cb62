#include "lib/log/json_value.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>

#include "lib/log/json_append.h"

namespace omnix::log::json {

namespace {

// Nesting deeper than any record the logger writes; bounds the recursion of
// encoding and of tearing a document down.
constexpr size_t kMaxDepth = 512;

// Sorts an object's members by key; of equal keys the last one given stays,
// as when a decoder fills a map.
void Normalize(Value& obj) {
  auto& m = obj.object;
  std::stable_sort(m.begin(), m.end(), [](const Value::Member& a, const Value::Member& b) {
    return a.first < b.first;
  });
  std::vector<Value::Member> out;
  out.reserve(m.size());
  for (size_t i = 0; i < m.size(); ++i) {
    if (i + 1 < m.size() && m[i + 1].first == m[i].first) continue;
    out.push_back(std::move(m[i]));
  }
  m = std::move(out);
}

class Builder {
 public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  Value root;

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_array_begin(boost::json::error_code&) {
    stack_.push_back({});
    stack_.back().value.kind = Value::Kind::kArray;
    return true;
  }
  bool on_array_end(std::size_t, boost::json::error_code&) { return Close(); }
  bool on_object_begin(boost::json::error_code&) {
    stack_.push_back({});
    stack_.back().value.kind = Value::Kind::kObject;
    return true;
  }
  bool on_object_end(std::size_t, boost::json::error_code&) {
    Normalize(stack_.back().value);
    return Close();
  }
  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    part_.append(s.data(), s.size());
    Put(Value::String(std::move(part_)));
    part_.clear();
    return true;
  }
  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    part_.append(s.data(), s.size());
    stack_.back().key = std::move(part_);
    part_.clear();
    return true;
  }
  bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(int64_t, boost::json::string_view s, boost::json::error_code&) { return Number(s); }
  bool on_uint64(uint64_t, boost::json::string_view s, boost::json::error_code&) {
    return Number(s);
  }
  bool on_double(double, boost::json::string_view s, boost::json::error_code&) { return Number(s); }
  bool on_bool(bool b, boost::json::error_code&) {
    Value v;
    v.kind = Value::Kind::kBool;
    v.boolean = b;
    Put(std::move(v));
    return true;
  }
  bool on_null(boost::json::error_code&) {
    Put(Value());
    return true;
  }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  struct Frame {
    Value value;      // the array or object being filled
    std::string key;  // of an object: the key of the next member
  };

  bool Number(boost::json::string_view s) {
    part_.append(s.data(), s.size());
    Put(Value::Number(std::move(part_)));
    part_.clear();
    return true;
  }
  bool Close() {
    Value v = std::move(stack_.back().value);
    stack_.pop_back();
    Put(std::move(v));
    return true;
  }
  void Put(Value v) {
    if (stack_.empty()) {
      root = std::move(v);
      return;
    }
    Frame& f = stack_.back();
    if (f.value.kind == Value::Kind::kArray) {
      f.value.array.push_back(std::move(v));
    } else {
      f.value.object.emplace_back(std::move(f.key), std::move(v));
    }
  }

  std::vector<Frame> stack_;
  std::string part_;  // the string, key or number being read in parts
};

void EncodeString(std::string& dst, std::string_view s) {
  constexpr char kHex[] = "0123456789abcdef";
  dst.push_back('"');
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t len = Utf8SequenceLength(s, i);
      if (len == 0) {
        dst += "\\ufffd";
        ++i;
      } else if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
        // U+2028 and U+2029 end lines in JavaScript.
        dst += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        i += 3;
      } else {
        dst.append(s.data() + i, len);
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"':
        dst += "\\\"";
        break;
      case '\\':
        dst += "\\\\";
        break;
      case '\n':
        dst += "\\n";
        break;
      case '\r':
        dst += "\\r";
        break;
      case '\t':
        dst += "\\t";
        break;
      case '<':
      case '>':
      case '&':
        dst += "\\u00";
        dst.push_back(kHex[c >> 4]);
        dst.push_back(kHex[c & 0xF]);
        break;
      default:
        if (c < 0x20) {
          dst += "\\u00";
          dst.push_back(kHex[c >> 4]);
          dst.push_back(kHex[c & 0xF]);
        } else {
          dst.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  dst.push_back('"');
}

}  // namespace

const Value* Value::Find(std::string_view key) const {
  auto it = std::lower_bound(object.begin(), object.end(), key,
                             [](const Member& m, std::string_view k) { return m.first < k; });
  return it != object.end() && it->first == key ? &it->second : nullptr;
}

Value* Value::Find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->Find(key));
}

void Value::Set(std::string key, Value v) {
  auto it = std::lower_bound(object.begin(), object.end(), key,
                             [](const Member& m, const std::string& k) { return m.first < k; });
  if (it != object.end() && it->first == key) {
    it->second = std::move(v);
  } else {
    object.emplace(it, std::move(key), std::move(v));
  }
}

Value Value::String(std::string s) {
  Value v;
  v.kind = Kind::kString;
  v.text = std::move(s);
  return v;
}

Value Value::Number(std::string literal) {
  Value v;
  v.kind = Kind::kNumber;
  v.text = std::move(literal);
  return v;
}

bool Decode(std::string_view bytes, Value& out, std::string& error) {
  boost::json::parse_options opt;
  opt.max_depth = kMaxDepth;
  opt.allow_invalid_utf8 = true;
  boost::json::basic_parser<Builder> p(opt);
  boost::json::error_code ec;
  p.write_some(false, bytes.data(), bytes.size(), ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  out = std::move(p.handler().root);
  return true;
}

void Encode(std::string& dst, const Value& v) {
  switch (v.kind) {
    case Value::Kind::kNull:
      dst += "null";
      break;
    case Value::Kind::kBool:
      dst += v.boolean ? "true" : "false";
      break;
    case Value::Kind::kNumber:
      dst += v.text;
      break;
    case Value::Kind::kString:
      EncodeString(dst, v.text);
      break;
    case Value::Kind::kArray:
      dst.push_back('[');
      for (size_t i = 0; i < v.array.size(); ++i) {
        if (i != 0) dst.push_back(',');
        Encode(dst, v.array[i]);
      }
      dst.push_back(']');
      break;
    case Value::Kind::kObject:
      dst.push_back('{');
      for (size_t i = 0; i < v.object.size(); ++i) {
        if (i != 0) dst.push_back(',');
        EncodeString(dst, v.object[i].first);
        dst.push_back(':');
        Encode(dst, v.object[i].second);
      }
      dst.push_back('}');
      break;
  }
}

}  // namespace omnix::log::json
