// SPDX-License-Identifier: MIT
#include "import/run.h"

#include "base/failure.h"
#include "import/filecheck.h"
#include "import/gridcheck.h"
#include "import/gridwriter.h"
#include "import/numbertext.h"
#include "import/picture.h"
#include "import/progress.h"
#include "import/source.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A named temporary file being written (only where the file system cannot hold an unnamed one), removed
// when a signal ends the run.
char pendingTemp[4096];

// The catchable signals that end a process by default: a named temporary file is removed on each.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM, SIGUSR1, SIGUSR2,
                                  SIGPIPE, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL};

extern "C" void RemovePendingTemp(int signal) {
  if (pendingTemp[0] != '\0')
    unlink(pendingTemp);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// The file OUTPUT stands for: OUTPUT itself, or the end of its chain of symbolic links (the links stay).
struct OutputTarget {
  fs::path path;
  bool exists = false;
  struct stat status {};
};

// Follows the symbolic links of a file to be written (OUTPUT, PICTURE: role) to the file that will be
// replaced. Raises a Failure unless that is a regular file with no other name (hard link), or absent.
OutputTarget ResolveOutput(const std::string &output, const std::string &role = "OUTPUT") {
  OutputTarget target;
  target.path = output;
  for (int hops = 0;; ++hops) {
    if (lstat(target.path.c_str(), &target.status) != 0) {
      if (errno == ENOENT)
        return target;
      throw Failure("cannot write " + role + " " + output + ": " + std::strerror(errno));
    }
    if (!S_ISLNK(target.status.st_mode))
      break;
    if (hops >= 40)
      throw Failure(role + " " + output + " is a chain of more than 40 symbolic links");
    char link[4096];
    const ssize_t n = readlink(target.path.c_str(), link, sizeof link - 1);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof link - 1)
      throw Failure("cannot follow the symbolic link " + target.path.string());
    const fs::path next(std::string(link, static_cast<std::size_t>(n)));
    target.path = next.is_absolute() ? next : target.path.parent_path() / next;
  }
  if (S_ISDIR(target.status.st_mode))
    throw Failure(role + " " + output + " is a folder");
  if (!S_ISREG(target.status.st_mode))
    throw Failure(role + " " + output + " is " + FileKindText(target.status.st_mode) +
                  "; only a regular file is replaced");
  if (target.status.st_nlink > 1)
    throw Failure(role + " " + output + " has " + std::to_string(target.status.st_nlink) +
                  " names (hard links); replacing it would part it from the others");
  target.exists = true;
  return target;
}

