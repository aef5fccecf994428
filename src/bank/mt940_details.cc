// The details of an MT940 entry: the bank's lines joined where it wrapped them, then read as code
// words, as labelled text or as free text.
#include "bank/mt940_details.h"

#include <algorithm>
#include <array>
#include <string>

#include "bank/iban_text.h"
#include "bank/text_scan.h"

namespace mendavor::bank {
namespace {

// The text of the details as one line; the lines the bank ended itself are joined by a space.
struct JoinedText {
  std::string_view text;
  std::size_t first_line_end = 0;  // where the first of the bank's own lines ends
};

std::string_view without_cr(std::string_view line) {
  return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

template <class Each>
void for_each_line(std::string_view text, Each&& each) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    each(without_cr(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// Joins the lines of `raw`. A line filled to the field's width goes on in the next line as it
// stands (spaces at the cut included); after a shorter one the next line starts a new piece.
JoinedText join_lines(std::string_view raw, TextStore& texts) {
  std::size_t lines = 0;
  std::string_view only;
  for_each_line(raw, [&](std::string_view line) {
    std::string_view trimmed = trim_unicode(line);
    if (trimmed.empty()) return;
    ++lines;
    only = trimmed;
  });
  if (lines <= 1) return {only, only.size()};

  std::string joined;
  joined.reserve(raw.size());
  std::size_t first_line_end = std::string::npos;
  bool previous_full = false;
  for_each_line(raw, [&](std::string_view line) {
    std::string_view trimmed = trim_unicode(line);
    if (trimmed.empty()) {
      previous_full = false;
      return;
    }
    std::string_view piece = previous_full ? line : trimmed;
    if (!joined.empty() && !previous_full) {
      if (first_line_end == std::string::npos) first_line_end = joined.size();
      // Code words follow each other without a space.
      if (!joined.ends_with('/') && !piece.starts_with('/')) joined += ' ';
    }
    joined += piece;
    previous_full = characters(line) >= kMt940LineWidth;
  });
  std::string_view kept = trim_unicode(texts.keep(joined));
  return {kept, std::min(first_line_end, kept.size())};
}

// ---- Code words ----

// The code words of the Dutch banks' layouts (ING, ABN AMRO, Rabobank, Knab, Triodos, Van
// Lanschot): only these start a field, so a "/" in a name or a payment text stays in it.
constexpr std::array<std::string_view, 36> kCodeWords = {
    "ACCW", "ADDR", "BENM", "BIC",  "BUSP", "CDTRREF", "CDTRREFTP", "CHGS", "CNTP", "CODE", "CREF", "CSID",
    "EREF", "EXCH", "IBAN", "ID",   "IREF", "ISDT",    "ISSR",      "KREF", "MARF", "NAME", "OCMT", "ORDP",
    "PREF", "PURP", "REMI", "RTRN", "RTYP", "SUM",     "SVCL",      "TRCD", "TRTP", "ULTB", "ULTC", "ULTD",
};

bool is_code_word(std::string_view word) {
  return std::find(kCodeWords.begin(), kCodeWords.end(), word) != kCodeWords.end();
}

struct CodeWord {
  std::size_t at = 0;  // of its first "/"
  std::string_view code;
};

std::optional<CodeWord> next_code_word(std::string_view text, std::size_t from) {
  for (std::size_t slash = text.find('/', from); slash != std::string_view::npos; slash = text.find('/', slash + 1)) {
    std::size_t close = text.find('/', slash + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view word = text.substr(slash + 1, close - slash - 1);
    if (is_code_word(word)) return CodeWord{slash, word};
  }
  return std::nullopt;
}

std::string_view trim_slashes(std::string_view value) {
  value = trim_unicode(value);
  while (!value.empty() && value.front() == '/') value.remove_prefix(1);
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  return trim_unicode(value);
}

void take_first(OptionalText& field, std::string_view value) {
  value = trim_slashes(value);
  if (!field && !value.empty()) field.emplace(value);
}

// "/REMI/USTD//text/" (unstructured) and "/REMI/STRD/CUR/reference/" (structured) give the text
// and the reference; a plain "/REMI/text" gives the text.
std::string_view remi_field_text(std::string_view value) {
  value = trim_unicode(value);
  if (value.starts_with("USTD/")) {
    value.remove_prefix(5);
  } else if (value.starts_with("STRD/")) {
    value.remove_prefix(5);
    std::size_t type_end = value.find('/');
    if (type_end != std::string_view::npos && type_end <= 4) value.remove_prefix(type_end + 1);
  }
  return trim_slashes(value);
}

// Whose details a field gives: the counterparty's, or an ultimate party's (on whose behalf the
// counterparty paid or was paid), whose name and account are not the counterparty's.
enum class Party { None, Counterparty, Ultimate };

// "/CNTP/account/BIC/name/city/": the subfields by position, any of them empty.
void read_counterparty(std::string_view value, Mt940Details& details) {
  std::array<std::string_view, 3> subfields{};
  for (std::size_t i = 0; i < subfields.size(); ++i) {
    std::size_t slash = value.find('/');
    subfields[i] = value.substr(0, slash);
    if (slash == std::string_view::npos) break;
    value.remove_prefix(slash + 1);
  }
  take_first(details.counterparty_iban, subfields[0]);
  take_first(details.counterparty_bic, subfields[1]);
  take_first(details.counterparty_name, subfields[2]);
}

void read_code_words(std::string_view text, CodeWord first, Mt940Details& details) {
  std::string_view lead = trim_slashes(text.substr(0, first.at));
  std::string_view remittance;
  Party party = Party::None;
  for (std::optional<CodeWord> word = first; word;) {
    // The value runs from the code word's closing "/" (which the next code word may share, as in
    // "/ORDP//NAME/") to the next code word.
    const std::size_t value_start = word->at + word->code.size() + 2;
    std::optional<CodeWord> next = next_code_word(text, value_start - 1);
    std::string_view value = text.substr(value_start, (next ? next->at : text.size()) - value_start);
    const std::string_view code = word->code;
    if (code == "CNTP") {
      read_counterparty(value, details);
      party = Party::Counterparty;
    } else if (code == "BENM" || code == "ORDP") {
      party = Party::Counterparty;
    } else if (code == "ULTC" || code == "ULTD" || code == "ULTB") {
      party = Party::Ultimate;
    } else if (code == "NAME" || code == "IBAN" || code == "BIC" || code == "ID" || code == "ADDR") {
      if (party != Party::Ultimate) {
        if (code == "NAME") take_first(details.counterparty_name, value);
        if (code == "IBAN") take_first(details.counterparty_iban, value);
        if (code == "BIC") take_first(details.counterparty_bic, value);
      }
    } else {
      if (code == "REMI" && remittance.empty()) remittance = remi_field_text(value);
      party = Party::None;
    }
    word = next;
  }
  details.description = !remittance.empty() ? remittance : !lead.empty() ? lead : text;
}

// ---- Labelled text ----

enum class Label { Iban, Bic, Name, Description, Other };

struct LabelWord {
  std::string_view word;
  Label label;
};
constexpr LabelWord kLabels[] = {
    {"IBAN", Label::Iban},
    {"BIC", Label::Bic},
    {"NAAM", Label::Name},
    {"NAME", Label::Name},
    {"OMSCHRIJVING", Label::Description},
    {"KENMERK", Label::Other},
    {"MACHTIGING", Label::Other},
    {"INCASSANT", Label::Other},
    {"BETALINGSKENM.", Label::Other},
};

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct FoundLabel {
  Label label = Label::Other;
  std::size_t at = 0;           // the label's first character
  std::size_t value_start = 0;  // after its ":"
};

// The label that starts at `at` ("Naam:", "IBAN :"), in any case, when one does.
std::optional<FoundLabel> label_at(std::string_view text, std::size_t at) {
  if (at > 0 && is_letter(text[at - 1])) return std::nullopt;
  for (const LabelWord& candidate : kLabels) {
    if (text.size() - at < candidate.word.size()) continue;
    bool same = std::equal(candidate.word.begin(), candidate.word.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                           [](char a, char b) { return a == upper(b); });
    if (!same) continue;
    std::size_t colon = at + candidate.word.size();
    while (colon < text.size() && text[colon] == ' ') ++colon;
    if (colon < text.size() && text[colon] == ':') return FoundLabel{candidate.label, at, colon + 1};
  }
  return std::nullopt;
}

std::string_view first_word(std::string_view value) {
  value = trim_unicode(value);
  return value.substr(0, value.find(' '));
}

// Gives false when the text has neither an "IBAN:" nor a "NAAM:" label.
bool read_labels(std::string_view text, Mt940Details& details) {
  std::vector<FoundLabel> labels;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (auto found = label_at(text, at)) {
      labels.push_back(*found);
      at = found->value_start - 1;
    }
  }
  bool layout = std::any_of(labels.begin(), labels.end(),
                            [](const FoundLabel& l) { return l.label == Label::Iban || l.label == Label::Name; });
  if (!layout) return false;
  std::string_view description;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::size_t end = i + 1 < labels.size() ? labels[i + 1].at : text.size();
    std::string_view value = trim_unicode(text.substr(labels[i].value_start, end - labels[i].value_start));
    switch (labels[i].label) {
      case Label::Iban: take_first(details.counterparty_iban, first_word(value)); break;
      case Label::Bic: take_first(details.counterparty_bic, first_word(value)); break;
      case Label::Name: take_first(details.counterparty_name, value); break;
      case Label::Description:
        if (description.empty()) description = value;
        break;
      case Label::Other: break;
    }
  }
  details.description = description.empty() ? text : description;
  return true;
}

// ---- Free text ----

// The one IBAN of the text is the counterparty's. Written first, the rest of its line is the
// name and the lines below it the payment text.
void read_free_text(const JoinedText& joined, Mt940Details& details) {
  std::string_view text = joined.text;
  details.description = text;
  auto iban = only_iban_in(text);
  if (!iban) return;
  details.counterparty_iban.emplace(*iban);
  if (!text.starts_with(*iban)) return;
  take_first(details.counterparty_name, text.substr(iban->size(), joined.first_line_end - iban->size()));
  std::string_view below = trim_unicode(text.substr(joined.first_line_end));
  if (!below.empty()) details.description = below;
}

Mt940Details read_information(const JoinedText& joined) {
  Mt940Details details;
  if (auto first = next_code_word(joined.text, 0)) {
    read_code_words(joined.text, *first, details);
  } else if (!read_labels(joined.text, details)) {
    read_free_text(joined, details);
  }
  return details;
}

}  // namespace

Mt940Details read_mt940_details(std::string_view supplementary, std::string_view information, TextStore& texts) {
  JoinedText details_text = join_lines(information, texts);
  if (details_text.text.empty()) return read_information(join_lines(supplementary, texts));
  Mt940Details details = read_information(details_text);
  // The statement line's second line may hold the counterparty's account, with the name after it
  // (Rabobank).
  std::string_view line = trim_unicode(supplementary.substr(0, supplementary.find('\n')));
  std::string_view account = first_word(line);
  if (!details.counterparty_iban && is_iban(account)) {
    details.counterparty_iban.emplace(account);
    take_first(details.counterparty_name, line.substr(account.size()));
  }
  return details;
}

}  // namespace mendavor::bank
