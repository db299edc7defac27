/*
 * Converts JSON both ways between the strict util_io::json::Value tree and the Json type, by
 * recursing through arrays and objects. Integers keep their signed or unsigned 64-bit kind in both
 * directions instead of passing through a double. It also turns floats and command errors into
 * Json.
 */
#include "velmora/command-api/json_bridge.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace velmora::command_api {

namespace sj = util_io::json;

Json to_json(const sj::Value& value) {
  switch (value.type()) {
    case sj::Type::null: return Json(nullptr);
    case sj::Type::boolean: return Json(value.as_bool());
    // Each number kind is copied from its own field, so an integer above 2^53, such as
    // 9007199254740993, keeps its last digit.
    case sj::Type::number: {
      const auto& n = value.as_number();
      switch (n.kind) {
        case sj::Number::Kind::u64: return Json(n.u);
        case sj::Number::Kind::i64: return Json(n.i);
        case sj::Number::Kind::f64: return Json(n.f);
      }
      return Json(nullptr);
    }
    case sj::Type::string: return Json(value.as_string());
    case sj::Type::array: {
      Json out = Json::array();
      for (const auto& item : value.items()) out.push_back(to_json(item));
      return out;
    }
    case sj::Type::object: {
      Json out = Json::object();
      // Assignment by key means that if a key occurs twice, the later member replaces the earlier
      // one.
      for (const auto& member : value.members()) out[member.key] = to_json(member.value);
      return out;
    }
  }
  return Json(nullptr);
}

sj::Value to_strict_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return sj::Value::null();
    case Json::value_t::boolean: return sj::Value::boolean(value.get<bool>());
    case Json::value_t::number_unsigned: return sj::Value::u64(value.get<std::uint64_t>());
    case Json::value_t::number_integer: return sj::Value::i64(value.get<std::int64_t>());
    case Json::value_t::number_float: return sj::Value::f64(value.get<double>());
    case Json::value_t::string: return sj::Value::string(value.get<std::string>());
    // JSON text has no binary form, so bytes become an array of unsigned numbers: 0x01 0xFF gives
    // [1, 255].
    case Json::value_t::binary: {
      std::vector<sj::Value> bytes;
      for (auto b : value.get_binary()) bytes.push_back(sj::Value::u64(b));
      return sj::Value::array(std::move(bytes));
    }
    case Json::value_t::array: {
      std::vector<sj::Value> items;
      items.reserve(value.size());
      for (const auto& item : value) items.push_back(to_strict_value(item));
      return sj::Value::array(std::move(items));
    }
    case Json::value_t::object: {
      std::vector<sj::Member> members;
      members.reserve(value.size());
      for (const auto& [key, item] : value.items()) members.push_back(sj::Member{key, {}, to_strict_value(item)});
      return sj::Value::object(std::move(members));
    }
  }
  return sj::Value::null();
}

Json f32_json(float value) {
  // NaN and infinity have no shortest digits to parse back, so they are widened as they are. For a
  // finite value such as 0.1f, plain widening would print 0.10000000149011612, while going through
  // the text gives 0.1.
  if (!std::isfinite(value)) return Json(static_cast<double>(value));
  // The double nearest to the float's shortest digits prints as those digits.
  return Json(std::strtod(sj::format_f32(value).c_str(), nullptr));
}

Json serialize_command_error(const CommandError& error) {
  Json out = Json::object();
  out["kind"] = std::string(error_kind_wire_name(error.kind));
  out["message"] = error.message;
  // The "details" key is left out when the error has none; details that are present but empty give
  // {}.
  if (error.details.has_value()) {
    Json details = Json::object();
    for (const auto& [key, value] : error.details->members) details[key] = value;
    out["details"] = std::move(details);
  }
  return out;
}

}  // namespace velmora::command_api
