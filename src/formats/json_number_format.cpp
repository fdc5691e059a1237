/*
 * Turns a double into number text: std::to_chars finds the shortest digits, and the code then
 * places the decimal point or exponent itself.
 */
#include <charconv>
#include <cstdlib>

#include "formats/json_writer.h"

namespace quiren::json {

void append_double(std::string& out, double value) {
  // The shortest round-trip digits, taken apart into digits and a decimal exponent.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());

  const int length = static_cast<int>(digits.size());
  const int k = exp10 - (length - 1);  // exponent of the last digit
  const int kk = length + k;           // position of the decimal point
  // A whole number padded with zeros: 1500 has digits 15, k 2 and kk 4, giving 1500.0. The limit
  // of 16 lets 1e15 be written in full, while 1e16 gets an exponent.
  if (k >= 0 && kk <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    // 1234.5 has digits 12345 and kk 4, so the point follows the fourth digit.
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out.append("0.");
    // 0.00015 has digits 15 and kk -3, so three zeros precede them.
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits);
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.append(std::to_string(kk - 1));
  }
}

}  // namespace quiren::json
