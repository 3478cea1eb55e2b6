// A thread that writes a game's record lines and pictures while the game goes on: the game hands it jobs that own
// copies of what they write, and it runs them one after another in the order given, so that the files get exactly
// the bytes they would get from the game's own thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace sim {

class WriterThread {
 public:
  // jobs waiting at most: a game that makes them faster than they are written waits for the writer
  static constexpr std::size_t DEFAULT_CAPACITY = 64;

  explicit WriterThread(std::size_t capacity = DEFAULT_CAPACITY);
  // runs every job still queued (a game that ended by a failure keeps what it recorded), then ends the thread;
  // a failure of a job is dropped here: call finish() to hear of it
  ~WriterThread();
  WriterThread(const WriterThread&) = delete;
  WriterThread& operator=(const WriterThread&) = delete;

  // queue a job, waiting while `capacity` are queued; throws (again) the failure of an earlier job, after which
  // no job runs any more
  void put(std::function<void()> job);
  // wait until every job queued has run; throws the failure of one, as put()
  void drain();
  // drain(), then end the thread (also when drain() throws); put() afterwards throws std::logic_error
  void finish();

 private:
  void _run();
  void _throw_failure();  // with the lock held

  std::size_t _capacity;
  std::mutex _mutex;
  std::condition_variable _changed;  // a job queued, taken or done, or the end asked for
  std::deque<std::function<void()>> _jobs;
  bool _busy = false;           // the thread runs a job taken from the queue
  bool _ending = false;         // finish() or the destructor: end once the queue is empty
  std::exception_ptr _failure;  // of the job that failed; thrown by put, drain and finish each time
  std::thread _thread;          // last: started once every member above is made
};

}  // namespace sim
