// SPDX-License-Identifier: MIT
#include "import/options.h"

#include "base/failure.h"
#include "import/picture.h"
#include "textio/codepage.h"
#include "textio/extended.h"
#include "textio/numbers.h"

#include <cmath>
#include <vector>

namespace {

// A number in the grid file's syntax, or nothing.
std::optional<Extended> Number(std::string_view text) {
  // An empty text is refused apart from the parser's error position, so an argument given as ""
  // counts as no number whatever value the parser makes of it. Decoding and parsing sit outside
  // any try block here, so an exception passes to the caller.
  const ParsedNumber parsed = ParseNumber(DecodeText(text));
  if (parsed.errorPos != 0 || text.empty())
    return std::nullopt;
  return parsed.value;
}

} // namespace

// One pass from left to right: a value option moves k past its own values, so these are not looked
// at as options, and the first fault found ends the parse. What depends on several arguments
// together (the count of positional ones, the picture options) waits until the loop is done, which
// leaves the order of options and file names free.
ImportOptions ParseImportArguments(std::span<const char *const> args) {
  ImportOptions options;
  // Gives back a copy of the options with the mode switched to UsageError, so that each fault is a
  // single return statement. Fields set before the fault keep their values in that copy; the mode
  // is what tells the caller not to act on them.
  const auto usage = [&](std::string message) {
    options.mode = ImportOptions::Mode::UsageError;
    options.usageError = std::move(message);
    return options;
  };
  std::vector<std::string> positional;
  bool info = false;
  bool pictureSizeGiven = false;
  // Must run after source, output and mode are set, as the picture check gets the whole options.
  // The width's default of 1600 looks the same as a given 1600, so the flag is passed along to
  // tell the two apart.
  const auto checked = [&] {
    if (const std::optional<std::string> fault = PictureOptionsFault(options, pictureSizeGiven))
      return usage(*fault);
    return options;
  };
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string_view arg = args[k];
    // Counts what follows the option at k. With --bbox at k = 2 and 6 arguments, 2 + 4 < 6 is
    // false, as only three follow; with 7 it holds. It looks at the number only: a following
    // argument that begins with "--" is taken as the value.
    const auto values = [&](std::size_t count) { return k + count < args.size(); };
    if (arg == "--help") {
      options.mode = ImportOptions::Mode::Help;
      return options;
    }
    if (arg == "--version") {
      options.mode = ImportOptions::Mode::Version;
      return options;
    }
    if (arg == "--formats") {
      options.mode = ImportOptions::Mode::Formats;
      return options;
    }
    if (arg == "--info") {
      if (!values(1))
        return usage("--info needs a FILE");
      info = true;
      // FILE joins the positional arguments instead of going straight to source, so that the count
      // after the loop also catches a stray argument before or after --info.
      positional.emplace_back(args[++k]);
    } else if (arg == "--bbox") {
      if (!values(4))
        return usage("--bbox needs SOUTH NORTH WEST EAST");
      double edge[4];
      for (int e = 0; e < 4; ++e) {
        const std::string_view text = args[k + 1 + static_cast<std::size_t>(e)];
        std::optional<Extended> value;
        // A Failure from decoding, parsing or rounding becomes the same usage error as a text that
        // is no number, instead of leaving this function as an exception. edge[e] is set only when
        // value is, so the test below has to look at value first.
        try {
          value = Number(text);
          if (value)
            edge[e] = ToDouble(*value);
        } catch (const Failure &) {
          value.reset();
        }
        if (!value || !std::isfinite(edge[e]))
          return usage("--bbox: '" + std::string(text) + "' is not a number of degrees");
      }
      // Elements 0 and 1 are latitudes, 2 and 3 longitudes. Longitudes may run from -360 to 720 so
      // that a box across a seam can be written with rising numbers, as -10 10 or 170 190.
      for (int e = 0; e < 4; ++e) {
        const double limit = e < 2 ? 90 : 0;
        if (e < 2 ? std::fabs(edge[e]) > limit : edge[e] < -360 || edge[e] > 720)
          return usage("--bbox: '" + std::string(args[k + 1 + static_cast<std::size_t>(e)]) +
                       "' is out of range (" +
                       (e < 2 ? "latitudes lie within -90 .. 90)" : "longitudes lie within -360 .. 720)"));
      }
      // Only now, because the messages above still find their text at k + 1 + e. The loop's own
      // ++k then steps to the argument after EAST.
      k += 4;
      // Equal edges pass, here and for the longitudes, so a box may shrink to a single parallel,
      // meridian or point.
      if (!(edge[0] <= edge[1]))
        return usage("--bbox: SOUTH is above NORTH");
      // No wrapping is done for the user: 170 -170 fails here, while 170 190 names the same
      // stretch and passes.
      if (!(edge[2] <= edge[3]))
        return usage("--bbox: WEST is east of EAST (a box across the seam is given with EAST above 180, "
                     "e.g. 170 190)");
      options.box = Box{edge[0], edge[1], edge[2], edge[3]};
    } else if (arg == "--band") {
      if (!values(1))
        return usage("--band needs N");
      const std::string_view text = args[++k];
      const std::optional<Extended> value = Number(text);
      // The range is tested before the cast below, so the value fits an int. Comparing with Floor
      // refuses fractions: 2.5 becomes 2, which differs.
      if (!value || *value < 1 || *value > 65535 || *value != Floor(*value))
        return usage("--band: '" + std::string(text) + "' is not a band number (1, 2, ...)");
      options.band = static_cast<int>(*value);
    } else if (arg == "--nodata-as") {
      if (!values(1))
        return usage("--nodata-as needs a VALUE");
      const std::string_view text = args[++k];
      std::optional<float> value;
      // A number too large for a 32-bit float, such as 1e39, is refused whether the rounding
      // throws a Failure or gives infinity: the first clears value, the second fails the isfinite
      // test.
      try {
        if (const std::optional<Extended> parsed = Number(text))
          value = ToSingle(*parsed);
      } catch (const Failure &) {
        value.reset();
      }
      if (!value || !std::isfinite(*value))
        return usage("--nodata-as: '" + std::string(text) + "' is not a finite 32-bit number");
      options.nodataAs = *value;
      // The text is kept beside the number because the float is rounded: -1e30 has no exact 32-bit
      // form, and printing the float could show other digits than the user typed.
      options.nodataAsText = std::string(text);
    } else if (arg == "--picture" || arg == "--points") {
      if (!values(1))
        return usage(std::string(arg) + (arg == "--picture" ? " needs PICTURE" : " needs POINTFILE"));
      (arg == "--picture" ? options.picture : options.points) = args[++k];
    } else if (arg == "--picture-size") {
      if (!values(1))
        return usage("--picture-size needs WIDTH");
      const std::string_view text = args[++k];
      const std::optional<Extended> value = Number(text);
      // As with --band, range and wholeness are tested on the extended value, before it is cut to
      // an int. Both limits are themselves allowed widths.
      if (!value || *value < kPictureWidthMin || *value > kPictureWidthMax || *value != Floor(*value))
        return usage("--picture-size: '" + std::string(text) + "' is not a width of " +
                     std::to_string(kPictureWidthMin) + " to " + std::to_string(kPictureWidthMax) +
                     " pixels");
      options.pictureWidth = static_cast<int>(*value);
      pictureSizeGiven = true;
    } else if (arg.size() > 1 && arg.starts_with("--")) {
      // A bare "--" is longer than one character and lands here too; it does not end the options.
      return usage("unknown option '" + std::string(arg) + "'");
    } else {
      // Arguments with a single leading dash, such as -5, and empty ones count as SOURCE or
      // OUTPUT. The negative numbers of --bbox and --nodata-as do not get here, since their
      // options have already stepped over them.
      positional.emplace_back(arg);
    }
  }
  // From here the positional count decides. With --info the one entry is FILE and output stays
  // empty.
  if (info) {
    if (positional.size() != 1)
      return usage("--info takes one FILE and no OUTPUT");
    options.mode = ImportOptions::Mode::Info;
    options.source = positional[0];
    return checked();
  }
  // Running the program without arguments ends here, with none of the two names given. When both
  // are there, the mode is still Import, its default.
  if (positional.size() != 2)
    return usage(positional.size() < 2 ? "SOURCE and OUTPUT are needed"
                                       : "more than SOURCE and OUTPUT given");
  options.source = positional[0];
  options.output = positional[1];
  return checked();
}

