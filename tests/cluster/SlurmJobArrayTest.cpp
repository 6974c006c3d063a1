// The batch on a real Slurm: munged, slurmctld and slurmd started here on loopback
// ports with a configuration of their own in a temporary folder (Debian's
// slurm-wlm and munge, installed by scripts/setup), the repository's sbatch script
// submitted as a job array over a sites file, one task cancelled mid-run (its
// second site waiting for a tile) and requeued, and then merge writing exactly what
// network writes, in every format (a KMZ's entry dates, the time of writing,
// aside). Where Slurm cannot be started the test fails and says why; the daemons
// are stopped however it ends, and die with the test should it be killed
// (PR_SET_PDEATHSIG).
//
// Terrain comes from a tile server on 127.0.0.1 in this process, which also holds
// back the tile of the cancelled task's second site until the task is requeued.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/batch/BatchFolder.h"
#include "tests/platform/support/LocalHttpServer.h"
#include "tests/platform/support/TileData.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/UndatedArchive.h"

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last lines of a file, for a failure to show what a daemon said.
std::string tailOf(const fs::path& file, std::size_t lines = 25) {
  const std::string text = contentOf(file);
  std::size_t start = text.size();
  for (std::size_t found = 0; start > 0 && found <= lines; --start) {
    if (text[start - 1] == '\n') ++found;
  }
  return "--- " + file.string() + ":\n" + text.substr(start);
}

// The program of that name on the PATH or in the system's folders, which a user's
// PATH may leave out (munged and the daemons live in /usr/sbin).
std::optional<fs::path> program(const std::string& name) {
  std::vector<std::string> folders;
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) folders.push_back(folder);
  for (const char* system : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) folders.emplace_back(system);
  for (const std::string& folder : folders) {
    const fs::path candidate = fs::path(folder) / name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Starts `arguments` with its output into `log`, to end with the test: it is sent
// SIGTERM should the test process die first.
pid_t start(const std::vector<std::string>& arguments, const fs::path& log) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv.front(), argv.data());
    ::_exit(127);
  }
  return child;
}

// Ends a child started above: SIGTERM, then SIGKILL when it has not gone in time.
void stop(pid_t child) {
  if (child <= 0) return;
  ::kill(child, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (::waitpid(child, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
}

bool exited(pid_t child) { return ::waitpid(child, nullptr, WNOHANG) == child; }

struct Finished {
  int status = -1;  // the exit status; -1 when it did not end in time or was killed
  std::string out;
};

// Runs `arguments` to its end, its standard output and error together.
Finished runProgram(const std::vector<std::string>& arguments, const fs::path& scratch,
                    std::chrono::seconds timeout = 60s) {
  static int count = 0;
  const fs::path log = scratch / ("command-" + std::to_string(++count) + ".log");
  const pid_t child = start(arguments, log);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return {-1, contentOf(log)};
    }
    std::this_thread::sleep_for(10ms);
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, contentOf(log)};
}

// Polls `holds` until it does or `timeout` passes: the daemons and the job work on
// their own, and say nothing to the test when a state changes.
bool waitFor(const std::function<bool()>& holds, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A TCP port of 127.0.0.1 that nothing listens on just now.
int freePort() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(listener);
  return port;
}

std::string shortHostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  std::string host(name);
  return host.substr(0, host.find('.'));
}

std::string userName() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr ? entry->pw_name : "root";
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A one-node Slurm cluster of its own: munged, slurmctld and slurmd on loopback
// ports, every file in `folder`. Its commands find it through SLURM_CONF.
class SlurmCluster {
 public:
  explicit SlurmCluster(const fs::path& folder) : folder_(folder) {}
  ~SlurmCluster() { shutDown(); }
  SlurmCluster(const SlurmCluster&) = delete;
  SlurmCluster& operator=(const SlurmCluster&) = delete;

