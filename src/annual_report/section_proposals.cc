// The proposal tables: RGS prefixes, description keywords and account-number classes.
#include "annual_report/section_proposals.h"

#include "core/text_case.h"

namespace mendavor::annual_report {
namespace {

constexpr std::string_view kFinancialIncome[] = {"rentebaten", "rente ontvangen", "rente-opbrengsten"};
constexpr std::string_view kFinancialCharges[] = {"rentelasten", "rente betaald", "bankkosten", "bankrente",
                                                  "rente verschuldigd"};
constexpr std::string_view kHousing[] = {"huur",    "bedrijfsruimte", "opslagruimte", "pand", "kantoorruimte",
                                         "energie", "stroom",         "gas",          "water"};
constexpr std::string_view kAdvice[] = {"accountant", "accountantskosten", "advieskosten",
                                        "boekhouder", "notaris",           "juridisch advies"};
constexpr std::string_view kTransport[] = {"kilometer",  "kilometers", "brandstof", "benzine",
                                           "diesel",     "auto",       "leaseauto", "vervoer",
                                           "reiskosten", "parkeer",    "ov-kosten", "openbaar vervoer"};
constexpr std::string_view kSelling[] = {"reclame", "marketing",     "advertenties",
                                         "beurs",   "representatie", "verkoopbevordering"};
constexpr std::string_view kOffice[] = {
    "telefoon", "internet", "abonnementen", "porto", "drukwerk", "kantoorbenodigdheden", "office"};
constexpr std::string_view kDepreciation[] = {"afschrijving", "afschrijvingen"};
constexpr std::string_view kGeneral[] = {"verzekering", "assurantie", "polis"};

// Indexed by the digit.
constexpr std::string_view kClassLabels[] = {
    "Materiele vaste activa", "Vlottende activa",       "Kortlopende schulden", "Voorraden",   "Overige bedrijfskosten",
    "Lonen en salarissen",    "Overige bedrijfskosten", "Prive-mutaties",       "Netto-omzet", "Eigen vermogen",
};

}  // namespace

const std::array<RgsPrefix, 23> RGS_PREFIXES = {{
    {"BMvaMva", "Materiele vaste activa"},
    {"BVrd", "Voorraden"},
    {"BVorHad", "Handelsdebiteuren"},
    {"BVorOva", "Overlopende activa"},
    {"BLimBan", "Liquide middelen"},
    {"BLimKas", "Liquide middelen"},
    {"BEivKap", "Eigen vermogen"},
    {"BLasLan", "Langlopende schulden"},
    {"BSchCre", "Handelscrediteuren"},
    {"BSchBep", "Belastingen en premies sociale verzekeringen"},
    {"BSchOva", "Overige schulden en overlopende passiva"},
    {"WOmzNet", "Netto-omzet"},
    {"WKpr", "Kostprijs van de omzet"},
    {"WAfs", "Afschrijvingen"},
    {"WHui", "Huisvestingskosten"},
    {"WKaa", "Administratie- en advieskosten"},
    {"WKas", "Kantoorkosten"},
    {"WVkk", "Verkoopkosten"},
    {"WAkpAko", "Algemene kosten"},
    {"WAko", "Algemene kosten"},
    {"WBed", "Vervoerskosten"},
    {"WFbeRba", "Financiele baten"},
    {"WFlsRla", "Financiele lasten"},
}};

const std::array<KeywordGroup, 9> DESCRIPTION_KEYWORDS = {{
    {"Financiele baten", kFinancialIncome},
    {"Financiele lasten", kFinancialCharges},
    {"Huisvestingskosten", kHousing},
    {"Administratie- en advieskosten", kAdvice},
    {"Vervoerskosten", kTransport},
    {"Verkoopkosten", kSelling},
    {"Kantoorkosten", kOffice},
    {"Afschrijvingen", kDepreciation},
    {"Algemene kosten", kGeneral},
}};

const RgsPrefix* find_rgs_prefix(std::string_view code) {
  const RgsPrefix* best = nullptr;
  for (const RgsPrefix& row : RGS_PREFIXES) {
    if (code.starts_with(row.prefix) && (best == nullptr || row.prefix.size() > best->prefix.size())) best = &row;
  }
  return best;
}

std::optional<KeywordMatch> match_description_keyword(std::string_view lowered_description) {
  for (const KeywordGroup& group : DESCRIPTION_KEYWORDS) {
    for (std::string_view keyword : group.keywords) {
      if (lowered_description.find(keyword) != std::string_view::npos)
        return KeywordMatch{group.section_label, keyword};
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> account_class_label(std::string_view account_id) {
  if (account_id.empty() || account_id.front() < '0' || account_id.front() > '9') return std::nullopt;
  return kClassLabels[account_id.front() - '0'];
}

void SectionLabelIndex::add(std::string_view label, std::size_t position) {
  auto [it, inserted] = positions_.try_emplace(lower_case_unicode(label), position);
  if (!inserted && rule_ == OnEqualLabels::KeepLast) it->second = position;
}

std::optional<std::size_t> SectionLabelIndex::find(std::string_view label) const {
  auto it = positions_.find(lower_case_unicode(label));
  if (it == positions_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mendavor::annual_report
