#include "bench/turnaround/lockstep.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "bench/quiet_spawn.hpp"
#include "bench/turnaround/match_script.hpp"
#include "communication/frame_header.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds ACCEPT_TIMEOUT{30000};
constexpr milliseconds STARTUP_REPLY_TIMEOUT{60000};  // the player loads its network before the beam
constexpr milliseconds CYCLE_TIMEOUT{10000};
constexpr milliseconds EXIT_TIMEOUT{5000};

std::string errno_text() { return std::strerror(errno); }

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// the clock of the kernel's receive stamps [ns]
std::int64_t real_now_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// a child process whose standard output and error go to one anonymous in-memory file
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& arguments) {
    _log_fd = ::memfd_create("client-log", MFD_CLOEXEC);
    if (_log_fd < 0) throw DriverError("memfd_create: " + errno_text());
    try {
      _pid = bench::quiet_spawn(program, arguments, _log_fd);
    } catch (const std::runtime_error& e) {
      ::close(_log_fd);
      throw DriverError(e.what());
    }
  }
  ~Child() {
    if (!_reaped) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, nullptr, 0);
    }
    ::close(_log_fd);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return _pid; }

  // true when the child has ended (and is reaped)
  bool ended() {
    if (_reaped) return true;
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
      _reaped = true;
      _status = status;
    }
    return _reaped;
  }

  // wait for the end within the time-out, else kill; "exit status 1", "killed by signal 9", ...
  std::string wait_end(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!ended() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(2));
    if (!ended()) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, &_status, 0);
      _reaped = true;
      return "did not end within " + std::to_string(timeout.count()) + " ms, killed";
    }
    if (WIFEXITED(_status)) return "exit status " + std::to_string(WEXITSTATUS(_status));
    if (WIFSIGNALED(_status)) return "killed by signal " + std::to_string(WTERMSIG(_status));
    return "ended";
  }

  // what the child has written so far
  std::string log() const {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
      const ssize_t r = ::pread(_log_fd, buffer, sizeof buffer, offset);
      if (r <= 0) break;
      text.append(buffer, static_cast<std::size_t>(r));
      offset += r;
    }
    return text;
  }

 private:
  pid_t _pid = -1;
  int _log_fd = -1;
  bool _reaped = false;
  int _status = 0;
};

// VmHWM and VmRSS of a running process [kB]
void read_memory(pid_t pid, long& hwm_kb, long& rss_kb) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) hwm_kb = std::stol(line.substr(6));
    if (line.rfind("VmRSS:", 0) == 0) rss_kb = std::stol(line.substr(6));
  }
}

// one client's end of the link, as the server holds it
struct Link {
  int fd = -1;
  int number = 0;
  Child* child = nullptr;
  std::vector<char> in = std::vector<char>(64 * 1024);  // bytes received and not yet taken as a frame
  std::size_t have = 0;
  std::string out;                // the frame being sent, length field first
  std::int64_t sent_at = 0;       // [ns] steady clock
  std::int64_t replied_at = 0;    // [ns] steady clock, when the driver had read the reply
  std::int64_t sent_real = 0;     // [ns] kernel's clock, at the start of the send
  std::int64_t arrived_real = 0;  // [ns] kernel's stamp of the reply's last bytes
  std::size_t reply_bytes = 0;

  ~Link() {
    if (fd >= 0) ::close(fd);
  }
};

void write_all(int fd, const std::string& bytes, int number) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t w = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw DriverError("sending to client " + std::to_string(number) + " failed: " + errno_text());
    }
    sent += static_cast<std::size_t>(w);
  }
}

// out = length field + payload
void frame_into(std::string& out, const std::string& payload) {
  out.clear();
  append_frame(out, payload);
}

std::uint32_t length_of(const char* p) { return frame_length(p); }

// true when the link holds one whole frame; more than one frame in lock-step is a fault of the client
bool frame_complete(Link& link) {
  if (link.have < 4) return false;
  const std::size_t n = length_of(link.in.data());
  if (link.in.size() < 4 + n) link.in.resize(4 + n);
  if (link.have < 4 + n) return false;
  if (link.have > 4 + n)
    throw DriverError("client " + std::to_string(link.number) + " sent more than one frame for one message");
  return true;
}

