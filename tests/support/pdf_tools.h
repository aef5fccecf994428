// Reading a PDF back the way a viewer sees it, with poppler's tools (pdfinfo, pdftotext,
// pdffonts; installed by scripts/install-deps): its page count and title, its text with the
// layout kept, the place of every word, and the fonts it uses.
//
//   PdfFile file(answer.body);
//   EXPECT_EQ(file.page_count(), 6);
//   EXPECT_NE(file.text().find("Totaal activa"), std::string::npos);
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace mendavor::testing {

// Runs a shell command and returns what it printed on standard output; a non-zero exit fails the
// test.
inline std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return output;
}

// One word as `pdftotext -bbox` places it: points from the top-left corner of its page.
struct PdfWord {
  int page = 0;  // from 1
  std::string text;
  double x_min = 0;
  double y_min = 0;
  double x_max = 0;
  double y_max = 0;
};

// A PDF written to a temporary file for the tools.
class PdfFile {
 public:
  explicit PdfFile(const std::string& bytes) : path_((dir_ / "file.pdf").string()) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }

  const std::string& path() const { return path_; }

  // What pdfinfo prints (UTF-8).
  std::string info() const { return run_command("pdfinfo -enc UTF-8 '" + path_ + "'"); }
  int page_count() const {
    std::smatch match;
    const std::string text = info();
    return std::regex_search(text, match, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(match[1]) : -1;
  }
  // The text with its layout kept, of pages first..last (0: to the end); pages end in a form feed.
  std::string text(int first = 1, int last = 0) const {
    std::string range = " -f " + std::to_string(first) + (last > 0 ? " -l " + std::to_string(last) : "");
    return run_command("pdftotext -enc UTF-8 -layout" + range + " '" + path_ + "' -");
  }
  // The text of each page, in order.
  std::vector<std::string> pages() const {
    std::vector<std::string> out;
    std::stringstream all(text());
    for (std::string page; std::getline(all, page, '\f');) out.push_back(page);
    if (!out.empty() && out.back().find_first_not_of(" \n") == std::string::npos) out.pop_back();
    return out;
  }
  // Every word with its box, in reading order.
  std::vector<PdfWord> words() const {
    std::istringstream html(run_command("pdftotext -enc UTF-8 -bbox '" + path_ + "' -"));
    const std::regex word_line(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>)re");
    std::vector<PdfWord> out;
    int page = 0;
    for (std::string line; std::getline(html, line);) {
      if (line.find("<page ") != std::string::npos) ++page;
      std::smatch m;
      if (std::regex_search(line, m, word_line)) {
        out.push_back(PdfWord{page, m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
      }
    }
    return out;
  }
  // Every font pdffonts lists, as "name encoding embedded": "Helvetica WinAnsi no" for a standard
  // font, "DejaVuSans,Book Identity-H yes" for an embedded one (its subset tag "ABCDEF+" left off).
  std::set<std::string> fonts() const {
    std::istringstream listing(run_command("pdffonts '" + path_ + "'"));
    std::set<std::string> listed;
    bool table = false;  // past the header's dashes
    for (std::string line; std::getline(listing, line);) {
      if (!table) {
        table = line.starts_with("---");
        continue;
      }
      // The type may be more than one word; the columns after it are counted from the end:
      // encoding, emb, sub, uni, object number, generation.
      std::istringstream split(line);
      std::vector<std::string> words{std::istream_iterator<std::string>(split), {}};
      if (words.size() < 7) continue;
      std::string name = words.front();
      if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
      listed.insert(name + " " + words[words.size() - 6] + " " + words[words.size() - 5]);
    }
    return listed;
  }

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace mendavor::testing
