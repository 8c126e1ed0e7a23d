#include "cli/options.h"

#include <string_view>

namespace {

CliInvocation UsageError(std::string message) {
  CliInvocation invocation;
  invocation.mode = CliInvocation::Mode::UsageError;
  invocation.usageError = std::move(message);
  return invocation;
}

} // namespace

CliInvocation ParseArguments(std::span<const char *const> args) {
  if (args.empty())
    return UsageError("nothing to do");

  CliInvocation invocation;
  Method method = Method::Bilinear;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string_view option = args[k];
    const std::size_t left = args.size() - k - 1; // arguments after this one

    if (option == "--help" || option == "--version") {
      if (args.size() != 1)
        return UsageError(std::string(option) + " takes no other options");
      invocation.mode = option == "--help" ? CliInvocation::Mode::Help : CliInvocation::Mode::Version;
      return invocation;
    }
    if (option == "--trace") {
      invocation.trace = true;
      continue;
    }
    if (option == "--to-orthometric" || option == "--to-ellipsoidal") {
      if (invocation.conversion != HeightConversion::None)
        return UsageError("--to-orthometric and --to-ellipsoidal go alone, once");
      for (const CliStep &earlier : invocation.steps)
        if (earlier.kind != CliStep::Kind::Grid)
          return UsageError(std::string(option) + " must come before --points, --output and --position");
      invocation.conversion =
          option == "--to-orthometric" ? HeightConversion::ToOrthometric : HeightConversion::ToEllipsoidal;
      continue;
    }
    if (option == "--explain") {
      invocation.explain = true;
      continue;
    }
    if (option == "--method") {
      const std::optional<Method> named = left < 1 ? std::nullopt : MethodNamed(args[k + 1]);
      if (!named)
        return UsageError((left < 1 ? std::string("--method needs a method name")
                                    : "unknown method '" + std::string(args[k + 1]) + "'") +
                          ": bilinear, cubic or biquadratic");
      method = *named;
      ++k;
      continue;
    }
    if (option == "--explain-to") {
      if (left < 1)
        return UsageError("--explain-to needs a file name");
      if (!invocation.explainPath.empty())
        return UsageError("--explain-to goes once");
      invocation.explainPath = args[++k];
      if (invocation.explainPath.empty())
        return UsageError("--explain-to needs a file name");
      continue;
    }

    CliStep step{};
    step.method = method;
    if (option == "--grid")
      step.kind = CliStep::Kind::Grid;
    else if (option == "--points")
      step.kind = CliStep::Kind::Points;
    else if (option == "--output")
      step.kind = CliStep::Kind::Output;
    else if (option == "--positions")
      step.kind = CliStep::Kind::Positions;
    else if (option == "--position")
      step.kind = CliStep::Kind::Position;
    else
      return UsageError("unknown option '" + std::string(option) + "'");

    if (step.kind == CliStep::Kind::Position) {
      if (left < 6)
        return UsageError("--position needs six texts: LATD LATM LATS LOND LONM LONS");
      for (auto &text : step.texts)
        text = args[++k];
      const bool seventh = k + 1 < args.size() && !std::string_view(args[k + 1]).starts_with("--");
      if (seventh && invocation.conversion == HeightConversion::None)
        return UsageError("--position takes six texts without --to-orthometric or --to-ellipsoidal: '" +
                          std::string(args[k + 1]) + "' is a seventh");
      if (seventh) {
        step.hasHeight = true;
        step.height = args[++k];
      }
    } else {
      if (left < 1)
        return UsageError(std::string(option) + " needs a file name");
      step.path = args[++k];
    }
    invocation.steps.push_back(std::move(step));
  }
  if (invocation.steps.empty())
    return UsageError("nothing to do");
  return invocation;
}
