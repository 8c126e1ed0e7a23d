// SPDX-License-Identifier: MIT
// OUTPUT is the only file ever changed, and only when it is a regular file (or absent): links followed,
// owner and mode kept, no file of the source's dataset, nothing left behind by any signal, OUTPUT
// replaced exactly when the exit status is 0.
#include "import_fixture.h"
#include "support/child_process.h"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ImportOutput : public ::testing::Test {
protected:
  ScratchFolder scratch;
  std::string folder = scratch.root().string();
  std::string source = scratch.File("model.tif");

  void SetUp() override { MakeRaster(source, SmallGeoTiff()); }
};

constexpr const char *kWritten = "1 2 1 3 1 1  model.tif, PixelIsArea\r\n1 2 3\r\n4 5 6\r\n";

// Each kind of OUTPUT: what the run says, and what is in the folder afterwards (a symbolic link stays a
// link, its target gets the grid; anything but a regular file is left alone).
TEST_F(ImportOutput, OutputKinds) {
  const struct {
    const char *name;
    std::function<std::string(const ScratchFolder &)> make; // returns OUTPUT
    int status;
    std::string error; // "%" stands for OUTPUT
    std::function<void(const ScratchFolder &)> check;
  } kCases[] = {
      {"a symbolic link to a regular file: the target is replaced, the link stays",
       [](const ScratchFolder &f) {
         f.Write("target.txt", "old\n");
         chmod(f.File("target.txt").c_str(), 0640);
         fs::create_symlink("target.txt", f.File("link.txt"));
         return f.File("link.txt");
       },
       0, "",
       [](const ScratchFolder &f) {
         EXPECT_TRUE(fs::is_symlink(f.File("link.txt")));
         EXPECT_EQ(ReadBytes(f.File("target.txt")), kWritten);
         struct stat info;
         ASSERT_EQ(stat(f.File("target.txt").c_str(), &info), 0);
         EXPECT_EQ(info.st_mode & 07777, 0640u);
       }},
      {"a dangling symbolic link: its target is created",
       [](const ScratchFolder &f) {
         fs::create_symlink("new.txt", f.File("link.txt"));
         return f.File("link.txt");
       },
       0, "",
       [](const ScratchFolder &f) {
         EXPECT_TRUE(fs::is_symlink(f.File("link.txt")));
         EXPECT_EQ(ReadBytes(f.File("new.txt")), kWritten);
       }},
      {"a FIFO",
       [](const ScratchFolder &f) {
         mkfifo(f.File("fifo").c_str(), 0600);
         return f.File("fifo");
       },
       1, "error: OUTPUT % is a pipe (FIFO); only a regular file is replaced\n",
       [](const ScratchFolder &f) { EXPECT_TRUE(fs::is_fifo(f.File("fifo"))); }},
      {"a symbolic link to a character device",
       [](const ScratchFolder &f) {
         fs::create_symlink("/dev/null", f.File("null"));
         return f.File("null");
       },
       1, "error: OUTPUT % is a character device; only a regular file is replaced\n",
       [](const ScratchFolder &f) {
         EXPECT_TRUE(fs::is_symlink(f.File("null")));
         EXPECT_TRUE(fs::is_character_file("/dev/null"));
       }},
      {"a socket",
       [](const ScratchFolder &f) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = f.File("socket");
         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
         bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
         close(fd);
         return path;
       },
       1, "error: OUTPUT % is a socket; only a regular file is replaced\n",
       [](const ScratchFolder &f) { EXPECT_TRUE(fs::is_socket(f.File("socket"))); }},
      {"a file with a second name",
       [](const ScratchFolder &f) {
         f.Write("one.txt", "shared\n");
         fs::create_hard_link(f.File("one.txt"), f.File("two.txt"));
         return f.File("two.txt");
       },
       1, "error: OUTPUT % has 2 names (hard links); replacing it would part it from the others\n",
       [](const ScratchFolder &f) {
         EXPECT_EQ(ReadBytes(f.File("one.txt")), "shared\n");
         EXPECT_EQ(fs::hard_link_count(f.File("two.txt")), 2u);
       }},
      {"a folder",
       [](const ScratchFolder &f) {
         fs::create_directory(f.File("sub"));
         return f.File("sub");
       },
       1, "error: OUTPUT % is a folder\n", [](const ScratchFolder &) {}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder f;
    const std::string output = c.make(f);
    const std::vector<std::string> before = FileNames(f.root().string());
    const ProgramResult result = Import({source, output});
    EXPECT_EQ(result.status, c.status) << result.err;
    std::string error = c.error;
    if (const std::size_t at = error.find('%'); at != std::string::npos)
      error.replace(at, 1, output);
    EXPECT_EQ(result.err, error);
    std::vector<std::string> after = FileNames(f.root().string());
    after.erase(std::remove(after.begin(), after.end(), "new.txt"), after.end());
    EXPECT_EQ(after, before); // nothing left behind, nothing replaced by a new name
    c.check(f);
  }
}