// The grid file being written, in OUTPUT's folder: unnamed (O_TMPFILE) where the file system allows it, so
// that nothing is left whatever ends the process, and given a name only to be renamed over OUTPUT. Where
// it does not, a named ".OUTPUT.XXXXXX" removed by the destructor and on every catchable signal that the
// caller does not ignore.
class TempFile {
public:
  explicit TempFile(const OutputTarget &target) : target_(target) {
    folder_ = target.path.has_parent_path() ? target.path.parent_path() : fs::path(".");
    fd_ = open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      path_ = "/proc/self/fd/" + std::to_string(fd_);
      if (access(path_.c_str(), R_OK) == 0)
        return;
      close(fd_); // no /proc: the unnamed file could not be linked in
      fd_ = -1;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      throw Failure("cannot create a temporary file in " + folder_.string() + ": " + std::strerror(errno));
    }
    std::string pattern = NamePattern();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
      throw Failure("cannot create a temporary file in " + folder_.string() + ": " + std::strerror(errno));
    path_ = pattern;
    named_ = true;
    if (path_.size() < sizeof pendingTemp)
      std::memcpy(pendingTemp, path_.c_str(), path_.size() + 1);
    for (int signal : kEndingSignals) {
      struct sigaction previous {};
      sigaction(signal, nullptr, &previous);
      if (previous.sa_handler == SIG_IGN)
        continue; // what the caller ignores stays ignored (nohup, trap '' INT)
      struct sigaction action {};
      action.sa_handler = RemovePendingTemp;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
      restore_.emplace_back(signal, previous);
    }
  }
  ~TempFile() {
    if (fd_ >= 0)
      close(fd_);
    if (named_)
      unlink(path_.c_str());
    pendingTemp[0] = '\0';
    for (const auto &[signal, previous] : restore_)
      sigaction(signal, &previous, nullptr);
  }
  int fd() const { return fd_; }
  // A path that reads the file (for the unnamed one, through /proc).
  const std::string &path() const { return path_; }

  void Sync() {
    if (fdatasync(fd_) != 0)
      throw Failure(std::string("writing the grid file failed: ") + std::strerror(errno));
  }
  // Gives the file OUTPUT's owner (where the process may) and mode, or a new file's mode, and renames it
  // over OUTPUT's target with every signal held back, so that no name is left between the two steps.
  void ReplaceOutput() {
    if (target_.exists) {
      const struct stat &old = target_.status;
      if (fchown(fd_, old.st_uid, old.st_gid) != 0 && fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // not allowed to give the file away: it keeps the process's owner
      }
    }
    mode_t mode;
    if (target_.exists) {
      mode = target_.status.st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    if (fchmod(fd_, mode) != 0)
      throw Failure("cannot set the mode of the new " + target_.path.string() + ": " + std::strerror(errno));

    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    std::string name = path_;
    int error = 0;
    if (!named_) {
      for (int attempt = 0; attempt < 100; ++attempt) {
        name = NamePattern();
        const std::size_t x = name.size() - 6;
        unsigned value = static_cast<unsigned>(getpid()) * 7919u + static_cast<unsigned>(attempt) * 104729u +
                         static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t k = 0; k < 6; ++k, value /= 36)
          name[x + k] = "abcdefghijklmnopqrstuvwxyz0123456789"[value % 36];
        if (linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
          break;
        error = errno;
        name.clear();
        if (error != EEXIST)
          break;
      }
    }
    if (!name.empty()) {
      error = rename(name.c_str(), target_.path.c_str()) == 0 ? 0 : errno;
      if (error != 0)
        unlink(name.c_str());
      else if (named_)
        named_ = false;
    }
    pendingTemp[0] = '\0';
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0)
      throw Failure("cannot replace " + target_.path.string() + ": " + std::strerror(error));
  }

private:
  std::string NamePattern() const {
    std::string name(1, '.');
    name.append(target_.path.filename().string()).append(".XXXXXX");
    return (folder_ / name).string();
  }

  OutputTarget target_;
  fs::path folder_;
  int fd_ = -1;
  bool named_ = false;
  std::string path_;
  std::vector<std::pair<int, struct sigaction>> restore_;
};

std::string Height(float value) {
  char text[kNumberTextCapacity];
  return std::string(text, HeightText(value, text));
}

std::string Extent(double lat1, double lat2, double lon1, double lon2) {
  return "lat " + DegreesText(lat1) + " .. " + DegreesText(lat2) + ", lon " + DegreesText(lon1) + " .. " +
         DegreesText(lon2);
}

void Line(std::FILE *out, const char *key, const std::string &value) {
  std::fprintf(out, "%-19s%s\n", key, value.c_str());
}

// The report's lines about the source and the window.
void ReportSource(std::FILE *out, const SourceInfo &info, const GridWindow &window) {
  const NodeLayout &layout = info.layout;
  Line(out, "source:", info.name);
  Line(out, "format:", info.format);
  Line(out, "size:",
       std::to_string(info.width) + " x " + std::to_string(info.height) + " (columns x rows), band " +
           std::to_string(info.band) + " of " + std::to_string(info.bands) + ", " + info.dataType +
           (info.southUp ? ", rows south to north" : ""));
  Line(out, "coordinate system:", info.crs);
  Line(out, "registration:", info.registration);
  Line(out, "node extent:",
       Extent(RowLat(layout, 0), RowLat(layout, layout.rows - 1), ColumnLon(layout, 0),
              ColumnLon(layout, layout.columns - 1)) +
           (IsGlobal(layout) ? " (round the globe)" : ""));
  Line(out, "spacings:", DegreesText(layout.dlat) + " (lat) x " + DegreesText(layout.dlon) + " (lon)");
  Line(out, "nodata value:", info.hasNodata ? HeaderText(info.nodata) : std::string("none (NaN only)"));
  if (info.scale != 1 || info.offset != 0)
    Line(out, "scale, offset:",
         HeaderText(info.scale) + ", " + HeaderText(info.offset) +
             " (the band's: each height is the stored value x scale + offset)");
  if (info.unitFactor == UnitFactor::Foot)
    Line(out, "unit:", info.unit + " (international feet), converted to metres: x 0.3048");
  else if (info.unitFactor == UnitFactor::UsSurveyFoot)
    Line(out, "unit:", info.unit + " (US survey feet), converted to metres: x 1200 / 3937");
  for (const auto &[key, value] : info.details)
    Line(out, key.c_str(), value);
  for (const std::string &note : window.notes)
    Line(out, "note:", note);
}

