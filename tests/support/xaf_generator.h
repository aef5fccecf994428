// XAF 3.2 audit files made from a seed, valid against the published schema and sound as books:
// every booking balances with at least two lines on accounts of the file's own ledger, its period
// is one of the file's periods, and the header totals are the sums of the lines. Between seeds
// they vary what the schema lets vary: all ten journal types and a journal without one, optional
// elements present and absent, repeated addresses, the numbers of bookings and lines as text
// ("String", "12a", "0", repeats), texts with accents and entities, dates with a time zone, a
// fiscal year that is no integer, and now and then a file that declares UTF-8 but is written in
// Latin-1.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace mendavor::testing {

struct GeneratedXaf {
  std::string text;       // the upload; in the Latin-1 variant its bytes are not UTF-8
  std::string utf8_text;  // the same file in UTF-8, which the schema validates
  bool latin1 = false;    // the text is Latin-1 under a UTF-8 declaration
  std::int32_t fiscal_year = 0;
  std::string company_name;  // as the reader gives it (UTF-8)
  std::int64_t transactions = 0;
  std::int64_t lines = 0;
  std::int64_t total_debit_cents = 0;
  std::int64_t total_credit_cents = 0;
};

struct XafShape {
  int transactions = 6;  // bookings in the whole file, spread over the journals
  int max_lines = 4;     // lines per booking: 2 .. max_lines
  int journals = 3;
};

