// The web host's request handling as a whole: raw bytes, as one connection brings them, through
// cpp-httplib's parsing, the gate and the real routes, with the command table swapped for one
// that only counts calls. Besides "no crash, no hang", it checks from the bytes alone that no
// command runs without the token header and the right Host, and that nothing answers with the
// token or the asset key to a request that did not carry the token.
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "commands/core.h"
#include "shell/common/embedded_assets.h"
#include "shell/common/request_gate.h"
#include "shell/web/event_stream.h"
#include "shell/web/web_host.h"

namespace {

using namespace quiren;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::string_view kAssetKey = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

std::atomic<int> g_calls{0};

void require(bool rule) {
  if (!rule) std::abort();
}

struct Harness {
  std::unique_ptr<Core> core;
  web::EventStream events;
  std::unique_ptr<web::WebHost> host;

  Harness() {
    // Nothing of the user's is read: a fresh, empty configuration folder.
    char dir[] = "/tmp/quiren-fuzz-web-XXXXXX";
    require(::mkdtemp(dir) != nullptr);
    ::setenv("HOME", dir, 1);
    ::setenv("XDG_CONFIG_HOME", dir, 1);
    core = start_core();
    // Every command name the host knows, each only counting its calls: a fuzzer that found the
    // token must not go on to write files or start programs.
    CommandTable counting;
    for (const std::string& name : core->table.names())
      counting.add(name, [](const Args&, AppState&) -> Reply {
        g_calls.fetch_add(1);
        return Reply::null();
      });
    core->table = std::move(counting);
    // A stream asked for ends at once instead of waiting for events.
    events.shut_down();
    WebKeys keys;
    keys.token = kToken;
    keys.launch = "a1b2c3d4e5f60718";
    keys.asset_key = kAssetKey;
    keys.port = 8123;
    host = std::make_unique<web::WebHost>(*core, events, keys);
  }
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

// Whether some line of the input is the header `name` (any case) with exactly `value`.
bool has_header_line(std::string_view input, std::string_view name, std::string_view value) {
  while (!input.empty()) {
    std::size_t nl = input.find('\n');
    std::string_view line = input.substr(0, nl);
    input = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && lower(line.substr(0, colon)) == name &&
        trim(line.substr(colon + 1)) == value)
      return true;
  }
  return false;
}

// The input with every "%xx" decoded (a token may come in the query in that form).
std::string percent_decoded(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && std::isxdigit(static_cast<unsigned char>(input[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(input.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace

// A small page in place of the built one (fuzz builds make none), stored as it is.
namespace quiren {

namespace {
constexpr std::string_view kIndex = "<!doctype html><title>Quiren</title><script src=\"assets/index.js\"></script>";
constexpr std::string_view kScript = "console.log('page');";
const Asset kAssets[] = {
    {"/index.html", "text/html; charset=utf-8", kIndex.size(), reinterpret_cast<const unsigned char*>(kIndex.data()),
     kIndex.size()},
    {"/assets/index.js", "text/javascript", kScript.size(), reinterpret_cast<const unsigned char*>(kScript.data()),
     kScript.size()},
};
}  // namespace

std::span<const Asset> embedded_assets() {
  return kAssets;
}

std::string decompress_asset(const Asset& asset) {
  return std::string(reinterpret_cast<const char*>(asset.data), asset.size);
}

}  // namespace quiren

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness* harness = new Harness;  // lives for the whole run, like the host's own
  const std::string input(reinterpret_cast<const char*>(data), size);

  g_calls.store(0);
  const std::string output = harness->host->answer_in_memory(input);

  if (g_calls.load() > 0) {
    // Commands answer only the header, on the page's own host.
    require(has_header_line(input, "x-quiren-token", kToken));
    require(has_header_line(input, "host", "127.0.0.1:8123"));
  }
  if (output.find(kToken) != std::string::npos || output.find(kAssetKey) != std::string::npos) {
    // Only a request that brought the token (header or query) gets it back, or the asset key.
    require(input.find(kToken) != std::string::npos || percent_decoded(input).find(kToken) != std::string::npos);
  }
  // Whatever came in, an answer is HTTP or nothing at all.
  require(output.empty() || output.starts_with("HTTP/1.1 "));
  return 0;
}
