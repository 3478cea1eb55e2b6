#include "tools/train/train_pool.hpp"

#include <algorithm>
#include <utility>

TrainPool::TrainPool(int workers) : _worker_count(std::max(1, workers)) {
  for (int t = 0; t < _worker_count; ++t) _threads.emplace_back([this, t] { _worker(t); });
}

TrainPool::~TrainPool() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
  }
  _start.notify_all();
  for (std::thread& thread : _threads) thread.join();
}

void TrainPool::_worker(int t) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* work = nullptr;
    int n = 0;
    {
      std::unique_lock lock(_mutex);
      _start.wait(lock, [&] { return _stop || _generation != seen; });
      if (_stop) return;
      seen = _generation;
      work = _work;
      n = _items;
    }
    std::exception_ptr failure;
    try {
      for (int i = t; i < n; i += _worker_count) (*work)(i);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(_mutex);
      if (failure && !_failure) _failure = failure;
      --_busy;
    }
    _finished.notify_all();
  }
}

void TrainPool::run(int n, const std::function<void(int)>& work) {
  {
    std::lock_guard lock(_mutex);
    _work = &work;
    _items = n;
    _busy = _worker_count;
    ++_generation;
  }
  _start.notify_all();
  std::unique_lock lock(_mutex);
  _finished.wait(lock, [&] { return _busy == 0; });
  if (_failure) std::rethrow_exception(std::exchange(_failure, nullptr));
}
