/*
 * Writes floats as decimal text from the fewest digits that read back as the same value. One step
 * splits std::to_chars output into sign, digits and exponent, and the formatters then only place
 * the point and zeros. Two formatters switch to an exponent outside a window of sizes, while the
 * display form stays positional.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "json_text.hpp"
#include "velmora/util-io/json_writer.hpp"

namespace velmora::util_io::json {

namespace {

// Shortest round-trip digits of a finite non-zero value and its decimal exponent `kk`, such
// that value = 0.d1d2d3… × 10^kk.
struct Digits {
  bool negative = false;
  std::string digits;
  int kk = 0;
};

template <class F>
Digits shortest_digits(F f) {
  // The longest shortest-form double takes 24 characters, so 64 suffice and the error code can be
  // dropped.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  Digits d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  for (char c : mantissa) {
    if (c != '.') d.digits += c;
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // to_chars puts one digit before the point and Digits none, hence the 1: 1500 is "1.5e+03",
  // giving digits "15" and kk 4.
  d.kk = exponent + 1;
  return d;
}

// The layout of the shortest-float writer the files' other writers use (ryu's): positional
// within a window of exponents, scientific with a bare exponent ("1e-7", "3.4028235e38") outside.
template <class F>
std::string format_shortest(F f, int max_kk, int min_kk) {
  // Zero has no significant digit, and as -0.0 == 0 holds, only signbit tells the two apart.
  if (f == 0) return std::signbit(f) ? "-0.0" : "0.0";
  Digits d = shortest_digits(f);
  const int length = static_cast<int>(d.digits.size());
  // The value is the digits times 10^k: for 1500 k is 2, so two zeros and ".0" follow "15".
  const int k = d.kk - length;
  const int kk = d.kk;
  std::string out = d.negative ? "-" : "";
  if (0 <= k && kk <= max_kk) {
    out += d.digits;
    out.append(static_cast<std::size_t>(kk - length), '0');
    out += ".0";
  } else if (0 < kk && kk <= max_kk) {
    // 12.5 has digits "125" and kk 2, so the point goes after "12".
    out += d.digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(kk));
  } else if (min_kk < kk && kk <= 0) {
    out += "0.";
    // 0.00125 has digits "125" and kk -2, so two zeros go in between.
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d.digits;
  } else {
    out += d.digits[0];
    if (length > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace

// The value must be finite. 1e12 prints as "1000000000000.0" and 1e13 as "1e13"; at the small end
// 0.000001 stays positional.
std::string format_f32(float f) { return format_shortest(f, 13, -6); }
// Here 1e15 is still positional and 1e16 is not; 0.00001 is the last power of ten written out, and
// below it comes "1e-6".
std::string format_f64(double f) { return format_shortest(f, 16, -5); }

std::string display_f64(double f) {
  // Dealt with first, since to_chars gives these no exponent to split off.
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  if (f == 0) return std::signbit(f) ? "-0.0" : "0.0";
  Digits d = shortest_digits(f);
  const int length = static_cast<int>(d.digits.size());
  std::string out = d.negative ? "-" : "";
  if (d.kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.kk), '0');
    out += d.digits;
  } else if (d.kk >= length) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.kk - length), '0');
    out += ".0";
  } else {
    out += d.digits.substr(0, static_cast<std::size_t>(d.kk));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(d.kk));
  }
  return out;
}

}  // namespace velmora::util_io::json