  // Empty when the cluster is up with its node idle; else why it is not.
  std::string startUp() {
    for (const char* name : {"munged", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "sinfo", "scancel"}) {
      const std::optional<fs::path> found = program(name);
      if (!found) return std::string(name) + " is not installed; scripts/setup installs slurm-wlm and munge";
      programs_[name] = found->string();
    }
    for (const char* sub : {"munge", "log", "state", "spool"}) fs::create_directories(folder_ / sub);
    fs::permissions(folder_ / "munge", fs::perms::owner_all, fs::perm_options::replace);
    {
      std::random_device random;
      std::string key(1024, '\0');
      for (char& byte : key) byte = static_cast<char>(random());
      std::ofstream(folder_ / "munge" / "munge.key", std::ios::binary) << key;
      fs::permissions(folder_ / "munge" / "munge.key", fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::replace);
    }
    const fs::path socket = folder_ / "munge" / "sock";
    // --force: munged distrusts a socket folder under /tmp, which anyone may write.
    munged_ = start({programs_["munged"], "--foreground", "--force", "--socket=" + socket.string(),
                     "--key-file=" + (folder_ / "munge" / "munge.key").string(),
                     "--log-file=" + (folder_ / "log" / "munged.log").string(),
                     "--pid-file=" + (folder_ / "munge" / "munged.pid").string(),
                     "--seed-file=" + (folder_ / "munge" / "seed").string()},
                    folder_ / "log" / "munged.out");
    if (!waitFor([&] { return fs::exists(socket) || exited(munged_); }, 30s) || !fs::exists(socket)) {
      munged_ = 0;
      return "munged did not start\n" + tailOf(folder_ / "log" / "munged.out") + tailOf(folder_ / "log" / "munged.log");
    }

    const std::string host = shortHostName();
    const std::string user = userName();
    const std::string at = folder_.string();
    std::ofstream(configuration()) << "ClusterName=vantoreltest\n"
                                   << "SlurmctldHost=" << host << "(127.0.0.1)\n"
                                   << "SlurmctldPort=" << freePort() << "\n"
                                   << "SlurmdPort=" << freePort() << "\n"
                                   << "AuthType=auth/munge\n"
                                   << "AuthInfo=socket=" << socket.string() << "\n"
                                   << "CredType=cred/munge\n"
                                   << "SlurmUser=" << user << "\n"
                                   << "SlurmdUser=" << user << "\n"
                                   << "StateSaveLocation=" << at << "/state\n"
                                   << "SlurmdSpoolDir=" << at << "/spool\n"
                                   << "SlurmctldPidFile=" << at << "/slurmctld.pid\n"
                                   << "SlurmdPidFile=" << at << "/slurmd.pid\n"
                                   << "SlurmctldLogFile=" << at << "/log/slurmctld.log\n"
                                   << "SlurmdLogFile=" << at << "/log/slurmd.log\n"
                                   << "ProctrackType=proctrack/linuxproc\n"
                                   << "TaskPlugin=task/none\n"
                                   << "SelectType=select/cons_tres\n"
                                   << "SelectTypeParameters=CR_Core\n"
                                   << "SchedulerType=sched/backfill\n"
                                   << "ReturnToService=2\n"
                                   << "MpiDefault=none\n"
                                   << "KillWait=5\n"
                                   << "JobAcctGatherType=jobacct_gather/none\n"
                                   << "AccountingStorageType=accounting_storage/none\n"
                                   << "NodeName=" << host << " NodeAddr=127.0.0.1 CPUs="
                                   << std::max(1u, std::thread::hardware_concurrency()) << " State=UNKNOWN\n"
                                   << "PartitionName=test Nodes=" << host << " Default=YES MaxTime=INFINITE State=UP\n";
    ::setenv("SLURM_CONF", configuration().c_str(), 1);

    controller_ = start({programs_["slurmctld"], "-D", "-f", configuration().string()}, folder_ / "log" / "slurmctld.out");
    node_ = start({programs_["slurmd"], "-D", "-f", configuration().string()}, folder_ / "log" / "slurmd.out");
    const bool idle = waitFor(
        [&] {
          return exited(controller_) || exited(node_) || trimmed(command({"sinfo", "-h", "-o", "%T"}).out) == "idle";
        },
        60s);
    if (!idle || trimmed(command({"sinfo", "-h", "-o", "%T"}).out) != "idle") {
      return "Slurm did not come up with its node idle\n" + tailOf(folder_ / "log" / "slurmctld.out") +
             tailOf(folder_ / "log" / "slurmctld.log") + tailOf(folder_ / "log" / "slurmd.out") +
             tailOf(folder_ / "log" / "slurmd.log");
    }
    return {};
  }