// one receive into the link's buffer; keeps the kernel's stamp of the last bytes taken in `arrived_real`
ssize_t receive_stamped(Link& link) {
  iovec space{link.in.data() + link.have, link.in.size() - link.have};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr message{};
  message.msg_iov = &space;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t r = ::recvmsg(link.fd, &message, MSG_DONTWAIT);
  if (r <= 0) return r;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec t{};
      std::memcpy(&t, CMSG_DATA(c), sizeof t);
      link.arrived_real = std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
    }
  }
  return r;
}

// wait until every link has received one whole frame; stamps replied_at and reply_bytes
void receive_replies(std::vector<std::unique_ptr<Link>>& links, milliseconds timeout, const char* stage) {
  const auto deadline = Clock::now() + timeout;
  std::vector<Link*> waiting;
  for (auto& link : links) {
    link->have = 0;
    waiting.push_back(link.get());
  }
  std::vector<pollfd> fds;
  while (!waiting.empty()) {
    fds.clear();
    for (Link* link : waiting) fds.push_back({link->fd, POLLIN, 0});
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long>(left, 0)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw DriverError(std::string("poll failed: ") + errno_text());
    }
    if (ready == 0)
      throw DriverError("client " + std::to_string(waiting.front()->number) + " did not answer within " +
                        std::to_string(timeout.count()) + " ms (" + stage + ")");
    std::size_t kept = 0;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      Link& link = *waiting[i];
      bool done = false;
      if (fds[i].revents != 0) {
        const ssize_t r = receive_stamped(link);
        if (r == 0) throw DriverError("client " + std::to_string(link.number) + " closed its link (" + stage + ")");
        if (r < 0 && errno != EAGAIN && errno != EINTR)
          throw DriverError("receiving from client " + std::to_string(link.number) + " failed: " + errno_text());
        if (r > 0) {
          link.have += static_cast<std::size_t>(r);
          if (frame_complete(link)) {
            link.replied_at = now_ns();
            link.reply_bytes = link.have - 4;
            done = true;
          }
        }
      }
      if (!done) waiting[kept++] = &link;
    }
    waiting.resize(kept);
  }
}

std::string reply_text(const Link& link) { return std::string(link.in.data() + 4, link.reply_bytes); }

// the number at the end of "(init T1 <team> <number>)"
int number_of_init(const std::string& text) {
  const std::size_t end = text.find_last_of("0123456789");
  if (text.rfind("(init ", 0) != 0 || end == std::string::npos) return 0;
  std::size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
  return std::stoi(text.substr(begin, end - begin + 1));
}

class Listener {
 public:
  Listener() {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0) throw DriverError("socket: " + errno_text());
    const int on = 1;
    ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(_fd, 16) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw DriverError("cannot listen on 127.0.0.1: " + errno_text());
    _port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(_fd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return _port; }

  // one client, or -1 after the time-out
  int accept(milliseconds timeout) {
    pollfd p{_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return -1;
    const int fd = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) throw DriverError("accept: " + errno_text());
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // the kernel stamps each reply as it arrives, so that a reply waiting while the driver sends to other clients
    // is timed at its arrival, not when the driver comes to read it
    if (::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
      throw DriverError("cannot switch on receive stamps: " + errno_text());
    return fd;
  }

 private:
  int _fd = -1;
  int _port = 0;
};

// the last lines of a client's output
std::string tail(const std::string& text, std::size_t lines) {
  std::size_t begin = text.size();
  if (begin > 0 && text[begin - 1] == '\n') --begin;
  while (lines > 0 && begin > 0) {
    --begin;
    if (text[begin] == '\n' && --lines == 0) {
      ++begin;
      break;
    }
  }
  std::string last = text.substr(begin);
  while (!last.empty() && last.back() == '\n') last.pop_back();
  return last;
}

// one group's clients, links and progress during a run
struct Group {
  const GroupSettings* settings = nullptr;
  GroupResult* result = nullptr;
  std::unique_ptr<Listener> listener;
  std::vector<std::unique_ptr<Child>> children;  // in the order of settings->numbers
  std::vector<std::unique_ptr<Link>> links;      // in the same order
  std::vector<MatchScript> scripts;
  long done = 0;          // timed cycles driven so far
  std::int64_t busy = 0;  // [ns]