// The defaults and limits in this text are typed in, not built from the constants: a change to the
// defaults in ImportOptions or to kPictureWidthMin and kPictureWidthMax has to be repeated here.
// The raw string ends at the first closing parenthesis followed by a double quote, so the text
// must not contain that pair.
const std::string_view kImportHelpText =
    R"(Usage: gridinterp-import SOURCE OUTPUT [--bbox SOUTH NORTH WEST EAST] [--band N] [--nodata-as VALUE]
                         [--picture PICTURE.png [--picture-size WIDTH] [--points POINTFILE]]
       gridinterp-import --info FILE [--bbox SOUTH NORTH WEST EAST] [--band N]
                         [--picture PICTURE.png [--picture-size WIDTH] [--points POINTFILE]]
       gridinterp-import --formats | --help | --version

Writes a published geoid model (GTX, GeoTIFF, ISG 1.0 and 2.0, NRCan BYN or Esri ASCII grid, read by GDAL)
as a grid file for Grid Interpolation's "Select grid", and checks the written file with Select grid's own
code before it replaces OUTPUT.

SOURCE must hold latitude and longitude in degrees (a geographic coordinate system) in a north-up or
south-up grid; the pixel centres are the nodes. Heights are the stored values times the band's scale plus
its offset, in metres (feet and US survey feet are converted), stored as 32-bit floats.

