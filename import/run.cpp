#include "import/run.h"

#include "base/failure.h"
#include "import/gridcheck.h"
#include "import/gridwriter.h"
#include "import/numbertext.h"
#include "import/picture.h"
#include "import/progress.h"
#include "import/source.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The temporary file being written, removed when the run is interrupted.
char pendingTemp[4096];

extern "C" void RemovePendingTemp(int signal) {
  if (pendingTemp[0] != '\0')
    unlink(pendingTemp);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A temporary file next to OUTPUT that is removed unless it was renamed over OUTPUT.
class TempFile {
public:
  explicit TempFile(const fs::path &output) {
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    std::string name(1, '.');
    name.append(output.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / name).string();
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0)
      throw ImportError("cannot create a temporary file in " + folder.string() + ": " + std::strerror(errno));
    path_ = pattern;
    if (path_.size() < sizeof pendingTemp)
      std::memcpy(pendingTemp, path_.c_str(), path_.size() + 1);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
      std::signal(signal, RemovePendingTemp);
  }
  ~TempFile() {
    if (fd_ >= 0)
      close(fd_);
    if (!path_.empty())
      unlink(path_.c_str());
    pendingTemp[0] = '\0';
  }
  int fd() const { return fd_; }
  const std::string &path() const { return path_; }

  void Close() {
    if (fdatasync(fd_) != 0 || close(fd_) != 0) {
      fd_ = -1;
      throw ImportError(std::string("writing the grid file failed: ") + std::strerror(errno));
    }
    fd_ = -1;
  }
  // Gives the file OUTPUT's mode (or a new file's) and renames it to OUTPUT.
  void ReplaceOutput(const fs::path &output) {
    struct stat old;
    mode_t mode;
    if (stat(output.c_str(), &old) == 0) {
      mode = old.st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    chmod(path_.c_str(), mode);
    if (rename(path_.c_str(), output.c_str()) != 0)
      throw ImportError("cannot replace " + output.string() + ": " + std::strerror(errno));
    path_.clear();
    pendingTemp[0] = '\0';
  }

private:
  int fd_ = -1;
  std::string path_;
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
  for (const std::string &note : window.notes)
    Line(out, "note:", note);
}

void ReportValues(std::FILE *out, const ImportOptions &options, const GridWindow &window,
                  const WindowValues &values, const char *windowKey) {
  Line(out, windowKey, Extent(window.lat1, window.lat2, window.lon1, window.lon2));
  Line(out, "rows x columns:", std::to_string(window.rows) + " x " + std::to_string(window.columns));
  Line(out, "nodata nodes:",
       std::to_string(values.nodataCount) +
           (values.nodataCount > 0 ? " (written as " + Height(options.nodataAs) + ")" : std::string()));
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

// The picture of the grid file at path as Select grid loads it, titled name. Raises ImportError when
// Select grid does not load it.
Picture GridFilePicture(const ImportOptions &options, const std::string &path, std::string_view name) {
  const SelectGridOutcome loaded = LoadWithSelectGrid(path);
  if (!loaded.error.empty() || !loaded.state->GridValid)
    throw ImportError("no picture: Select grid does not load " + path);
  return MakePicture(options, *loaded.state, name);
}

// Writes picture as options.picture through a temporary file next to it, and reports it.
void SavePicture(const ImportOptions &options, const Picture &picture, std::FILE *out) {
  TempFile temp(options.picture);
  for (std::size_t done = 0; done < picture.png.size();) {
    const ssize_t n = write(temp.fd(), picture.png.data() + done, picture.png.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw ImportError(std::string("writing the picture failed: ") + std::strerror(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  temp.Close();
  temp.ReplaceOutput(options.picture);
  Line(out, "picture:",
       options.picture + " (" + std::to_string(picture.layout.width) + " x " +
           std::to_string(picture.layout.height) + " pixels)");
  if (!options.points.empty())
    Line(out, "points:", PicturePointsText(picture.counts));
}

std::unique_ptr<Source> OpenSource(const std::string &path, int band) {
  std::string whyNot;
  std::unique_ptr<Source> source = Source::Open(path, band, whyNot);
  if (!source)
    throw ImportError("cannot read " + path + ": " + whyNot);
  return source;
}

int Import(const ImportOptions &options, std::FILE *out, std::FILE *err) {
  const fs::path sourcePath = options.source, outputPath = options.output;
  std::error_code ec;
  if (fs::equivalent(sourcePath, outputPath, ec) ||
      fs::weakly_canonical(sourcePath, ec) == fs::weakly_canonical(outputPath, ec))
    throw ImportError("OUTPUT is the source file " + options.source + "; it is never overwritten");
  if (fs::is_directory(outputPath, ec))
    throw ImportError("OUTPUT " + options.output + " is a folder");

  const std::unique_ptr<Source> source = OpenSource(options.source, options.band);
  const SourceInfo &info = source->info();
  const GridWindow window = PlanWindow(info.layout, options.box);

  Progress progress(err);
  const WindowValues values = source->Read(window, options.nodataAs, [&](int64_t done, int64_t total) {
    progress.Update("reading", done, total);
  });

  TempFile temp(outputPath);
  const uint64_t bytes =
      WriteGridFile(temp.fd(), window, info.name + ", " + info.registrationTag, values.heights,
                    [&](int64_t done, int64_t total) { progress.Update("writing", done, total); });
  temp.Close();
  progress.Update("checking", 0, 1);
  CheckGridFile(temp.path(), window, values.heights);
  progress.Update("checking", 1, 1);
  // Drawn from the checked file before it replaces OUTPUT, so that a point file that does not load
  // leaves OUTPUT as it was too.
  const std::optional<Picture> picture =
      options.picture.empty()
          ? std::nullopt
          : std::optional<Picture>(GridFilePicture(options, temp.path(), outputPath.filename().string()));
  temp.ReplaceOutput(outputPath);

  ReportSource(out, info, window);
  ReportValues(out, options, window, values, "window written:");
  Line(out, "bytes written:", std::to_string(bytes));
  Line(out, "output:", options.output + " (checked: Select grid loads every node as written)");
  if (picture)
    SavePicture(options, *picture, out);
  return kImportOk;
}

int Info(const ImportOptions &options, std::FILE *out, std::FILE *err) {
  std::unique_ptr<Source> source;
  if (!LooksLikeGridFile(options.source)) {
    std::string whyNot;
    source = Source::Open(options.source, options.band, whyNot);
  }
  if (!source) {
    const int status = CheckOwnGridFile(options.source, out, err);
    if (!options.picture.empty())
      SavePicture(options,
                  GridFilePicture(options, options.source, fs::path(options.source).filename().string()),
                  out);
    return status;
  }
  const SourceInfo &info = source->info();
  GridWindow window;
  try {
    window = PlanWindow(info.layout, options.box);
  } catch (const ImportError &) {
    ReportSource(out, info, window); // what the source is, before the reason no window fits
    throw;
  }
  Progress progress(err);
  const WindowValues values = source->Read(window, options.nodataAs, [&](int64_t done, int64_t total) {
    progress.Update("reading", done, total);
  });
  ReportSource(out, info, window);
  ReportValues(out, options, window, values, "window to write:");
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
    SavePicture(options, MakePicture(options, *state, fs::path(options.source).filename().string()), out);
  }
  return kImportOk;
}

} // namespace

int RunImport(const ImportOptions &options, std::FILE *out, std::FILE *err) {
  int status = kImportFailure;
  try {
    status = options.mode == ImportOptions::Mode::Info ? Info(options, out, err) : Import(options, out, err);
  } catch (const ImportError &error) {
    std::fflush(out);
    std::fprintf(err, "error: %s\n", error.what());
    return kImportFailure;
  } catch (const Failure &failure) {
    std::fflush(out);
    std::fprintf(err, "error: %s\n", failure.what());
    return kImportFailure;
  } catch (const std::bad_alloc &) {
    std::fflush(out);
    std::fprintf(err, "error: out of memory\n");
    return kImportFailure;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "error: writing the report to standard output failed\n");
    return kImportFailure;
  }
  return status;
}
