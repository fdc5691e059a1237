// A process killed in the middle of saving must never leave a stored file that reads back
// damaged: the old or the new content, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "library/meta_store.h"
#include "sidecar/sidecar_file.h"
#include "support/test_support.h"
#include "util/fs.h"

using namespace quiren;
using quiren::testing::TempDir;

namespace {

struct Saver {
  const char* label;
  const char* file;  // the stored file, relative to the folder
  // Runs in the child: saves forever, each save a little different and growing.
  std::function<void(const TempDir&)> save_forever;
  // Runs in the parent: the file left behind reads back whole.
  std::function<bool(const TempDir&)> reads_whole;
};

std::vector<Saver> savers() {
  return {
      {"library", "metadata.json",
       [](const TempDir& dir) {
         auto store = QuirenMetaStore::load(dir / "metadata.json");
         for (unsigned i = 0;; ++i) {
           store.record_open("/docs/file-" + std::to_string(i % 500) + ".md", "2025-01-01T00:00:00+00:00");
           store.save();
         }
       },
       [](const TempDir& dir) {
         auto text = fs::read_file(dir / "metadata.json");
         return QuirenMetaStore::parse(text).has_value();
       }},
      {"sidecar", ".quiren/doc.md.quiren.json",
       [](const TempDir& dir) {
         Sidecar s;
         s.view = ViewState{};
         for (unsigned i = 0;; ++i) {
           s.view->scroll_position = i / 1000.0;
           s.view->collapsed_keys.push_back("key." + std::to_string(i % 300));
           if (s.view->collapsed_keys.size() > 300) s.view->collapsed_keys.clear();
           save_sidecar((dir / "doc.md").string(), s);
         }
       },
       [](const TempDir& dir) { return load_sidecar((dir / "doc.md").string()).has_value(); }},
  };
}

TEST(CrashSafety, KilledSaverLeavesAFileThatReadsBackWhole) {
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(200, 20000);
  for (const auto& saver : savers()) {
    TempDir dir;
    int survived = 0;
    for (int round = 0; round < 25; ++round) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        saver.save_forever(dir);
        ::_exit(0);
      }
      if (round == 0) {
        // Slow builds (sanitizers, a busy machine) may need longer than any random delay for a
        // first save: let one finish so the later rounds have an old file to protect.
        for (int waited = 0; waited < 1000 && !std::filesystem::exists(dir / saver.file); ++waited) ::usleep(10000);
      }
      ::usleep(static_cast<useconds_t>(delay_us(rng)));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (!std::filesystem::exists(dir / saver.file)) continue;
      ++survived;
      EXPECT_TRUE(saver.reads_whole(dir)) << saver.label << " round " << round;
    }
    EXPECT_GT(survived, 0) << saver.label << ": no save ever finished, so nothing was checked";
  }
}

}  // namespace
