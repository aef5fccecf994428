// Every reader of XML (a workbook part, a CAMT.053 statement, a UBL invoice, an XAF audit file, a
// payroll service's SOAP answer) over one table: each declared encoding, in each byte layout
// (single bytes, a UTF-8 byte-order mark, true UTF-16 with and without its mark, and the
// declaration's ASCII followed by UTF-16, which once hid every tag from the markup scan). A
// document type, a start tag with too many attributes and an over-long start tag are refused by
// the reader's own checks whatever the layout; a plain document reads where its bytes are in the
// encoding it declares (or in UTF-16, which its bytes show).
#include <gtest/gtest.h>

#include <functional>

#include "bank/camt053.h"
#include "integrations/payroll/nmbrs_soap.h"
#include "support/fixture_file.h"
#include "ubl/purchase_proposal.h"
#include "ubl/ubl_reader.h"
#include "xaf/xaf32_reader.h"
#include "xlsx/workbook.h"
#include "xlsx/xlsx_builder.h"

namespace mendavor {
namespace {

// A document without its declaration, and where an element may be added inside its root.
struct Body {
  std::string before;  // up to and including the root's start tag
  std::string after;
};

// Reads the bytes as the reader's route does; the failure's text, or "" when it reads.
using ReadFn = std::function<std::string(const std::string& bytes)>;

struct Reader {
  const char* name;
  Body body;
  ReadFn read;
  bool declaration_decides;  // a declared UTF-16 or UTF-32 over single bytes is refused
  bool reads_utf16;
};

// `document` with its XML declaration (if any) left out.
std::string without_declaration(std::string document) {
  if (document.starts_with("<?xml")) document.erase(0, document.find("?>") + 2);
  return document;
}

// Splits `document` after its root's start tag.
Body split_after_root(const std::string& document) {
  std::string text = without_declaration(document);
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos && (text[at + 1] == '?' || text[at + 1] == '!')) ++at;
  const std::size_t end = text.find('>', at) + 1;
  return {text.substr(0, end), text.substr(end)};
}

std::string workbook_sheet(const std::string& bytes) {
  const std::string workbook =
      xlsx::testing::XlsxBuilder{}.sheet("Data", "").part("xl/worksheets/sheet1.xml", bytes).build();
  auto opened = xlsx::Workbook::open(workbook);
  if (!opened) return opened.error().text();
  auto grid = opened->read_sheet(0);
  return grid ? "" : grid.error().text();
}

std::string camt(const std::string& bytes) {
  auto file = bank::parse_camt053(bytes);
  return file ? "" : file.error().text();
}

std::string ubl_invoice(const std::string& bytes) {
  auto invoice = ubl::parse_ubl_invoice(ubl::document_text(bytes));
  return invoice ? "" : invoice.error().display();
}

std::string audit_file(const std::string& bytes) {
  auto file = xaf::read_xaf32(bytes);
  return file ? "" : file.error().text();
}

std::string soap_answer(const std::string& bytes) {
  auto answer = integrations::read_nmbrs_answer(bytes);
  return answer ? "" : answer.error().text();
}

const std::string kSheet = std::string("<worksheet xmlns=\"") + xlsx::testing::kMainNs +
                           "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";
const std::string kStatement =
    "<Document><BkToCstmrStmt><Stmt><Acct><Id><IBAN>NL91ABNA0417164300</IBAN></Id><Ccy>EUR</Ccy></Acct>"
    "<Ntry><Amt Ccy=\"EUR\">10.00</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2024-03-01</Dt></BookgDt></Ntry>"
    "</Stmt></BkToCstmrStmt></Document>";
const std::string kAuditFile =
    "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><header><fiscalYear>2024</fiscalYear>"
    "<startDate>2024-01-01</startDate><endDate>2024-12-31</endDate><curCode>EUR</curCode>"
    "<dateCreated>2024-05-06</dateCreated><softwareDesc>X</softwareDesc><softwareVersion>1</softwareVersion></header>"
    "<company><companyIdent>acme</companyIdent><companyName>Acme</companyName>"
    "<taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent>NL001</taxRegIdent>"
    "<streetAddress><city>Utrecht</city></streetAddress><generalLedger><ledgerAccount><accID>1000</accID>"
    "<accDesc>Kas</accDesc><accTp>B</accTp></ledgerAccount></generalLedger><transactions><linesCount>0</linesCount>"
    "<totalDebit>0</totalDebit><totalCredit>0</totalCredit></transactions></company></auditfile>";
const std::string kSoapAnswer =
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
    "<Journal_GetByYearMonthResponse xmlns=\"https://api.nmbrs.nl\"><Journal_GetByYearMonthResult>"
    "<Journal><GrossWages>1</GrossWages></Journal></Journal_GetByYearMonthResult></Journal_GetByYearMonthResponse>"
    "</soap:Body></soap:Envelope>";

std::vector<Reader> readers() {
  return {
      {"workbook part", split_after_root(kSheet), workbook_sheet, true, true},
      {"CAMT.053", split_after_root(kStatement), camt, false, false},
      {"UBL", split_after_root(mendavor::testing::read_fixture("ubl/purchase_invoice.xml")), ubl_invoice, false, true},
      {"XAF", split_after_root(kAuditFile), audit_file, true, true},
      {"SOAP answer", split_after_root(kSoapAnswer), soap_answer, true, true},
  };
}

// "<x a0="" a1="" ...>" with `count` attributes, closed.
std::string tag_with_attributes(std::size_t count) {
  std::string tag = "<x";
  for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i) + "=\"\"";
  return tag + "/>";
}

