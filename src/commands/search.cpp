#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "documents/tree.h"
#include "documents/workspace_search.h"
#include "util/json_out.h"

namespace quiren {

namespace {

constexpr std::uint32_t kDefaultLimit = 200;
constexpr std::uint32_t kMaxLimit = 100000;

}  // namespace

void register_search_commands(CommandTable& table) {
  // Full-text search of the workspace. Matches go out file by file as "search_matches" events
  // while the search runs (tagged with the caller's `id` and the query), and the reply holds
  // the whole result. Starting a new search stops the one still running.
  table.add("search_workspace", [](const Args& args, AppState& state) -> Reply {
    SearchRequest request;
    request.query = args.string("query");
    std::optional<std::vector<std::string>> roots = args.optional_string_list("roots");
    request.limit = std::min(args.optional_u32("limit").value_or(kDefaultLimit), kMaxLimit);
    request.case_sensitive =
        args.optional_boolean("case_sensitive").value_or(args.optional_boolean("caseSensitive").value_or(false));
    std::optional<std::uint32_t> id = args.optional_u32("id");

    const std::uint64_t generation = ++state.search_generation;
    // A copy: the search must not hold the settings lock for its whole run.
    QuirenConfig config = state.config.with([](const StoredConfig& stored) { return stored.config; });
    if (roots) {
      request.roots = std::move(*roots);
    } else {
      for (const auto& d : config.directories) request.roots.push_back(d.path);
    }

    auto filter_for = [&](const std::string& root) { return format_filter(config, root); };
    EventSink* events = state.events;
    auto on_file = [&](const FileMatches& file) {
      if (!events) return;
      Json payload = Json::object();
      payload["id"] = id ? Json(*id) : Json(nullptr);
      payload["query"] = request.query;
      payload["matches"] = file.matches();
      events->emit("search_matches", payload);
    };
    auto cancelled = [&] { return state.search_generation.load() != generation; };
    SearchFound result = find_in_workspace(state.registry, request, filter_for, on_file, cancelled);
    return Reply::written([&](std::string& out) {
      // Written after the matches, into the room they leave: a result can run to tens of
      // megabytes, which must not be copied to grow.
      std::string rest = ",\"query\":";
      json_out::append_string(rest, request.query);
      rest += ",\"size_limit\":" + std::to_string(request.size_limit);
      rest += ",\"limit\":" + std::to_string(request.limit);
      rest.push_back('}');
      out.push_back('{');
      append_search_found_fields(out, result, rest.size() + 1);
      out += rest;
    });
  });
}

}  // namespace quiren
