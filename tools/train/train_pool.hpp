// The worker threads that step the training environments: one piece of work over n items, shared out by turns,
// the first exception thrown on in the caller's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TrainPool {
 public:
  explicit TrainPool(int workers);
  ~TrainPool();
  TrainPool(const TrainPool&) = delete;
  TrainPool& operator=(const TrainPool&) = delete;

  // work(i) for i in 0 .. n - 1, worker t taking t, t + workers, ...; returns when all are done, throwing the
  // first exception a worker threw
  void run(int n, const std::function<void(int)>& work);
  int workers() const { return _worker_count; }

 private:
  void _worker(int t);

  int _worker_count = 1;
  std::vector<std::thread> _threads;
  std::mutex _mutex;
  std::condition_variable _start;
  std::condition_variable _finished;
  const std::function<void(int)>* _work = nullptr;
  int _items = 0;
  std::uint64_t _generation = 0;
  int _busy = 0;
  std::exception_ptr _failure;  // the first exception a worker threw in the work under way
  bool _stop = false;
};
