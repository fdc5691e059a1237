#pragma once
#include <string>

#include "util/json_out.h"

namespace quiren {

// One change in a watched folder, pushed to the page as "file_event".
struct FileEvent {
  std::string kind;  // "Created", "Changed" or "Removed"
  std::string path;
};

inline void to_json(Json& j, const FileEvent& e) {
  j = Json{{"kind", e.kind}, {"path", e.path}};
}

// Where pushed events go; each host delivers them its own way. Fire-and-forget.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event_name, const Json& payload) = 0;
};

}  // namespace quiren