// As root, the replaced file keeps its owner and group as well as its mode.
TEST_F(ImportOutput, ReplacedFileKeepsItsOwner) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root may give a file to another owner";
  const std::string output = scratch.Write("out.txt", "old\n");
  ASSERT_EQ(chown(output.c_str(), 1234, 5678), 0);
  ASSERT_EQ(chmod(output.c_str(), 0604), 0);
  ASSERT_EQ(Import({source, output}).status, 0);
  struct stat info;
  ASSERT_EQ(stat(output.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadBytes(output), kWritten);
}

// Any file of the source's dataset (GDAL's file list: the .prj beside an Esri ASCII grid, a GeoTIFF's
// .aux.xml), by its name or through a link, is refused as OUTPUT.
TEST_F(ImportOutput, FilesOfTheSourceDatasetAreRefused) {
  const std::string prj = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                          "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
  scratch.Write("grid.prj", prj);
  const std::string asc =
      scratch.Write("grid.asc", "ncols 2\nnrows 2\nxllcenter 1\nyllcenter 1\ncellsize 1\n1 2\n3 4\n");
  scratch.Write("model.tif.aux.xml",
                "<PAMDataset><PAMRasterBand band=\"1\"><Description>heights</Description>"
                "</PAMRasterBand></PAMDataset>\n");
  fs::create_symlink("grid.prj", scratch.File("prj-link.txt"));
  const struct {
    std::string source, output, file;
  } kCases[] = {
      {asc, scratch.File("grid.prj"), scratch.File("grid.prj")},
      {asc, scratch.File("prj-link.txt"), scratch.File("grid.prj")},
      {source, scratch.File("model.tif.aux.xml"), scratch.File("model.tif.aux.xml")},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.output);
    const std::string before = ReadBytes(c.file);
    const ProgramResult result = Import({c.source, c.output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "error: OUTPUT " + c.output + " is " + c.file +
                              ", a file of the source's dataset; it is never overwritten\n");
    EXPECT_EQ(ReadBytes(c.file), before);
  }
}

// SOURCE.aux.xml, which GDAL reads as SOURCE's metadata, is never written while it does not exist yet:
// not as OUTPUT, not as PICTURE (also with --info), by its name, another spelling of it or a link.
TEST_F(ImportOutput, SourceMetadataNameIsRefused) {
  const std::string metadata = source + ".aux.xml";
  fs::create_symlink(fs::path(metadata).filename(), scratch.File("link.txt"));
  const std::string dotted = (fs::path(scratch.File("")) / "." / fs::path(metadata).filename()).string();
  const struct {
    std::vector<std::string> args;
    std::string role, named;
  } kCases[] = {
      {{source, metadata}, "OUTPUT", metadata},
      {{source, dotted}, "OUTPUT", dotted},
      {{source, scratch.File("link.txt")}, "OUTPUT", scratch.File("link.txt")},
      {{source, scratch.File("out.txt"), "--picture", metadata}, "PICTURE", metadata},
      {{"--info", source, "--picture", scratch.File("link.txt")}, "PICTURE", scratch.File("link.txt")},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.named);
    const std::vector<std::string> before = FileNames(scratch.File(""));
    const ProgramResult result = Import(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "error: " + c.role + " " + c.named + " is " + metadata +
                              ", the file GDAL reads as the metadata of SOURCE; it is never written\n");
    EXPECT_EQ(FileNames(scratch.File("")), before);
  }
}

// A report that cannot be written (standard output on a full disk) is a failure, and OUTPUT is then left
// as it was: exit status 0 exactly when OUTPUT was replaced.
TEST_F(ImportOutput, ReportFailureLeavesOutput) {
  const std::string output = scratch.Write("out.txt", "old\n");
  const ProgramResult result =
      RunProgram(IMPORT_PROGRAM, {source, output}, "", StandardOutput::Truncating("/dev/full"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "error: writing the report to standard output failed (No space left on device); "
                        "OUTPUT is left as it was\n");
  EXPECT_EQ(ReadBytes(output), "old\n");
  EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"model.tif", "out.txt"}));
}