  // A Slurm command ("sbatch", ...) run to its end.
  Finished command(std::vector<std::string> arguments, std::chrono::seconds timeout = 60s) {
    arguments.front() = programs_[arguments.front()];
    return runProgram(arguments, folder_ / "log", timeout);
  }

  // The state of a job or an array task ("RUNNING", "PENDING"); empty once it has left the queue.
  std::string stateOf(const std::string& job) { return trimmed(command({"squeue", "-h", "-j", job, "-o", "%T"}).out); }

  std::string logs() {
    return tailOf(folder_ / "log" / "slurmctld.log") + tailOf(folder_ / "log" / "slurmd.log");
  }

  void shutDown() {
    if (controller_ > 0 && !programs_["scancel"].empty()) {
      command({"scancel", "--user=" + userName()}, 20s);
      command({"scontrol", "shutdown"}, 20s);
    }
    stop(node_);
    stop(controller_);
    stop(munged_);
    node_ = controller_ = munged_ = 0;
  }

 private:
  fs::path configuration() const { return folder_ / "slurm.conf"; }

  fs::path folder_;
  std::map<std::string, std::string> programs_;
  pid_t munged_ = 0;
  pid_t controller_ = 0;
  pid_t node_ = 0;
};

constexpr const char* firstTile = "/skadi/N34/N34W118.hgt.gz";
constexpr const char* heldTile = "/skadi/N35/N35W118.hgt.gz";

std::string gzippedTile(int seed) {
  return asString(gzipCompress(makeHgtBytes(1201, [seed](int row, int column) {
    return static_cast<std::int16_t>(200 + seed * 40 + (row / 7 + column / 5) % 300);
  })));
}

