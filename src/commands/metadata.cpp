#include "bridge/guarded.h"
#include "commands/all_commands.h"
#include "commands/app_state.h"
#include "library/file_metadata.h"
#include "library/meta_store.h"
#include "platform/path_text.h"
#include "sidecar/sidecar_file.h"
#include "util/time.h"

namespace quiren {

namespace {

Json entries_json(const std::vector<LibraryEntry>& entries) {
  Json out = Json::array();
  for (const auto& e : entries) out.push_back(to_json(e));
  return out;
}

}  // namespace

// The library commands hold the store's lock for their whole run, saves included, so the file
// is never written by two of them at once and every reader sees whole changes. A failed save
// is not an error for the page: the change stays in memory until a later save succeeds.
// Arguments are decoded before the lock is taken, so a rejected call never touches the store.
void register_metadata_commands(CommandTable& table) {
  table.add("get_file_metadata", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.string("path");
    return state.meta_store.with([&](QuirenMetaStore& store) {
      // The library knows a file by the path the page has for it; the disk by its bytes.
      FileMetadata m = read_file_metadata(path_from_page(path));
      add_library_facts(m, store.find(path));
      return to_json(m);
    });
  });

  table.add("record_file_open", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.string("path");
    state.meta_store.with([&](QuirenMetaStore& store) {
      store.record_open(path, time::now_rfc3339());
      store.save();
    });
    return Reply::null();
  });

  table.add("get_recent_files", [](const Args& args, AppState& state) -> Reply {
    std::uint32_t limit = args.u32("limit");
    return state.meta_store.with([&](QuirenMetaStore& store) { return entries_json(store.recent(limit)); });
  });

  table.add("get_pinned_files", [](const Args&, AppState& state) -> Reply {
    return state.meta_store.with([](QuirenMetaStore& store) { return entries_json(store.pinned()); });
  });

  table.add("toggle_pin", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.string("path");
    return Json(state.meta_store.with([&](QuirenMetaStore& store) {
      bool pinned = store.toggle_pin(path);
      store.save();
      return pinned;
    }));
  });

  // Removes a document from the library (recent and pinned); answers whether it was there.
  table.add("forget_library_entry", [](const Args& args, AppState& state) -> Reply {
    std::string path = args.string("path");
    return Json(state.meta_store.with([&](QuirenMetaStore& store) {
      bool was = store.forget(path);
      if (was) store.save();
      return was;
    }));
  });

  // Sidecars live beside each document and share no state, so they take no lock.
  table.add("get_sidecar", [](const Args& args, AppState&) -> Reply {
    auto sidecar = load_sidecar(args.path("path"));
    return sidecar ? to_json(*sidecar) : Json(nullptr);
  });

  table.add("save_sidecar", [](const Args& args, AppState&) -> Reply {
    std::string path = args.path("path");
    Sidecar sidecar = args.record("sidecar", sidecar_from_json);
    save_sidecar(path, std::move(sidecar));
    return Reply::null();
  });
}

}  // namespace quiren
