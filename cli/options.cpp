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

    CliStep step{};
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
