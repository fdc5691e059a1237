/*
 * Workers share one queue; a single mutex guards it together with the busy count and stop flag.
 * Tasks run with the mutex released, so posting stays possible meanwhile.
 */
#include "bridge/task_pool.h"

namespace quiren {

TaskPool::TaskPool(std::size_t threads) {
  if (threads == 0) {
    threads = std::thread::hardware_concurrency();
    // The floor also covers hardware_concurrency returning 0 when the count is unknown.
    if (threads < 4) threads = 4;  // commands mostly wait on disks; a few extra threads help
  }
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& w : workers_) w.join();
}

void TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void TaskPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping ends a worker only once the queue is empty, so the destructor's joins wait for
      // tasks already queued.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      // Counted under the same lock as the pop, so drain cannot mistake a task in hand for
      // idleness.
      ++busy_;
    }
    try {
      task();
    } catch (...) {
      // A task must never take a worker down; callers report their own failures.
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
      if (queue_.empty() && busy_ == 0) idle_.notify_all();
    }
  }
}

}  // namespace quiren