// A started importer whose standard streams go nowhere (or to a pipe nobody reads), with the process's
// signal dispositions and limits set up before it starts.
struct Started {
  pid_t pid = -1;
  int status = 0;

  Started(const std::vector<std::string> &args, const std::function<void()> &setup) {
    int closedPipe[2];
    if (pipe(closedPipe) != 0)
      std::abort();
    pid = fork();
    if (pid == 0) {
      setup();
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(closedPipe[1], 1);
      dup2(closedPipe[1], 2);
      close(closedPipe[0]);
      std::vector<char *> argv{const_cast<char *>(IMPORT_PROGRAM)};
      for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
      argv.push_back(nullptr);
      execv(IMPORT_PROGRAM, argv.data());
      _exit(127);
    }
    close(closedPipe[1]);
    readEnd = closedPipe[0];
  }
  // Stops reading its output: the next write to it fails (or raises SIGPIPE).
  void CloseOutput() {
    close(readEnd);
    readEnd = -1;
  }
  // True once the program holds a file of folder open other than skip (the grid file being written).
  bool Writing(const std::string &folder, const std::string &skip) const {
    return !OpenFile(folder, skip).empty();
  }
  // The path of a file of folder the program holds open other than skip, as /proc shows it (an unnamed
  // file as "/#inode (deleted)"), or empty.
  std::string OpenFile(const std::string &folder, const std::string &skip) const {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = opendir(fds.c_str());
    if (!dir)
      return {};
    std::string found;
    while (dirent *entry = readdir(dir)) {
      char target[4096];
      const ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0)
        continue;
      const std::string path(target, static_cast<std::size_t>(n));
      if (path.rfind(folder + "/", 0) == 0 && path != skip)
        found = path;
    }
    closedir(dir);
    return found;
  }
  // False once the program has ended (a zombie not yet waited for).
  bool Running() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t state = text.rfind(") ");
    return state != std::string::npos && state + 2 < text.size() && text[state + 2] != 'Z';
  }
  void Wait() {
    waitpid(pid, &status, 0);
    if (readEnd >= 0)
      close(readEnd);
  }
  int readEnd = -1;
};

// Signals while the grid file is being written: nothing is left behind and OUTPUT keeps its bytes; a
// signal the caller ignores stays ignored (the run completes); a closed pipe and the file size limit are
// failures with a message, never a leftover.
TEST_F(ImportOutput, Signals) {
  // 1400 x 700 nodes: a grid file of some megabytes, written over a good part of a second.
  const std::string big =
      scratch.Write("big.gtx", GtxBytes(-80, -170, 0.2, 0.2, 700, 1400, [](int32_t r, int32_t c) {
                      return static_cast<float>(r * 0.001 + c * 0.01);
                    }));
  const std::string output = scratch.Write("out.txt", "old\n");
  const struct {
    const char *name;
    int signal;                  // sent once the grid file is being written (0: none)
    std::function<void()> setup; // in the child, before the program starts
    bool closeOutput;            // its standard output and error read by nobody
    bool replaced;               // OUTPUT replaced, exit status 0
  } kCases[] = {
      {"SIGTERM", SIGTERM, [] {}, false, false},
      {"SIGINT", SIGINT, [] {}, false, false},
      {"SIGHUP", SIGHUP, [] {}, false, false},
      {"SIGALRM", SIGALRM, [] {}, false, false},
      {"SIGUSR1", SIGUSR1, [] {}, false, false},
      {"SIGKILL", SIGKILL, [] {}, false, false},
      {"SIGINT ignored by the caller (trap '' INT)", SIGINT, [] { std::signal(SIGINT, SIG_IGN); }, false,
       true},
      {"SIGHUP ignored by the caller (nohup)", SIGHUP, [] { std::signal(SIGHUP, SIG_IGN); }, false, true},
      {"output and progress to a closed pipe", 0, [] {}, true, false},
      {"file size limit", 0,
       [] {
         std::signal(SIGXFSZ, SIG_DFL);
         const rlimit limit{1 << 20, 1 << 20};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       false, false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Started run({big, output}, c.setup);
    if (c.closeOutput)
      run.CloseOutput();
    if (c.signal != 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!run.Writing(folder, big) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      kill(run.pid, c.signal);
    }
    run.Wait();
    if (c.replaced) {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
      EXPECT_EQ(ReadBytes(output).substr(0, 6), "-80 59");
    } else {
      EXPECT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
      if (c.signal == 0) // a failure with a message, not the end by a signal
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
      else
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << run.status;
      EXPECT_EQ(ReadBytes(output), "old\n");
    }
    EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"big.gtx", "model.tif", "out.txt"}));
    scratch.Write("out.txt", "old\n");
  }
}

