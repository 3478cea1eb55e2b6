#include "sim/record/writer_thread.hpp"

#include <stdexcept>
#include <utility>

namespace sim {

WriterThread::WriterThread(std::size_t capacity)
    : _capacity(capacity < 1 ? 1 : capacity), _thread([this] { _run(); }) {}

WriterThread::~WriterThread() {
  {
    std::lock_guard lock(_mutex);
    _ending = true;
  }
  _changed.notify_all();
  if (_thread.joinable()) _thread.join();
}

void WriterThread::put(std::function<void()> job) {
  std::unique_lock lock(_mutex);
  if (_ending) throw std::logic_error("a job for the writer thread after its end");
  _changed.wait(lock, [&] { return _jobs.size() < _capacity || _failure; });
  _throw_failure();
  _jobs.push_back(std::move(job));
  lock.unlock();
  _changed.notify_all();
}

void WriterThread::drain() {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [&] { return (_jobs.empty() && !_busy) || _failure; });
  _throw_failure();
}

void WriterThread::finish() {
  std::exception_ptr failure;
  try {
    drain();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard lock(_mutex);
    _ending = true;
  }
  _changed.notify_all();
  if (_thread.joinable()) _thread.join();
  if (failure) std::rethrow_exception(failure);
}

void WriterThread::_throw_failure() {
  if (_failure) std::rethrow_exception(_failure);
}

void WriterThread::_run() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _changed.wait(lock, [&] { return !_jobs.empty() || _ending; });
    if (_jobs.empty() || _failure) return;
    std::function<void()> job = std::move(_jobs.front());
    _jobs.pop_front();
    _busy = true;
    lock.unlock();
    _changed.notify_all();
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    _busy = false;
    if (failure) {
      _failure = failure;
      _jobs.clear();
    }
    _changed.notify_all();
  }
}

}  // namespace sim