OUTPUT must be a regular file or absent; a symbolic link is followed and the file it points to is
replaced (the link stays), keeping its mode and, where allowed, its owner. No file of SOURCE's dataset is
ever written.

  --bbox SOUTH NORTH WEST EAST
                 Keep the nodes inside the box (decimal degrees, edges included). The box may cross the
                 longitude seam of a source that goes round the globe: -10 10 on a 0..360 source, 170 190
                 on a -180..180 one. Without it the whole source is written, cut to what a grid file
                 allows (no node on a pole, longitudes above -180 and below 360, at most 3000 rows and
                 3000 columns); the report says what was left out.
  --band N       Read band N (default 1).
  --nodata-as VALUE
                 Write nodata nodes (the source's nodata value, NaN) as VALUE (default -1e30). With -1e30
                 every position that gives such a node any weight interpolates far below the program's
                 outside thresholds, so it is reported as outside the grid instead of getting a height.
  --info FILE    Report on FILE without writing. For a file in Grid Interpolation's own grid format, check
                 it: header, the counts Select grid derives, nodes found, the first token that stops the
                 load, numbers after the last node, lowest and highest height.
  --picture PICTURE.png
                 Also draw the grid as Select grid loads it (OUTPUT once written; with --info, FILE) as
                 a PNG picture: north up, heights in the cubehelix colour map with a colour bar in
                 metres, nodes without a height (at or below -900000000) grey, a graticule, and a title
                 line with the name, rows x columns, spacing and the lowest and highest height. Where
                 several nodes share a pixel it shows the one farthest from their mean, so that a lone
                 spike stays visible. PICTURE must not name SOURCE, OUTPUT or POINTFILE.
  --picture-size WIDTH
                 The largest picture: WIDTH x WIDTH*5/8 pixels (480 to 8000, default 1600).
  --points POINTFILE
                 Mark the points of a point file on the picture: white inside the grid, red outside;
                 the frame widens to show outside points that lie near, and the legend counts them.
  --formats      List the formats SOURCE may be in.
  --help         Show this text.
  --version      Show the version.

The report goes to standard output; progress (for work that takes longer than a second) to standard
error. A failure leaves OUTPUT as it was and prints "error: MESSAGE" on standard error.

Exit status: 0 done (OUTPUT replaced); 1 failure, OUTPUT left as it was (also: --info found a grid file
that would not load completely); 2 usage error, nothing read or written.

Example (EGM96 from Debian's proj-data):
    gridinterp-import /usr/share/proj/egm96_15.gtx egm96.txt --bbox 4 21 116 127
)";