  bool failed() const { return !result->failure.empty(); }
};

// keep process `pid` (0: the driver) on processor `cpu`
void pin_to(pid_t pid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (::sched_setaffinity(pid, sizeof set, &set) != 0)
    throw DriverError("cannot keep process " + std::to_string(pid) + " on processor " + std::to_string(cpu) + ": " +
                      errno_text());
}

// the processors the driver may use, in order
std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) throw DriverError("sched_getaffinity: " + errno_text());
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  if (cpus.size() < 2)
    throw DriverError("pinning needs at least two processors, this process may use " + std::to_string(cpus.size()));
  return cpus;
}

// the processor of client `index` of a group when pinned: any allowed one but the driver's, the first
int client_cpu(const std::vector<int>& cpus, std::size_t index) { return cpus[1 + index % (cpus.size() - 1)]; }

// start the group's clients on a listener of its own
void start_clients(Group& group, const std::string& team, const std::vector<int>& pin_cpus) {
  group.listener = std::make_unique<Listener>();
  const std::string port = std::to_string(group.listener->port());
  for (int number : group.settings->numbers) {
    const std::vector<std::string> arguments =
        group.settings->kind == ClientKind::PLAYER
            ? std::vector<std::string>{"--host", "127.0.0.1", "--port", port, "-n", std::to_string(number), "-t", team}
            : std::vector<std::string>{port, std::to_string(number)};
    group.children.push_back(std::make_unique<Child>(group.settings->program, arguments));
    if (!pin_cpus.empty()) pin_to(group.children.back()->pid(), client_cpu(pin_cpus, group.children.size() - 1));
  }
}

// accept every client, tell them apart by the number in their init command, send message 1, read the beam
void start_up(Group& group) {
  const std::vector<int>& numbers = group.settings->numbers;
  const std::size_t n = numbers.size();
  std::vector<std::unique_ptr<Link>> accepted;
  for (std::size_t i = 0; i < n; ++i) {
    const int fd = group.listener->accept(ACCEPT_TIMEOUT);
    if (fd < 0) throw DriverError("only " + std::to_string(i) + " of " + std::to_string(n) + " clients connected");
    auto link = std::make_unique<Link>();
    link->fd = fd;
    accepted.push_back(std::move(link));
  }
  receive_replies(accepted, STARTUP_REPLY_TIMEOUT, "init");
  for (std::size_t i = 0; i < n; ++i) {
    for (auto& link : accepted) {
      if (link && number_of_init(reply_text(*link)) == numbers[i]) {
        link->number = numbers[i];
        link->child = group.children[i].get();
        group.links.push_back(std::move(link));
        break;
      }
    }
    if (group.links.size() != i + 1)
      throw DriverError("no init command for player number " + std::to_string(numbers[i]));
  }
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    group.scripts.emplace_back(numbers[i]);
    group.scripts[i].message(1, text);
    frame_into(group.links[i]->out, text);
    write_all(group.links[i]->fd, group.links[i]->out, numbers[i]);
  }
  receive_replies(group.links, STARTUP_REPLY_TIMEOUT, "beam");
}

