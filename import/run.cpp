// SPDX-License-Identifier: MIT
#include "import/run.h"

#include "base/failure.h"
#include "base/platform.h"
#include "import/filecheck.h"
#include "import/gridcheck.h"
#include "import/gridwriter.h"
#include "import/gtxoutput.h"
#include "import/numbertext.h"
#include "import/picture.h"
#include "import/progress.h"
#include "import/source.h"
#include "textio/fileidentity.h"
#include "textio/replacement.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

// Writes picture into a temporary file beside PICTURE (target), renamed over it with OUTPUT once the report
// is out.
std::unique_ptr<ReplacementFile> WritePicture(const ReplacementTarget &target, const Picture &picture) {
  auto temp = std::make_unique<ReplacementFile>(target);
  for (std::size_t done = 0; done < picture.png.size();) {
    const std::ptrdiff_t n =
        platform::WriteFile(temp->fd(), picture.png.data() + done, picture.png.size() - done);
    if (n <= 0)
      throw Failure(std::string("writing the picture failed: ") + platform::ErrorText(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  temp->Sync("the grid file");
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
    throw Failure(std::string("writing the report to standard output failed (") + platform::ErrorText(errno) +
                  "); " + left);
}

std::unique_ptr<Source> OpenSource(const std::string &path, int band) {
  std::string whyNot;
  std::unique_ptr<Source> source = Source::Open(path, band, whyNot);
  if (!source)
    throw Failure("cannot read " + path + ": " + whyNot);
  return source;
}

// Whether a and b name the same file (textio/fileidentity.h): any spelling, links, hard links, and for a
// file still to be created, where it would be created.
bool SameFile(const std::string &a, const std::string &b) {
  return KeyOfPath(a).SameFileAs(KeyOfPath(b));
}

// GDAL reads SOURCE.aux.xml beside SOURCE as SOURCE's own metadata (georeferencing, scale, offset,
// nodata): a file written under that name (role: OUTPUT or PICTURE, path as given, by any spelling or link)
// would change what SOURCE holds the next time it is read. Refused, before anything is read or written. A
// metadata file that exists is one of the dataset's files (datasetFiles), refused as such elsewhere.
void RefuseSourceMetadataName(const std::string &source, const char *role, const std::string &path,
                              const std::vector<std::string> &datasetFiles = {}) {
  const std::string metadata = source + ".aux.xml";
  const FileKey key = KeyOfPath(metadata);
  for (const std::string &file : datasetFiles)
    if (KeyOfPath(file).SameFileAs(key))
      return;
  if (key.SameFileAs(KeyOfPath(path)))
    throw Failure(std::string(role) + " " + path + " is " + metadata +
                  ", the file GDAL reads as the metadata of SOURCE; it is never written");
}

// OUTPUT named *.gtx: the whole source, every node, as GTX (gtxoutput.h), checked by reading it back as
// gridinterp-cli --model does; the report first, then OUTPUT replaced, as for a grid file.
int ImportWholeGtx(const ImportOptions &options, const Source &source, const ReplacementTarget &target,
                   std::FILE *out, std::FILE *err) {
  if (options.box || !options.picture.empty())
    throw Failure("a .gtx OUTPUT holds the whole source: --bbox and --picture are for grid files");
  Progress progress(err);
  ReplacementFile temp(target);
  const GtxWritten written =
      WriteWholeGtx(source, options.nodataAs, temp.fd(),
                    [&](int64_t done, int64_t total) { progress.Update("writing", done, total); });
  temp.Sync("the GTX file");
  CheckGtxFile(temp.path(), source, options.nodataAs,
               [&](int64_t done, int64_t total) { progress.Update("checking", done, total); });
  temp.Prepare(); // all that can fail before the rename, before the report says "written"
  ReportSource(out, source.info(), GridWindow{});
  Line(out, "nodes written:",
       std::to_string(written.nodes) + " (the whole source, " + std::to_string(written.nodata) +
           " nodata as " + options.nodataAsText + ")");
  Line(out, "bytes written:", std::to_string(written.bytes));
  Line(out, "output:",
       options.output + " (NOAA GTX; checked: every node reads back as gridinterp-cli --model reads it)");
  CheckReportWritten(out, "OUTPUT is left as it was");
  ReplacementFile *const replaced = &temp;
  ReplacementFile::ReplaceTogether(std::span<ReplacementFile *const>(&replaced, 1));
  return kExitOk;
}

int Import(const ImportOptions &options, std::FILE *out, std::FILE *err) {
  const fs::path outputPath = options.output;
  if (SameFile(options.source, options.output))
    throw Failure("OUTPUT is the source file " + options.source + "; it is never overwritten");
  // Both files to be replaced are resolved and locked first: one that a console run holds is refused
  // before anything is read, and from here on no console run writes (or reads) either.
  const ReplacementTarget target = ResolveReplacement(options.output, "OUTPUT");
  const std::optional<ReplacementTarget> pictureTarget =
      options.picture.empty()
          ? std::nullopt
          : std::optional<ReplacementTarget>(ResolveReplacement(options.picture, "PICTURE"));

  const std::unique_ptr<Source> source = OpenSource(options.source, options.band);
  const SourceInfo &info = source->info();
  for (const std::string &file : info.files)
    if (SameFile(file, target.path))
      throw Failure("OUTPUT " + options.output + " is " + file +
                    ", a file of the source's dataset; it is never overwritten");
  // Not yet a file of the dataset, but it would be one.
  RefuseSourceMetadataName(options.source, "OUTPUT", options.output, info.files);
  if (!options.picture.empty())
    RefuseSourceMetadataName(options.source, "PICTURE", options.picture, info.files);
  if (NamesGtxOutput(options.output))
    return ImportWholeGtx(options, *source, target, out, err);
  const GridWindow window = PlanWindow(info.layout, options.box);

  Progress progress(err);
  const WindowValues values = source->Read(window, options.nodataAs, [&](int64_t done, int64_t total) {
    progress.Update("reading", done, total);
  });

  ReplacementFile temp(target);
  const uint64_t bytes =
      WriteGridFile(temp.fd(), window, info.name + ", " + info.registrationTag, values.heights,
                    [&](int64_t done, int64_t total) { progress.Update("writing", done, total); });
  temp.Sync("the grid file");
  progress.Update("checking", 0, 1);
  CheckGridFile(temp.path(), window, values.heights);
  progress.Update("checking", 1, 1);
  // Drawn from the checked file and written beside PICTURE before anything is replaced, so that a point
  // file that does not load, or a picture that cannot be written, leaves OUTPUT as it was too.
  const std::optional<Picture> picture =
      options.picture.empty()
          ? std::nullopt
          : std::optional<Picture>(GridFilePicture(options, temp.path(), outputPath.filename().string()));
  std::unique_ptr<ReplacementFile> pictureTemp;
  if (picture) {
    for (const std::string &file : info.files)
      if (SameFile(file, pictureTarget->path))
        throw Failure("PICTURE " + options.picture + " is " + file +
                      ", a file of the source's dataset; it is never overwritten");
    pictureTemp = WritePicture(*pictureTarget, *picture);
  }
  // All that can fail before the renames is done before the report, which then never says "written" of a
  // file that is not replaced.
  std::vector<ReplacementFile *> replaced;
  if (pictureTemp)
    replaced.push_back(pictureTemp.get());
  replaced.push_back(&temp);
  for (ReplacementFile *file : replaced)
    file->Prepare();

  // The report first: OUTPUT is replaced only when it has reached standard output.
  ReportSource(out, info, window);
  ReportValues(out, options, info, window, values, "window written:");
  Line(out, "bytes written:", std::to_string(bytes));
  Line(out, "output:", options.output + " (checked: Select grid loads every node as written)");
  if (picture)
    ReportPicture(options, *picture, out);
  CheckReportWritten(out, "OUTPUT is left as it was");
  ReplacementFile::ReplaceTogether(replaced);
  return kExitOk;
}

// Writes picture over PICTURE (target) once its lines of the report are out.
void ReplacePicture(const ImportOptions &options, const ReplacementTarget &target, const Picture &picture,
                    std::FILE *out) {
  const std::unique_ptr<ReplacementFile> temp = WritePicture(target, picture);
  temp->Prepare();
  ReportPicture(options, picture, out);
  CheckReportWritten(out, "PICTURE is left as it was");
  ReplacementFile *const replaced = temp.get();
  ReplacementFile::ReplaceTogether(std::span<ReplacementFile *const>(&replaced, 1));
}

int Info(const ImportOptions &options, std::FILE *out, std::FILE *err) {
  CheckSourceFile(options.source);
  std::optional<ReplacementTarget> pictureTarget;
  if (!options.picture.empty()) {
    RefuseSourceMetadataName(options.source, "PICTURE", options.picture);
    pictureTarget = ResolveReplacement(options.picture, "PICTURE");
  }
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
      ReplacePicture(options, *pictureTarget, picture, out);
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
    ReplacePicture(options, *pictureTarget, picture, out);
  }
  return kExitOk;
}

} // namespace

int RunImport(const ImportOptions &options, std::FILE *out, std::FILE *err) {
  // A closed pipe makes a write fail with a message instead of ending the process (the file size limit
  // does too: PrepareConsoleProcess ignores SIGXFSZ).
  platform::IgnoreBrokenPipes();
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
  if (OutputFailed(out, err)) // "cannot write standard output" with the system's reason
    return kExitFailure;
  return status;
}