enum class Hostile { None, Doctype, Attributes, LongTag };

// The declaration and document in ASCII, with the hostile part in place.
std::string document_of(const Reader& reader, std::string_view encoding, Hostile hostile) {
  std::string text;
  if (encoding != "-") {
    text = "<?xml version=\"1.0\"";
    if (!encoding.empty()) text += " encoding=\"" + std::string(encoding) + "\"";
    text += "?>";
  }
  if (hostile == Hostile::Doctype) text += "<!DOCTYPE r [<!ENTITY e \"x\">]>";
  text += reader.body.before;
  if (hostile == Hostile::Attributes) text += tag_with_attributes(1000);
  if (hostile == Hostile::LongTag) text += "<x a=\"" + std::string(70000, 'y') + "\"/>";
  return text + reader.body.after;
}

enum class Layout { Bytes, Utf8Bom, Utf16LeBom, Utf16BeBom, Utf16Le, Utf16Be, AsciiThenUtf16Le, AsciiThenUtf16Be };

std::string utf16(std::string_view ascii, bool little_endian) {
  std::string out;
  out.reserve(ascii.size() * 2);
  for (char c : ascii) {
    out += little_endian ? c : '\0';
    out += little_endian ? '\0' : c;
  }
  return out;
}

std::string laid_out(const std::string& text, Layout layout) {
  const std::size_t declaration_end = text.starts_with("<?xml") ? text.find("?>") : 0;
  switch (layout) {
    case Layout::Bytes: return text;
    case Layout::Utf8Bom: return "\xEF\xBB\xBF" + text;
    case Layout::Utf16LeBom: return "\xFF\xFE" + utf16(text, true);
    case Layout::Utf16BeBom: return "\xFE\xFF" + utf16(text, false);
    case Layout::Utf16Le: return utf16(text, true);
    case Layout::Utf16Be: return utf16(text, false);
    case Layout::AsciiThenUtf16Le: return text.substr(0, declaration_end) + utf16(text.substr(declaration_end), true);
    case Layout::AsciiThenUtf16Be: return text.substr(0, declaration_end) + utf16(text.substr(declaration_end), false);
  }
  return text;
}

bool is_utf16(Layout layout) {
  return layout == Layout::Utf16LeBom || layout == Layout::Utf16BeBom || layout == Layout::Utf16Le ||
         layout == Layout::Utf16Be;
}

bool is_mixed(Layout layout) {
  return layout == Layout::AsciiThenUtf16Le || layout == Layout::AsciiThenUtf16Be;
}

bool names_utf16_or_32(std::string_view encoding) {
  return encoding.starts_with("UTF-16") || encoding.starts_with("UTF-32");
}

// Whether a plain document in this encoding and layout reads.
bool reads(const Reader& reader, std::string_view encoding, Layout layout) {
  // Without a declaration the "mixed" layout is plain UTF-16; with one, no reader switches mid-way.
  if (is_mixed(layout)) return encoding == "-" && reader.reads_utf16;
  if (is_utf16(layout)) return reader.reads_utf16;
  return !(reader.declaration_decides && names_utf16_or_32(encoding));
}

// The reader's own refusals of what the markup scan and the decoding catch.
bool is_own_refusal(std::string_view text) {
  for (std::string_view own : {"document type", "more than 256 attributes", "longer than 65536 bytes", "NUL character",
                               "declares the encoding", "not supported", "did not contain valid UTF-8",
                               "expected struct CamtDocument", "Not a valid XAF 3.2 file"}) {
    if (text.find(own) != std::string_view::npos) return true;
  }
  return false;
}

const char* const kEncodings[] = {"-",        "",       "UTF-8",      "UTF-16",      "UTF-16LE",
                                  "UTF-16BE", "UTF-32", "ISO-8859-1", "windows-1252"};
constexpr Layout kLayouts[] = {Layout::Bytes,   Layout::Utf8Bom, Layout::Utf16LeBom,       Layout::Utf16BeBom,
                               Layout::Utf16Le, Layout::Utf16Be, Layout::AsciiThenUtf16Le, Layout::AsciiThenUtf16Be};
constexpr const char* kLayoutNames[] = {"bytes",    "UTF-8 BOM", "UTF-16LE BOM",        "UTF-16BE BOM",
                                        "UTF-16LE", "UTF-16BE",  "ASCII then UTF-16LE", "ASCII then UTF-16BE"};

TEST(XmlReadersTest, TheMarkupChecksHoldInEveryEncodingAndLayout) {
  for (const Reader& reader : readers()) {
    for (const char* encoding : kEncodings) {
      for (std::size_t l = 0; l < std::size(kLayouts); ++l) {
        const std::string where = std::string(reader.name) + ", encoding '" + encoding + "', " + kLayoutNames[l];
        const std::string plain = reader.read(laid_out(document_of(reader, encoding, Hostile::None), kLayouts[l]));
        if (reads(reader, encoding, kLayouts[l])) {
          EXPECT_EQ(plain, "") << where;
        } else {
          EXPECT_NE(plain, "") << where;
        }
        for (Hostile hostile : {Hostile::Doctype, Hostile::Attributes, Hostile::LongTag}) {
          const std::string refusal = reader.read(laid_out(document_of(reader, encoding, hostile), kLayouts[l]));
          EXPECT_TRUE(is_own_refusal(refusal)) << where << ", hostile " << static_cast<int>(hostile) << ": " << refusal;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mendavor