namespace xaf_generator_detail {

inline std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Every character of `utf8` is at most U+00FF: each becomes its one Latin-1 byte.
inline std::string latin1_of(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == 0xC2 || byte == 0xC3) {
      out += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

inline std::string cents_text(std::int64_t cents) {
  return fmt::format("{}.{:02}", cents / 100, cents % 100);
}

class Writer {
 public:
  explicit Writer(std::uint64_t seed) : random_(seed) {}

  bool chance(int percent) { return pick(0, 99) < percent; }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  template <class T>
  const T& one_of(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
  }

  void element(std::string_view name, std::string_view text) {
    out += fmt::format("<{0}>{1}</{0}>", name, escaped(text));
  }
  void maybe(std::string_view name, std::string_view text, int percent = 50) {
    if (chance(percent)) element(name, text);
  }
  void open(std::string_view name) { out += fmt::format("<{}>", name); }
  void close(std::string_view name) { out += fmt::format("</{}>", name); }

  std::string out;

 private:
  std::mt19937_64 random_;
};

// Texts the schema types as text, such as other programs write them (at most 15 characters).
inline const std::vector<std::string>& texts() {
  static const std::vector<std::string> kTexts = {"String", "12a", "0",   "Caf\u00e9", "R&D <1>", "\u00e9\u00e8\u00ebn",
                                                  "A",      " x ", "007", "Z-1"};
  return kTexts;
}

inline void address(Writer& w, std::string_view name) {
  w.open(name);
  w.maybe("streetname", w.one_of(texts()));
  w.maybe("number", w.one_of(texts()));
  w.maybe("numberExtension", w.one_of(texts()), 20);
  w.maybe("property", w.one_of(texts()), 20);
  w.maybe("city", w.one_of(texts()));
  w.maybe("postalCode", w.one_of(texts()));
  w.maybe("region", w.one_of(texts()), 20);
  w.maybe("country", "NL");
  w.close(name);
}

inline void addresses(Writer& w) {
  for (int i = w.pick(0, 2); i > 0; --i) address(w, "streetAddress");
  for (int i = w.pick(0, 1); i > 0; --i) address(w, "postalAddress");
}

// Line amounts in cents: debits, and credits that split their sum; both sides at least one line.
inline std::vector<std::pair<std::int64_t, bool>> balanced_lines(Writer& w, int count) {
  int debits = w.pick(1, count - 1);
  std::vector<std::pair<std::int64_t, bool>> lines;
  std::int64_t sum = 0;
  for (int i = 0; i < debits; ++i) {
    std::int64_t cents = w.pick(1, 500'000);
    sum += cents;
    lines.push_back({cents, true});
  }
  int credits = count - debits;
  if (credits > sum) credits = static_cast<int>(sum);
  std::int64_t left = sum;
  for (int i = 0; i < credits; ++i) {
    std::int64_t cents = i + 1 == credits ? left : w.pick(1, static_cast<int>(left - (credits - i - 1)));
    left -= cents;
    lines.push_back({cents, false});
  }
  std::shuffle(lines.begin(), lines.end(), std::mt19937_64(static_cast<std::uint64_t>(w.pick(0, 1 << 30))));
  return lines;
}

// A number as a file writes it: mostly its own count, sometimes text or a repeat.
inline std::string number_text(Writer& w, int count) {
  switch (w.pick(0, 9)) {
    case 0: return "String";
    case 1: return "12a";
    case 2: return "0";
    case 3: return "1";  // repeats the first
    default: return std::to_string(count);
  }
}

}  // namespace xaf_generator_detail

inline GeneratedXaf generate_xaf(std::uint64_t seed, XafShape shape = {}) {
  using namespace xaf_generator_detail;
  static const std::vector<std::string> kJournalTypes = {"B", "C", "G", "M", "O", "P", "S", "T", "Y", "Z", ""};
  Writer w(seed);
  GeneratedXaf file;
  file.fiscal_year = 2024;
  file.latin1 = seed % 7 == 3;

  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">";
  w.open("header");
  w.element("fiscalYear", w.one_of(std::vector<std::string>{"2024", "2024", "FY 2024", "2024/25"}));
  w.element("startDate", "2024-01-01");
  w.element("endDate", w.chance(20) ? "2024-12-31Z" : "2024-12-31");
  w.element("curCode", "EUR");
  w.element("dateCreated", "2025-01-15");
  w.maybe("softwareDesc", "Generator");
  w.maybe("softwareVersion", "1.0");
  w.close("header");

  w.open("company");
  w.maybe("companyIdent", w.one_of(texts()));
  // The reader trims element texts: the name ends in a letter.
  file.company_name = fmt::format("Bedrijf {} {}.", seed, file.latin1 ? "Caf\u00e9" : w.one_of(texts()));
  w.element("companyName", file.company_name);
  w.element("taxRegistrationCountry", "NL");
  w.element("taxRegIdent", w.one_of(texts()));
  addresses(w);

  int relations = w.pick(0, 3);
  if (relations > 0 || w.chance(30)) {
    w.open("customersSuppliers");
    for (int r = 0; r < relations; ++r) {
      w.open("customerSupplier");
      w.element("custSupID", fmt::format("R{}", r));
      w.maybe("custSupName", w.one_of(texts()), 70);
      w.maybe("contact", w.one_of(texts()));
      w.maybe("telephone", w.one_of(texts()), 30);
      w.maybe("eMail", "a@b.nl", 30);
      w.maybe("commerceNr", w.one_of(texts()), 30);
      w.maybe("taxRegistrationCountry", "NL", 30);
      w.maybe("custSupTp", w.one_of(std::vector<std::string>{"B", "C", "O", "S"}), 30);
      w.maybe("custCreditLimit", "1000.00", 20);
      addresses(w);
      for (int b = w.pick(0, 2); b > 0; --b) {
        w.open("bankAccount");
        w.element("bankAccNr", fmt::format("NL{:02}BANK0{}", b, seed % 1000));
        w.maybe("bankIdCd", "BANKNL2A");
        w.close("bankAccount");
      }
      w.close("customerSupplier");
    }
    w.close("customersSuppliers");
  }

  // The ledger: account numbers as text, some of them "String" and "0".
  std::vector<std::string> accounts = {"1000", "String", "0", "8000", "12a"};
  accounts.resize(static_cast<std::size_t>(w.pick(2, 5)));
  w.open("generalLedger");
  for (const std::string& id : accounts) {
    w.open("ledgerAccount");
    w.element("accID", id);
    w.element("accDesc", w.one_of(texts()));
    w.element("accTp", w.one_of(std::vector<std::string>{"B", "M", "P"}));
    w.maybe("leadCode", w.one_of(texts()), 20);
    w.close("ledgerAccount");
  }
  w.close("generalLedger");

  bool vat = w.chance(50);
  if (vat) {
    w.open("vatCodes");
    w.open("vatCode");
    w.element("vatID", "H");
    w.element("vatDesc", "Hoog");
    w.maybe("vatToPayAccID", accounts[0]);
    w.maybe("vatToClaimAccID", accounts[1]);
    w.close("vatCode");
    w.close("vatCodes");
  }

  // The periods are the twelve months: every booking's periodNumber names one of them.
  w.open("periods");
  for (int month = 1; month <= 12; ++month) {
    w.open("period");
    w.element("periodNumber", std::to_string(month));
    w.maybe("periodDesc", fmt::format("Periode {}", month), 70);
    w.element("startDatePeriod", fmt::format("2024-{:02}-01", month));
    w.element("endDatePeriod", fmt::format("2024-{:02}-28", month));
    w.close("period");
  }
  w.close("periods");

  // The bookings are written first so that the header totals can stand before them.
  Writer body(seed * 7919 + 1);
  for (int j = 0; j < shape.journals; ++j) {
    body.open("journal");
    body.element("jrnID", fmt::format("J{}", j));
    body.element("desc", body.one_of(texts()));
    const std::string& type = kJournalTypes[(seed * 3 + static_cast<std::uint64_t>(j)) % kJournalTypes.size()];
    if (!type.empty()) body.element("jrnTp", type);
    if (body.chance(20)) body.element("offsetAccID", accounts[0]);
    int bookings = shape.transactions / shape.journals + (j < shape.transactions % shape.journals ? 1 : 0);
    for (int t = 1; t <= bookings; ++t) {
      ++file.transactions;
      int month = body.pick(1, 12);
      std::string date = fmt::format("2024-{:02}-{:02}", month, body.pick(1, 28));
      body.open("transaction");
      body.element("nr", number_text(body, t));
      body.maybe("desc", body.one_of(texts()), 70);
      body.element("periodNumber", std::to_string(month));
      body.element("trDt", body.chance(10) ? date + "+01:00" : date);
      body.maybe("sourceID", "S", 10);
      auto lines = balanced_lines(body, body.pick(2, shape.max_lines));
      int nr = 0;
      for (const auto& [cents, debit] : lines) {
        ++file.lines;
        (debit ? file.total_debit_cents : file.total_credit_cents) += cents;
        body.open("trLine");
        body.element("nr", number_text(body, ++nr));
        body.element("accID", body.one_of(accounts));
        body.element("docRef", body.one_of(texts()));
        body.element("effDate", date);
        body.maybe("desc", body.one_of(texts()), 60);
        body.element("amnt", cents_text(cents));
        body.element("amntTp", debit ? "D" : "C");
        if (relations > 0 && body.chance(30))
          body.element("custSupID", fmt::format("R{}", body.pick(0, relations - 1)));
        body.maybe("invRef", body.one_of(texts()), 20);
        body.maybe("costID", "K1", 10);
        if (vat && body.chance(20)) {
          body.out += "<vat><vatID>H</vatID><vatPerc>21.000</vatPerc><vatAmnt>" + cents_text(cents / 5) +
                      "</vatAmnt><vatAmntTp>" + (debit ? "D" : "C") + "</vatAmntTp></vat>";
        }
        if (body.chance(10)) body.out += "<currency><curCode>USD</curCode><curAmnt>1.00</curAmnt></currency>";
        body.close("trLine");
      }
      body.close("transaction");
    }
    body.close("journal");
  }

  w.open("transactions");
  w.element("linesCount", std::to_string(file.lines));
  w.element("totalDebit", cents_text(file.total_debit_cents));
  w.element("totalCredit", cents_text(file.total_credit_cents));
  w.out += body.out;
  w.close("transactions");
  w.close("company");
  w.close("auditfile");

  file.utf8_text = std::move(w.out);
  file.text = file.latin1 ? latin1_of(file.utf8_text) : file.utf8_text;
  return file;
}

}  // namespace mendavor::testing