TEST(SlurmJobArray, ARequeuedTaskResumesAndTheMergeIsTheNetwork) {
  TemporaryFolder folder;
  SlurmCluster cluster(folder / "slurm");
  fs::create_directories(folder / "slurm");
  const std::string problem = cluster.startUp();
  ASSERT_EQ(problem, "") << "Slurm could not be started: " << problem;

  LocalHttpServer tiles;
  tiles.respond(firstTile, ScriptedResponse(200, gzippedTile(1)));
  // The second site of task 1, alone in its tile, waits for it until the task is
  // requeued: the task is then surely in the middle of its work.
  tiles.respond(heldTile, ScriptedResponse(200, "", ScriptedResponse::Behaviour::stall));

  // Three shards of two sites; shard 1 holds Bravo (row 2) and Echo (row 5).
  std::ofstream(folder / "sites.csv") << "name,lat,lon,power_w\n"
                                         "Alpha,34.50,-117.50,\n"
                                         "Bravo,34.55,-117.45,20\n"
                                         "Charlie,34.45,-117.55,\n"
                                         "Delta,34.40,-117.40,\n"
                                         "Echo,35.50,-117.50,\n"
                                         "Foxtrot,34.60,-117.60,5\n";
  // Standard detail, small circles and coarse cells: quick.
  const std::vector<std::string> options = {"--tile-server", tiles.baseURL() + "skadi/", "--cache-dir",
                                            (folder / "cache").string(), "--radius-km", "5", "--cell-size-m", "200"};
  const fs::path out = folder / "out";
  ::setenv("VANTOREL_CLI", VANTOREL_CLI_PATH, 1);
  std::vector<std::string> submit = {"sbatch", "--parsable", "--array=0-2",
                                     "--output=" + (folder / "task-%a.out").string(), VANTOREL_SBATCH_SCRIPT,
                                     (folder / "sites.csv").string(), out.string()};
  submit.insert(submit.end(), options.begin(), options.end());
  const Finished submitted = cluster.command(submit);
  ASSERT_EQ(submitted.status, 0) << submitted.out;
  // --parsable prints "JOBID" or "JOBID;CLUSTER" on its last line, after any warning.
  std::string last = trimmed(submitted.out);
  last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
  const std::string job = last.substr(0, last.find(';'));
  ASSERT_FALSE(job.empty());
  const std::string cancelled = job + "_1";

  const fs::path bravo = BatchFolder::sitesFolder(out) / BatchFolder::siteFolderName("Bravo");
  const auto atSecondSite = [&] { return fs::exists(bravo) && tiles.requestCount(heldTile) >= 1; };
  ASSERT_TRUE(waitFor([&] { return atSecondSite() || cluster.stateOf(cancelled).empty(); }, 90s) && atSecondSite())
      << "task 1 never reached its second site\n" << contentOf(folder / "task-1.out") << cluster.logs();
  ASSERT_EQ(cluster.stateOf(cancelled), "RUNNING") << contentOf(folder / "task-1.out");

  // Cancelled mid-run as a pre-empted task is, and put back in the queue.
  const Finished requeued = cluster.command({"scontrol", "requeue", cancelled});
  ASSERT_EQ(requeued.status, 0) << requeued.out;
  tiles.respond(heldTile, ScriptedResponse(200, gzippedTile(2)));
  ASSERT_TRUE(waitFor([&] { return cluster.stateOf(cancelled) == "PENDING"; }, 60s)) << cluster.logs();
  // Slurm holds a requeued job back a while before it may start again.
  const Finished released = cluster.command({"scontrol", "update", "jobid=" + cancelled, "StartTime=now"});
  ASSERT_EQ(released.status, 0) << released.out;
  ASSERT_TRUE(waitFor([&] { return cluster.stateOf(job).empty(); }, 120s))
      << "the job did not end\n" << cluster.logs();

  for (const char* task : {"task-0.out", "task-1.out", "task-2.out"}) {
    const std::string log = contentOf(folder / task);
    EXPECT_NE(log.find(" skipped, 0 failed\n"), std::string::npos) << task << ":\n" << log;
  }
  const std::string resumed = contentOf(folder / "task-1.out");
  EXPECT_NE(resumed.find("skipped \"Bravo\" (row 2): done before"), std::string::npos) << resumed;
  EXPECT_NE(resumed.find("computed \"Echo\" (row 5)"), std::string::npos) << resumed;
  EXPECT_NE(resumed.find("shard 1/3: 1 computed, 1 skipped, 0 failed"), std::string::npos) << resumed;
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(BatchFolder::sitesFolder(out))) {
    folders.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(folders.size(), 6u) << "one folder a site, nothing left of the cancelled task";

  for (const std::string format : {"json", "csv", "geojson", "kml", "geotiff", "kmz"}) {
    const fs::path merged = folder / ("merged." + format);
    const fs::path network = folder / ("network." + format);
    const Finished merge =
        runProgram({VANTOREL_CLI_PATH, "merge", out.string(), "--format", format, "--output", merged.string()},
                   folder.path());
    std::vector<std::string> direct = {VANTOREL_CLI_PATH, "network", "--sites", (folder / "sites.csv").string(),
                                       "--format", format, "--output", network.string(), "--quiet"};
    direct.insert(direct.end(), options.begin(), options.end());
    const Finished computed = runProgram(direct, folder.path());
    ASSERT_EQ(merge.status, 0) << format << ": " << merge.out;
    ASSERT_EQ(computed.status, 0) << format << ": " << computed.out;
    EXPECT_FALSE(contentOf(merged).empty()) << format;
    // A KMZ is dated when it is written; all else is the same.
    const auto comparable = [&format](const std::string& bytes) {
      return format == "kmz" ? undatedArchive(bytes) : bytes;
    };
    EXPECT_TRUE(comparable(contentOf(merged)) == comparable(contentOf(network)))
        << format << ": the merge differs from the network";
  }
}

}  // namespace
}  // namespace vantorel::testing