// The bit of the open flags that asks for an unnamed file (O_TMPFILE is it with O_DIRECTORY).
constexpr uint32_t kUnnamedFileBit = 020000000;
static_assert((O_TMPFILE & kUnnamedFileBit) != 0 && (O_TMPFILE & ~kUnnamedFileBit) == O_DIRECTORY);

// Makes every later open that asks for an unnamed file, in this process and in the programs it starts, fail
// with EOPNOTSUPP, as on a file system that cannot hold one: a seccomp filter on open and openat. False
// when the kernel refuses the filter.
bool RefuseUnnamedFiles() {
  constexpr uint32_t kAllow = SECCOMP_RET_ALLOW;
  constexpr uint32_t kRefuse = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
  // The low halves of the flags arguments (little-endian): openat's third, open's second.
  constexpr uint32_t kOpenatFlags = offsetof(seccomp_data, args) + 2 * sizeof(uint64_t);
  constexpr uint32_t kOpenFlags = offsetof(seccomp_data, args) + 1 * sizeof(uint64_t);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOpenatFlags),
      BPF_STMT(BPF_JMP | BPF_JA, 2),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOpenFlags),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFileBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, kRefuse),
      BPF_STMT(BPF_RET | BPF_K, kAllow),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// Where the file system cannot hold an unnamed file, the grid file is written under a hidden name beside
// OUTPUT (".OUTPUT.XXXXXX") and renamed over it: the same bytes as the unnamed way, and the name is gone
// after a success, a failure and a signal.
TEST_F(ImportOutput, NamedTemporaryFileWhereUnnamedOnesAreRefused) {
  const ChildResult probe =
      RunInChild([] { return RefuseUnnamedFiles() ? std::string() : "the seccomp filter was refused"; },
                 [&] {
                   const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
                   return fd < 0 && errno == EOPNOTSUPP ? std::string("refused") : "not refused";
                 });
  // A kernel or container that refuses seccomp filters cannot run this test: a skip, wherever it runs (no
  // package can bring the feature, and the unnamed way is tested everywhere).
  if (!probe.exitedNormally)
    GTEST_SKIP() << probe.report;
  ASSERT_EQ(probe.report, "refused");

  const std::string big =
      scratch.Write("big.gtx", GtxBytes(-80, -170, 0.2, 0.2, 700, 1400, [](int32_t r, int32_t c) {
                      return static_cast<float>(r * 0.001 + c * 0.01);
                    }));
  ScratchFolder unnamedWay;
  ASSERT_EQ(Import({big, unnamedWay.File("out.txt")}).status, 0);
  const std::string expected = ReadBytes(unnamedWay.File("out.txt"));
  const std::string output = scratch.Write("out.txt", "old\n");
  const struct {
    const char *name;
    int signal;                  // sent once the grid file is being written (0: none)
    std::function<void()> setup; // in the child, before the program starts
    bool replaced;               // OUTPUT replaced, exit status 0
  } kCases[] = {
      {"completed", 0, [] {}, true},
      {"SIGTERM", SIGTERM, [] {}, false},
      {"file size limit", 0,
       [] {
         std::signal(SIGXFSZ, SIG_DFL);
         const rlimit limit{1 << 20, 1 << 20};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    Started run({big, output}, [&] {
      if (!RefuseUnnamedFiles())
        _exit(125);
      c.setup();
    });
    if (c.replaced || c.signal != 0) {
      // The file being written has the hidden name.
      std::string written;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (written.empty() && run.Running() && std::chrono::steady_clock::now() < deadline) {
        written = run.OpenFile(folder, big);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      EXPECT_EQ(written.rfind(folder + "/.out.txt.", 0), 0u) << written;
      EXPECT_EQ(written.size(), folder.size() + 16) << written;
      if (c.signal != 0)
        kill(run.pid, c.signal);
    }
    run.Wait();
    if (c.replaced) {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
      EXPECT_TRUE(ReadBytes(output) == expected);
    } else {
      if (c.signal == 0)
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
      else
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal) << run.status;
      EXPECT_EQ(ReadBytes(output), "old\n");
    }
    EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"big.gtx", "model.tif", "out.txt"}));
    scratch.Write("out.txt", "old\n");
  }
}

} // namespace
