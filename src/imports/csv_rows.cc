// The splitter, the blank-row rule and the header lookup.
#include "imports/csv_rows.h"

#include <algorithm>

#include "core/text_case.h"
#include "core/validation.h"
#include "json/utf8.h"

namespace mendavor::imports {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kOutside = ";\n\r\"";

// One pass over the text. The separators are ASCII, and no byte of a multi-byte UTF-8 sequence
// is ASCII, so going byte by byte keeps every other character whole; runs of ordinary bytes are
// copied at once.
class Splitter {
 public:
  CsvRows split(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t special = text.find_first_of(in_quotes_ ? std::string_view("\"") : kOutside, i);
      field_.append(text.substr(i, special - i));
      if (special == std::string_view::npos) break;
      i = special + 1;
      char c = text[special];
      if (in_quotes_) {
        if (i < text.size() && text[i] == '"') {
          field_.push_back('"');  // a doubled quote
          ++i;
        } else {
          in_quotes_ = false;  // the next character is read outside quotes
        }
      } else if (c == ';') {
        end_field();
      } else if (c == '\n') {
        end_row();
      } else if (c == '"') {
        if (field_.empty()) {
          in_quotes_ = true;
        } else {
          field_.push_back(c);
        }
      }  // a carriage return outside quotes is dropped
    }
    if (!field_.empty() || !row_.empty()) end_row();
    return std::move(rows_);
  }

 private:
  void end_field() {
    row_.push_back(std::move(field_));
    field_.clear();
  }
  void end_row() {
    end_field();
    rows_.push_back(std::move(row_));
    row_.clear();
  }

  CsvRows rows_;
  CsvRow row_;
  std::string field_;
  bool in_quotes_ = false;
};

bool is_blank_row(const CsvRow& row) {
  return row.size() == 1 && is_blank(row.front());
}

}  // namespace

CsvRows parse_csv_rows(std::string_view text) {
  CsvRows rows = Splitter().split(text);
  if (!rows.empty() && !rows.front().empty()) {
    std::string& first = rows.front().front();
    std::size_t marks = 0;
    while (std::string_view(first).substr(marks).starts_with(kByteOrderMark)) marks += kByteOrderMark.size();
    first.erase(0, marks);
  }
  return rows;
}

CsvRows read_csv_text(std::string_view bytes) {
  CsvRows rows = parse_csv_rows(json::utf8_lossy(bytes));
  std::erase_if(rows, is_blank_row);
  return rows;
}

std::optional<std::size_t> find_header(const CsvRow& header, std::string_view name) {
  auto same = [&](const std::string& text) {
    return text.size() == name.size() && std::equal(text.begin(), text.end(), name.begin(),
                                                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
  };
  auto it = std::find_if(header.begin(), header.end(), same);
  if (it == header.end()) return std::nullopt;
  return static_cast<std::size_t>(it - header.begin());
}

std::string_view cell_at(const CsvRow& row, std::optional<std::size_t> column) {
  if (!column || *column >= row.size()) return {};
  return row[*column];
}

}  // namespace mendavor::imports