void ReportValues(std::FILE *out, const ImportOptions &options, const SourceInfo &info,
                  const GridWindow &window, const WindowValues &values, const char *windowKey) {
  Line(out, windowKey, Extent(window.lat1, window.lat2, window.lon1, window.lon2));
  Line(out, "rows x columns:", std::to_string(window.rows) + " x " + std::to_string(window.columns));
  Line(out, "nodata nodes:",
       std::to_string(values.nodataCount) +
           (values.nodataCount > 0 ? " (written as " + Height(options.nodataAs) + ")" : std::string()));
  if (info.scale != 1 || info.offset != 0 || info.unitFactor != UnitFactor::Metre)
    Line(out,
         "scaled:", std::to_string(values.scaledCount) + " values changed by the scale, offset and unit");
  Line(out, "rounded to float:", std::to_string(values.changedCount) + " values changed");
  Line(out, "lowest height:", Height(values.lowest));
  Line(out, "highest height:", Height(values.highest));
}

// The picture of state's grid (and the points of --points), titled name.
Picture MakePicture(const ImportOptions &options, AppState &state, std::string_view name) {
  const bool hasPoints = !options.points.empty();
  const std::vector<PicturePoint> points =
      hasPoints ? ReadPicturePoints(state, options.points) : std::vector<PicturePoint>();
  return DrawPicture(state, name, points, hasPoints, options.pictureWidth);
}

// The picture of the grid file at path as Select grid loads it, titled name. Raises a Failure when
// Select grid does not load it.
Picture GridFilePicture(const ImportOptions &options, const std::string &path, std::string_view name) {
  const SelectGridOutcome loaded = LoadWithSelectGrid(path);
  if (!loaded.error.empty() || !loaded.state->GridValid)
    throw Failure("no picture: Select grid does not load " + path);
  return MakePicture(options, *loaded.state, name);
}

