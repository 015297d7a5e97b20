/*
 * Builds the function lines of the help and the quick help from the function table, and computes
 * the complementary error function. Both line builders pair each text with its place and leave
 * sorting and joining to one shared helper, so the rows can stay in the order the compile needs.
 * Erfc is independent of them.
 */
#include "engine/functions.h"

#include <algorithm>
#include <utility>

namespace sumlet {
namespace {

// Texts that share a line are joined in the order of their columns.
std::vector<std::string> JoinByPlace(std::vector<std::pair<Place, std::string>> texts,
                                     std::string_view lineStart, std::string_view between) {
  std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
    return std::pair(a.first.line, a.first.column) < std::pair(b.first.line, b.first.column);
  });
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Testing i == 0 first keeps texts[i - 1] in range and ensures that lines.back() has a line to
    // extend.
    if (i == 0 || texts[i].first.line != texts[i - 1].first.line) {
      lines.emplace_back(lineStart);
    } else {
      lines.back() += between;
    }
    lines.back() += texts[i].second;
  }
  return lines;
}

}  // namespace

double Erfc(double x) {
  const double z = std::fabs(x);
  const double t = static_cast<double>(1.0L / (1.0L + 0.5L * z));
  const long double lt = t;
  const long double p =
      -static_cast<long double>(z) * z - 1.26551223L +
      lt * (1.00002368L +
            lt * (0.37409196L +
                  lt * (0.09678418L +
                        lt * (-0.18628806L +
                              lt * (0.27886807L +
                                    lt * (-1.13520398L +
                                          lt * (1.48851587L +
                                                lt * (-0.82215223L + lt * 0.17087277L))))))));
  const double a = static_cast<double>(lt * xmath::Exp(p));
  // The polynomial is evaluated for |x|, so a negative x uses erfc(x) = 2 - erfc(-x): for x = -1,
  // a is about 0.1573 and the result about 1.8427.
  return x >= 0 ? a : static_cast<double>(2.0L - a);
}

std::vector<std::string> FunctionHelpLines(int language) {
  std::vector<std::pair<Place, std::string>> cells;
  for (const FunctionRow& function : kFunctions) {
    const HelpCell& cell = function.help[texts::Column(language)];
    cells.emplace_back(cell.place, cell.text);
  }
  return JoinByPlace(std::move(cells), "", "");
}

std::vector<std::string> QuickHelpFunctionLines() {
  std::vector<std::pair<Place, std::string>> entries;
  for (const FunctionRow& function : kFunctions) {
    if (function.quickHelp)
      entries.emplace_back(*function.quickHelp, std::string(function.name) + "()");
  }
  return JoinByPlace(std::move(entries), " ", ",");
}

}  // namespace sumlet
