#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/watcher_workspace.h"
#include "support/test_support.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

// Records every pushed event; waits (generously) for the one a test expects.
class RecordingSink : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(name, "file_event");
    events_.push_back(payload["kind"].get<std::string>() + " " + payload["path"].get<std::string>());
    changed_.notify_all();
  }

  // Waits until an event equal to `event` has arrived; returns whether it did.
  bool wait_for(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
  }

  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(FileEvents, NoticesMapToKindsPerPath) {
  using K = WatchNotice::Kind;
  auto events = file_events_for(WatchNotice{K::Create, {"/w/a.md", "/w/b.md"}});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Json(events[0]).dump(), R"({"kind":"Created","path":"/w/a.md"})");
  EXPECT_EQ(events[1].path, "/w/b.md");
  EXPECT_EQ(file_events_for(WatchNotice{K::Modify, {"/w/a"}})[0].kind, "Changed");
  EXPECT_EQ(file_events_for(WatchNotice{K::Remove, {"/w/a"}})[0].kind, "Removed");
  EXPECT_TRUE(file_events_for(WatchNotice{K::Other, {"/w/a"}}).empty());
  // A name that is not UTF-8: U+FFFD and the byte as tag characters, the form the tree lists it in.
  EXPECT_EQ(file_events_for(WatchNotice{K::Modify, {"/w/caf\xE9"}})[0].path,
            "/w/caf\xEF\xBF\xBD\xF3\xA0\x81\x85\xF3\xA0\x80\xB9");
}

TEST(WorkspaceWatch, ReportsCreationChangeAndRemovalAtAnyDepth) {
  TempDir dir;
  std::string root = dir.path().string();
  RecordingSink sink;
  WorkspaceWatch watch;
  std::filesystem::create_directories(dir / ".hidden" / "deep");
  watch.start(sink, {root, (dir / "missing").string()});  // a missing folder is left out
  ASSERT_TRUE(watch.running());

  write(dir / "new.md", "# hi");
  EXPECT_TRUE(sink.wait_for("Created " + root + "/new.md"));
  write(dir / "new.md", "# hi again");  // written in place
  EXPECT_TRUE(sink.wait_for("Changed " + root + "/new.md"));
  std::filesystem::remove(dir / "new.md");
  EXPECT_TRUE(sink.wait_for("Removed " + root + "/new.md"));
  write(dir / ".hidden" / "deep" / "x.txt", "x");
  EXPECT_TRUE(sink.wait_for("Created " + root + "/.hidden/deep/x.txt"));

  // A folder made later is watched too, including what was put in it straight away.
  std::filesystem::create_directories(dir / "later" / "inner");
  write(dir / "later" / "inner" / "early.md", "x");
  EXPECT_TRUE(sink.wait_for("Created " + root + "/later"));
  EXPECT_TRUE(sink.wait_for("Created " + root + "/later/inner/early.md"));
  write(dir / "later" / "inner" / "after.md", "x");
  EXPECT_TRUE(sink.wait_for("Created " + root + "/later/inner/after.md"));
  EXPECT_TRUE(contains(watch.watched_folders(), root + "/later/inner"));
}

TEST(WorkspaceWatch, EverySaveStyleTellsThePageTheDocumentChanged) {
  TempDir dir;
  std::string root = dir.path().string();
  auto doc = dir.write("doc.md", "v1");
  RecordingSink sink;
  WorkspaceWatch watch;
  watch.start(sink, {root});

  // Write in place.
  write(doc, "v2");
  EXPECT_TRUE(sink.wait_for("Changed " + root + "/doc.md"));
  // Write a new file and rename it over the old one (vim, most editors).
  sink.clear();
  write(dir / ".doc.md.swp", "v3");
  std::filesystem::rename(dir / ".doc.md.swp", doc);
  EXPECT_TRUE(sink.wait_for("Created " + root + "/doc.md"));
  EXPECT_TRUE(sink.wait_for("Removed " + root + "/.doc.md.swp"));
  // Delete and re-create.
  sink.clear();
  std::filesystem::remove(doc);
  write(doc, "v4");
  EXPECT_TRUE(sink.wait_for("Removed " + root + "/doc.md"));
  EXPECT_TRUE(sink.wait_for("Created " + root + "/doc.md"));

  // Reading sends nothing: events arrive in order, so once the first marker is in, the
  // second marker's event is the next one after the read.
  write(dir / "marker1", "");
  EXPECT_TRUE(sink.wait_for("Created " + root + "/marker1"));
  sink.clear();
  EXPECT_EQ(quiren::testing::read_text(doc), "v4");
  write(dir / "marker2", "");
  EXPECT_TRUE(sink.wait_for("Created " + root + "/marker2"));
  EXPECT_EQ(sink.events().front(), "Created " + root + "/marker2");
}

TEST(WorkspaceWatch, RenamedFoldersAreFollowedUnderTheirNewName) {
  TempDir dir;
  std::string root = dir.path().string();
  std::filesystem::create_directories(dir / "old" / "sub");
  RecordingSink sink;
  WorkspaceWatch watch;
  watch.start(sink, {root});
  std::filesystem::rename(dir / "old", dir / "new");
  EXPECT_TRUE(sink.wait_for("Removed " + root + "/old"));
  EXPECT_TRUE(sink.wait_for("Created " + root + "/new"));
  write(dir / "new" / "sub" / "f.md", "x");
  EXPECT_TRUE(sink.wait_for("Created " + root + "/new/sub/f.md"));
  for (const auto& e : sink.events()) EXPECT_EQ(e.find(root + "/old/sub/"), std::string::npos) << e;
}

TEST(WorkspaceWatch, FollowsTheWorkspaceFolderList) {
  TempDir a, b;
  std::string pa = a.path().string(), pb = b.path().string();
  RecordingSink sink;
  WorkspaceWatch watch;
  watch.follow({pa});  // before the host starts it: nothing
  EXPECT_FALSE(watch.running());
  watch.start(sink, {});
  EXPECT_FALSE(watch.running());  // no folders yet
  watch.follow({pa});             // the first folder starts it
  ASSERT_TRUE(watch.running());
  write(a / "1.md", "x");
  EXPECT_TRUE(sink.wait_for("Created " + pa + "/1.md"));

  watch.follow({pb});  // a leaves, b comes
  EXPECT_FALSE(contains(watch.watched_folders(), pa));
  EXPECT_TRUE(contains(watch.watched_folders(), pb));
  write(a / "2.md", "x");
  write(b / "3.md", "x");
  EXPECT_TRUE(sink.wait_for("Created " + pb + "/3.md"));
  EXPECT_FALSE(contains(sink.events(), "Created " + pa + "/2.md"));
}

TEST(WorkspaceWatch, AFolderThatCannotBeWatchedStopsTheStart) {
  if (::geteuid() == 0) GTEST_SKIP() << "root watches anything";
  TempDir a, locked;
  ::chmod(locked.path().c_str(), 0);
  RecordingSink sink;
  WorkspaceWatch watch;
  ::testing::internal::CaptureStderr();
  watch.start(sink, {a.path().string(), locked.path().string()});
  std::string err = ::testing::internal::GetCapturedStderr();
  ::chmod(locked.path().c_str(), 0700);
  EXPECT_EQ(err, "Failed to start file watcher: Failed to watch " + locked.path().string() +
                     ": Permission denied (os error 13)\n");
  EXPECT_FALSE(watch.running());
}

}  // namespace