// Writes picture into a temporary file beside PICTURE, renamed over it with OUTPUT once the report is out.
std::unique_ptr<TempFile> WritePicture(const ImportOptions &options, const Picture &picture) {
  auto temp = std::make_unique<TempFile>(ResolveOutput(options.picture, "PICTURE"));
  for (std::size_t done = 0; done < picture.png.size();) {
    const ssize_t n = write(temp->fd(), picture.png.data() + done, picture.png.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw Failure(std::string("writing the picture failed: ") + std::strerror(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  temp->Sync();
  return temp;
}

void ReportPicture(const ImportOptions &options, const Picture &picture, std::FILE *out) {
  Line(out, "picture:",
       options.picture + " (" + std::to_string(picture.layout.width) + " x " +
           std::to_string(picture.layout.height) + " pixels)");
  if (!options.points.empty())
    Line(out, "points:", PicturePointsText(picture.counts));
}

// Raises a Failure when the report did not reach standard output: then nothing is replaced.
void CheckReportWritten(std::FILE *out, const char *left) {
  if (std::fflush(out) != 0 || std::ferror(out))
    throw Failure(std::string("writing the report to standard output failed (") + std::strerror(errno) +
                  "); " + left);
}

std::unique_ptr<Source> OpenSource(const std::string &path, int band) {
  std::string whyNot;
  std::unique_ptr<Source> source = Source::Open(path, band, whyNot);
  if (!source)
    throw Failure("cannot read " + path + ": " + whyNot);
  return source;
}

// True when a and b are the same file (both exist) or the same path.
bool SameFile(const std::string &a, const fs::path &b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ec;
  return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

// GDAL reads SOURCE.aux.xml beside SOURCE as SOURCE's own metadata (georeferencing, scale, offset,
// nodata): a file written under that name (role: OUTPUT or PICTURE, the file it replaces: target) would
// change what SOURCE holds the next time it is read. Refused, before anything is read or written.
// A metadata file that exists is one of the dataset's files (datasetFiles), refused as such elsewhere.
void RefuseSourceMetadataName(const std::string &source, const char *role, const std::string &path,
                              const fs::path &target, const std::vector<std::string> &datasetFiles = {}) {
  const std::string metadata = source + ".aux.xml";
  for (const std::string &file : datasetFiles)
    if (SameFile(file, metadata))
      return;
  if (SameFile(metadata, target) || SameFile(metadata, path))
    throw Failure(std::string(role) + " " + path + " is " + metadata +
                  ", the file GDAL reads as the metadata of SOURCE; it is never written");
}

int Import(const ImportOptions &options, std::FILE *out, std::FILE *err) {
  const fs::path sourcePath = options.source, outputPath = options.output;
  std::error_code ec;
  if (fs::equivalent(sourcePath, outputPath, ec) ||
      fs::weakly_canonical(sourcePath, ec) == fs::weakly_canonical(outputPath, ec))
    throw Failure("OUTPUT is the source file " + options.source + "; it is never overwritten");
  const OutputTarget target = ResolveOutput(options.output);

  const std::unique_ptr<Source> source = OpenSource(options.source, options.band);
  const SourceInfo &info = source->info();
  for (const std::string &file : info.files)
    if (SameFile(file, target.path))
      throw Failure("OUTPUT " + options.output + " is " + file +
                    ", a file of the source's dataset; it is never overwritten");
  // Not yet a file of the dataset, but it would be one.
  RefuseSourceMetadataName(options.source, "OUTPUT", options.output, target.path, info.files);
  if (!options.picture.empty())
    RefuseSourceMetadataName(options.source, "PICTURE", options.picture,
                             ResolveOutput(options.picture, "PICTURE").path, info.files);
  const GridWindow window = PlanWindow(info.layout, options.box);

  Progress progress(err);
  const WindowValues values = source->Read(window, options.nodataAs, [&](int64_t done, int64_t total) {
    progress.Update("reading", done, total);
  });

  TempFile temp(target);
  const uint64_t bytes =
      WriteGridFile(temp.fd(), window, info.name + ", " + info.registrationTag, values.heights,
                    [&](int64_t done, int64_t total) { progress.Update("writing", done, total); });
  temp.Sync();
  progress.Update("checking", 0, 1);
  CheckGridFile(temp.path(), window, values.heights);
  progress.Update("checking", 1, 1);
  // Drawn from the checked file and written beside PICTURE before anything is replaced, so that a point
  // file that does not load, or a picture that cannot be written, leaves OUTPUT as it was too.
  const std::optional<Picture> picture =
      options.picture.empty()
          ? std::nullopt
          : std::optional<Picture>(GridFilePicture(options, temp.path(), outputPath.filename().string()));
  std::unique_ptr<TempFile> pictureTemp;
  if (picture) {
    const OutputTarget pictureTarget = ResolveOutput(options.picture, "PICTURE");
    for (const std::string &file : info.files)
      if (SameFile(file, pictureTarget.path))
        throw Failure("PICTURE " + options.picture + " is " + file +
                      ", a file of the source's dataset; it is never overwritten");
    pictureTemp = WritePicture(options, *picture);
  }

  // The report first: OUTPUT is replaced only when it has reached standard output.
  ReportSource(out, info, window);
  ReportValues(out, options, info, window, values, "window written:");
  Line(out, "bytes written:", std::to_string(bytes));
  Line(out, "output:", options.output + " (checked: Select grid loads every node as written)");
  if (picture)
    ReportPicture(options, *picture, out);
  CheckReportWritten(out, "OUTPUT is left as it was");
  if (pictureTemp)
    pictureTemp->ReplaceOutput();
  temp.ReplaceOutput();
  return kExitOk;
}

int Info(const ImportOptions &options, std::FILE *out, std::FILE *err) {
  CheckSourceFile(options.source);
  if (!options.picture.empty())
    RefuseSourceMetadataName(options.source, "PICTURE", options.picture,
                             ResolveOutput(options.picture, "PICTURE").path);
  std::unique_ptr<Source> source;
  if (!LooksLikeGridFile(options.source)) {
    std::string whyNot;
    source = Source::Open(options.source, options.band, whyNot);
  }
  if (!source) {
    const int status = CheckOwnGridFile(options.source, out, err, options.nodataAs);
    if (!options.picture.empty()) {
      const Picture picture =
          GridFilePicture(options, options.source, fs::path(options.source).filename().string());
      const std::unique_ptr<TempFile> temp = WritePicture(options, picture);
      ReportPicture(options, picture, out);
      CheckReportWritten(out, "PICTURE is left as it was");
      temp->ReplaceOutput();
    }
    return status;
  }
  const SourceInfo &info = source->info();
  GridWindow window;
  try {
    window = PlanWindow(info.layout, options.box);
  } catch (const Failure &) {
    ReportSource(out, info, window); // what the source is, before the reason no window fits
    throw;
  }
  Progress progress(err);
  const WindowValues values = source->Read(window, options.nodataAs, [&](int64_t done, int64_t total) {
    progress.Update("reading", done, total);
  });
  ReportSource(out, info, window);
  ReportValues(out, options, info, window, values, "window to write:");
  if (!options.picture.empty()) {
    // The window as an import would write it and Select grid load it (the import's check compares every
    // node bit for bit), put into a store directly.
    const std::unique_ptr<AppState> state = CreateAppState();
    state->GridArea = {window.lat1, window.lat2, window.lon1, window.lon2, window.dlat, window.dlon};
    state->nlat = window.rows;
    state->nlon = window.columns;
    for (int32_t o = 0; o < window.rows; ++o)
      for (int32_t j = 0; j < window.columns; ++j)
        state->GridValues.at(j + 1, window.rows - o) =
            values.heights[static_cast<std::size_t>(o) * static_cast<std::size_t>(window.columns) +
                           static_cast<std::size_t>(j)];
    state->GridValid = true;
    const Picture picture = MakePicture(options, *state, fs::path(options.source).filename().string());
    const std::unique_ptr<TempFile> temp = WritePicture(options, picture);
    ReportPicture(options, picture, out);
    CheckReportWritten(out, "PICTURE is left as it was");
    temp->ReplaceOutput();
  }
  return kExitOk;
}

} // namespace

int RunImport(const ImportOptions &options, std::FILE *out, std::FILE *err) {
  // A closed pipe makes a write fail with a message instead of ending the process (the file size limit
  // does too: PrepareConsoleProcess ignores SIGXFSZ).
  std::signal(SIGPIPE, SIG_IGN);
  int status = kExitFailure;
  try {
    if (options.mode == ImportOptions::Mode::Formats) {
      for (const std::string &format : SourceFormats())
        std::fprintf(out, "%s\n", format.c_str());
      return OutputFailed(out, err) ? kExitFailure : kExitOk;
    }
    status = options.mode == ImportOptions::Mode::Info ? Info(options, out, err) : Import(options, out, err);
  } catch (const Failure &failure) {
    std::fflush(out);
    std::fprintf(err, "error: %s\n", failure.what());
    return kExitFailure;
  } catch (const std::bad_alloc &) {
    std::fflush(out);
    std::fprintf(err, "error: out of memory\n");
    return kExitFailure;
  } catch (const std::exception &failure) {
    std::fflush(out);
    std::fprintf(err, "error: %s\n", failure.what());
    return kExitFailure;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "error: writing the report to standard output failed\n");
    return kExitFailure;
  }
  return status;
}