// `count` timed cycles of the group: message c + 2 out to every client, the commands of cycle c + 1 back
void drive(Group& group, long count, long early_window, long pause_us, std::string& text) {
  std::vector<std::unique_ptr<Link>>& links = group.links;
  std::vector<ClientResult>& clients = group.result->clients;
  const std::size_t n = links.size();
  for (long k = 0; k < count; ++k, ++group.done) {
    if (pause_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
    for (std::size_t i = 0; i < n; ++i) {
      group.scripts[i].message(group.done + 2, text);
      frame_into(links[i]->out, text);
    }
    for (std::size_t i = 0; i < n; ++i) {
      links[i]->arrived_real = 0;
      links[i]->sent_real = real_now_ns();
      links[i]->sent_at = now_ns();
      write_all(links[i]->fd, links[i]->out, links[i]->number);
    }
    receive_replies(links, CYCLE_TIMEOUT, ("cycle " + std::to_string(group.done + 1)).c_str());
    std::int64_t first_sent = links[0]->sent_at, last_replied = 0;
    for (std::size_t i = 0; i < n; ++i) {
      ClientResult& c = clients[i];
      if (links[i]->arrived_real == 0)
        throw DriverError("no receive stamp on the reply of client " + std::to_string(links[i]->number));
      c.turnaround.push_back(links[i]->arrived_real - links[i]->sent_real);
      c.turnaround_read.push_back(links[i]->replied_at - links[i]->sent_at);
      const std::size_t bytes = links[i]->reply_bytes;
      c.reply_bytes_min = group.done == 0 ? bytes : std::min(c.reply_bytes_min, bytes);
      c.reply_bytes_max = std::max(c.reply_bytes_max, bytes);
      first_sent = std::min(first_sent, links[i]->sent_at);
      last_replied = std::max(last_replied, links[i]->replied_at);
    }
    group.busy += last_replied - first_sent;
    if (group.done + 1 == early_window)
      for (std::size_t i = 0; i < n; ++i)
        read_memory(links[i]->child->pid(), clients[i].hwm_early_kb, clients[i].rss_early_kb);
  }
}

// run one step of a group, turning a driver failure into the group's failure
template <class Step>
void step(Group& group, const Step& body) {
  if (group.failed()) return;
  try {
    body();
  } catch (const DriverError& error) {
    group.result->failure = error.what();
  }
}

}  // namespace

std::vector<GroupResult> run_side_by_side(const RunSettings& settings) {
  std::vector<GroupResult> results(settings.groups.size());
  std::vector<Group> groups(settings.groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groups[g].settings = &settings.groups[g];
    groups[g].result = &results[g];
    results[g].name = settings.groups[g].name;
    results[g].kind = settings.groups[g].kind;
    for (int number : settings.groups[g].numbers) {
      ClientResult c;
      c.number = number;
      c.turnaround.reserve(static_cast<std::size_t>(settings.cycles));
      c.turnaround_read.reserve(static_cast<std::size_t>(settings.cycles));
      results[g].clients.push_back(std::move(c));
    }
  }
  const std::vector<int> pin_cpus = settings.pin ? allowed_cpus() : std::vector<int>{};
  if (!pin_cpus.empty()) pin_to(0, pin_cpus.front());
  for (Group& group : groups) step(group, [&] { start_clients(group, settings.team, pin_cpus); });
  for (Group& group : groups) step(group, [&] { start_up(group); });

  // blocks of cycles, the groups in turn, until each has had its cycles
  const long early_window = std::min(settings.early_window, settings.cycles);
  std::string text;
  for (bool more = true; more;) {
    more = false;
    for (Group& group : groups) {
      const long count = std::min(settings.block, settings.cycles - group.done);
      if (group.failed() || count <= 0) continue;
      step(group, [&] { drive(group, count, early_window, settings.pause_us, text); });
      more = more || (!group.failed() && group.done < settings.cycles);
    }
  }

  for (Group& group : groups) {
    GroupResult& result = *group.result;
    result.cycles = group.done;
    result.busy_seconds = static_cast<double>(group.busy) * 1e-9;
    if (!group.failed())
      for (std::size_t i = 0; i < group.links.size(); ++i)
        read_memory(group.links[i]->child->pid(), result.clients[i].hwm_end_kb, result.clients[i].rss_end_kb);
    // closing the links ends every client: the floor with status 0, a player with its connection-reset report
    group.links.clear();
  }
  for (Group& group : groups)
    for (std::size_t i = 0; i < group.children.size(); ++i) {
      const std::string end = group.children[i]->wait_end(EXIT_TIMEOUT);
      group.result->clients[i].exit_report = end + "; last output: " + tail(group.children[i]->log(), 3);
    }
  return results;
}
