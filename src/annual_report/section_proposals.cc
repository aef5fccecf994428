// The proposal tables: RGS prefixes, description keywords and the chart's number ranges and categories.
#include "annual_report/section_proposals.h"

#include "core/text_case.h"

namespace mendavor::annual_report {
namespace {

constexpr std::string_view kFinancialIncomeWords[] = {"rentebaten", "rente ontvangen", "rente-opbrengsten"};
constexpr std::string_view kFinancialChargesWords[] = {"rentelasten", "rente betaald", "bankkosten", "bankrente",
                                                       "rente verschuldigd"};
constexpr std::string_view kHousingWords[] = {"huur",    "bedrijfsruimte", "opslagruimte", "pand", "kantoorruimte",
                                              "energie", "stroom",         "gas",          "water"};
constexpr std::string_view kAdviceWords[] = {"accountant", "accountantskosten", "advieskosten",
                                             "boekhouder", "notaris",           "juridisch advies"};
constexpr std::string_view kTransportWords[] = {"kilometer",  "kilometers", "brandstof", "benzine",
                                                "diesel",     "auto",       "leaseauto", "vervoer",
                                                "reiskosten", "parkeer",    "ov-kosten", "openbaar vervoer"};
constexpr std::string_view kSellingWords[] = {"reclame", "marketing",     "advertenties",
                                              "beurs",   "representatie", "verkoopbevordering"};
constexpr std::string_view kOfficeWords[] = {
    "telefoon", "internet", "abonnementen", "porto", "drukwerk", "kantoorbenodigdheden", "office"};
constexpr std::string_view kDepreciationWords[] = {"afschrijving", "afschrijvingen"};
constexpr std::string_view kGeneralWords[] = {"verzekering", "assurantie", "polis"};

// The sections that hold one kind of account, first choice first. The first of each list is a
// section of the default layout; the others are what other trees commonly call it, and an expense
// falls back on the general costs.
constexpr std::string_view kFixedAssets[] = {"Materiele vaste activa"};
constexpr std::string_view kCash[] = {"Liquide middelen", "Vlottende activa"};
constexpr std::string_view kReceivables[] = {"Handelsdebiteuren", "Vorderingen", "Vlottende activa"};
constexpr std::string_view kWorkInProgress[] = {"Onderhanden werk", "Voorraden", "Vlottende activa"};
constexpr std::string_view kStock[] = {"Voorraden", "Vlottende activa"};
constexpr std::string_view kVatReceivable[] = {"Te vorderen Omzetbelasting", "Vorderingen", "Overlopende activa",
                                               "Vlottende activa"};
constexpr std::string_view kEquity[] = {"Eigen vermogen"};
constexpr std::string_view kProvisions[] = {"Voorzieningen", "Langlopende schulden"};
constexpr std::string_view kLongTermDebt[] = {"Langlopende schulden"};
constexpr std::string_view kTaxesPayable[] = {"Belastingen en premies sociale verzekeringen", "Kortlopende schulden"};
constexpr std::string_view kPayables[] = {"Handelscrediteuren", "Kortlopende schulden"};
constexpr std::string_view kOtherDebts[] = {"Overige schulden en overlopende passiva", "Kortlopende schulden"};

constexpr std::string_view kRevenue[] = {"Netto-omzet"};
constexpr std::string_view kOtherRevenue[] = {"Overige bedrijfsopbrengsten", "Netto-omzet"};
constexpr std::string_view kCostOfSales[] = {"Kostprijs van de omzet"};
constexpr std::string_view kHousing[] = {"Huisvestingskosten", "Algemene kosten", "Overige bedrijfskosten"};
constexpr std::string_view kTransport[] = {"Vervoerskosten", "Algemene kosten", "Overige bedrijfskosten"};
constexpr std::string_view kOffice[] = {"Kantoorkosten", "Algemene kosten", "Overige bedrijfskosten"};
constexpr std::string_view kPersonnel[] = {"Personeelskosten", "Lonen en salarissen", "Algemene kosten",
                                           "Overige bedrijfskosten"};
constexpr std::string_view kAdvice[] = {"Administratie- en advieskosten", "Algemene kosten", "Overige bedrijfskosten"};
constexpr std::string_view kSelling[] = {"Verkoopkosten", "Algemene kosten", "Overige bedrijfskosten"};
constexpr std::string_view kDepreciation[] = {"Afschrijvingen", "Algemene kosten", "Overige bedrijfskosten"};
constexpr std::string_view kGeneralCosts[] = {"Algemene kosten", "Overige bedrijfskosten"};
constexpr std::string_view kFinancialIncome[] = {"Financiele baten"};
constexpr std::string_view kFinancialCharges[] = {"Financiele lasten"};

constexpr std::string_view kAssets = "balance_assets";
constexpr std::string_view kLiabilities = "balance_liabilities";
constexpr std::string_view kRevenueRoot = "pl_revenue";
constexpr std::string_view kCostOfSalesRoot = "pl_cost_of_sales";
constexpr std::string_view kExpensesRoot = "pl_expenses";
constexpr std::string_view kFinancialRoot = "pl_financial";

struct NumberRange {
  std::string_view prefix;
  AccountType type;
  std::string_view root;
  std::span<const std::string_view> labels;
};

// The chart's number ranges; the longest prefix of the account's type decides.
constexpr NumberRange kNumberRanges[] = {
    {"0", AccountType::Balance, kAssets, kFixedAssets},
    {"06", AccountType::Balance, kLiabilities, kEquity},
    {"07", AccountType::Balance, kLiabilities, kProvisions},
    {"08", AccountType::Balance, kLiabilities, kLongTermDebt},
    {"09", AccountType::Balance, kLiabilities, kLongTermDebt},
    {"10", AccountType::Balance, kAssets, kCash},
    {"11", AccountType::Balance, kAssets, kCash},
    {"12", AccountType::Balance, kAssets, kCash},
    {"13", AccountType::Balance, kAssets, kReceivables},
    {"135", AccountType::Balance, kAssets, kWorkInProgress},
    {"14", AccountType::Balance, kAssets, kStock},
    // VAT: what is owed (150-151, and the reverse-charge and clearing accounts from 156) is a
    // debt; the input VAT (152-155) is receivable.
    {"150", AccountType::Balance, kLiabilities, kTaxesPayable},
    {"151", AccountType::Balance, kLiabilities, kTaxesPayable},
    {"152", AccountType::Balance, kAssets, kVatReceivable},
    {"153", AccountType::Balance, kAssets, kVatReceivable},
    {"154", AccountType::Balance, kAssets, kVatReceivable},
    {"155", AccountType::Balance, kAssets, kVatReceivable},
    {"156", AccountType::Balance, kLiabilities, kTaxesPayable},
    {"157", AccountType::Balance, kLiabilities, kTaxesPayable},
    {"158", AccountType::Balance, kLiabilities, kTaxesPayable},
    {"159", AccountType::Balance, kLiabilities, kTaxesPayable},
    {"16", AccountType::Balance, kLiabilities, kPayables},
    {"17", AccountType::Balance, kLiabilities, kOtherDebts},
    {"18", AccountType::Balance, kLiabilities, kOtherDebts},
    {"19", AccountType::Balance, kLiabilities, kOtherDebts},
    {"20", AccountType::Balance, kLiabilities, kEquity},
    {"21", AccountType::Balance, kLiabilities, kEquity},
    {"22", AccountType::Balance, kLiabilities, kEquity},
    {"23", AccountType::Balance, kLiabilities, kEquity},
    {"24", AccountType::Balance, kLiabilities, kEquity},
    {"25", AccountType::Balance, kLiabilities, kLongTermDebt},
    {"26", AccountType::Balance, kLiabilities, kLongTermDebt},
    {"27", AccountType::Balance, kLiabilities, kLongTermDebt},
    {"28", AccountType::Balance, kLiabilities, kLongTermDebt},
    {"29", AccountType::Balance, kLiabilities, kLongTermDebt},
    {"3", AccountType::Balance, kAssets, kStock},
    {"99", AccountType::Balance, kLiabilities, kEquity},  // the result accounts of the year close

    {"40", AccountType::ProfitLoss, kCostOfSalesRoot, kCostOfSales},
    {"41", AccountType::ProfitLoss, kCostOfSalesRoot, kCostOfSales},
    {"42", AccountType::ProfitLoss, kCostOfSalesRoot, kCostOfSales},
    {"43", AccountType::ProfitLoss, kExpensesRoot, kHousing},
    {"44", AccountType::ProfitLoss, kExpensesRoot, kTransport},
    {"45", AccountType::ProfitLoss, kExpensesRoot, kOffice},
    {"455", AccountType::ProfitLoss, kExpensesRoot, kGeneralCosts},
    {"456", AccountType::ProfitLoss, kExpensesRoot, kGeneralCosts},
    {"457", AccountType::ProfitLoss, kExpensesRoot, kGeneralCosts},
    {"458", AccountType::ProfitLoss, kExpensesRoot, kGeneralCosts},
    {"459", AccountType::ProfitLoss, kExpensesRoot, kGeneralCosts},
    {"46", AccountType::ProfitLoss, kExpensesRoot, kPersonnel},
    {"47", AccountType::ProfitLoss, kExpensesRoot, kGeneralCosts},
    {"471", AccountType::ProfitLoss, kExpensesRoot, kAdvice},
    {"474", AccountType::ProfitLoss, kExpensesRoot, kSelling},
    {"475", AccountType::ProfitLoss, kExpensesRoot, kSelling},
    {"48", AccountType::ProfitLoss, kExpensesRoot, kDepreciation},
    {"49", AccountType::ProfitLoss, kFinancialRoot, kFinancialCharges},
    {"5", AccountType::ProfitLoss, kExpensesRoot, kGeneralCosts},
    {"50", AccountType::ProfitLoss, kCostOfSalesRoot, kCostOfSales},
    {"51", AccountType::ProfitLoss, kCostOfSalesRoot, kCostOfSales},
    {"52", AccountType::ProfitLoss, kCostOfSalesRoot, kCostOfSales},
    {"6", AccountType::ProfitLoss, kExpensesRoot, kGeneralCosts},
    {"7", AccountType::ProfitLoss, kCostOfSalesRoot, kCostOfSales},
    {"8", AccountType::ProfitLoss, kRevenueRoot, kRevenue},
    {"84", AccountType::ProfitLoss, kFinancialRoot, kFinancialIncome},
    {"85", AccountType::ProfitLoss, kRevenueRoot, kOtherRevenue},
    {"90", AccountType::ProfitLoss, kFinancialRoot, kFinancialIncome},
    {"91", AccountType::ProfitLoss, kFinancialRoot, kFinancialIncome},
    {"92", AccountType::ProfitLoss, kFinancialRoot, kFinancialIncome},
    {"93", AccountType::ProfitLoss, kFinancialRoot, kFinancialIncome},
    {"94", AccountType::ProfitLoss, kFinancialRoot, kFinancialCharges},
    {"95", AccountType::ProfitLoss, kFinancialRoot, kFinancialCharges},
    {"96", AccountType::ProfitLoss, kFinancialRoot, kFinancialCharges},
    {"97", AccountType::ProfitLoss, kFinancialRoot, kFinancialCharges},
    {"98", AccountType::ProfitLoss, kFinancialRoot, kFinancialCharges},
    {"99", AccountType::ProfitLoss, kExpensesRoot, kGeneralCosts},
};

struct ChartCategory {
  std::string_view category;
  std::string_view root;
  std::span<const std::string_view> labels;
};

// The profit-and-loss categories of the chart templates that say more than the number does.
// "Kosten — Algemeen" is left to the number (471 advice, 474-475 selling, the rest general).
constexpr ChartCategory kChartCategories[] = {
    {"Omzet", kRevenueRoot, kRevenue},
    {"Inkoop", kCostOfSalesRoot, kCostOfSales},
    {"Opbrengsten financieel", kFinancialRoot, kFinancialIncome},
    {"Kosten \u2014 Huisvesting", kExpensesRoot, kHousing},
    {"Kosten \u2014 Vastgoed", kExpensesRoot, kHousing},
    {"Kosten \u2014 Locatie", kExpensesRoot, kHousing},
    {"Kosten \u2014 Voertuig", kExpensesRoot, kTransport},
    {"Kosten \u2014 Reizen", kExpensesRoot, kTransport},
    {"Kosten \u2014 Kantoor", kExpensesRoot, kOffice},
    {"Kosten \u2014 Communicatie", kExpensesRoot, kOffice},
    {"Kosten \u2014 Software", kExpensesRoot, kOffice},
    {"Kosten \u2014 Marketing", kExpensesRoot, kSelling},
    {"Kosten \u2014 Personeel", kExpensesRoot, kPersonnel},
    {"Kosten \u2014 Opleiding", kExpensesRoot, kGeneralCosts},
    {"Kosten \u2014 Operationeel", kExpensesRoot, kGeneralCosts},
    {"Kosten \u2014 Inhuur", kExpensesRoot, kGeneralCosts},
    {"Kosten \u2014 Afschrijvingen", kExpensesRoot, kDepreciation},
    {"Kosten \u2014 Financieel", kFinancialRoot, kFinancialCharges},
};

const NumberRange* number_range(std::string_view account_id, AccountType type) {
  const NumberRange* best = nullptr;
  for (const NumberRange& range : kNumberRanges) {
    if (range.type != type || !account_id.starts_with(range.prefix)) continue;
    if (best == nullptr || range.prefix.size() > best->prefix.size()) best = &range;
  }
  return best;
}

const ChartCategory* chart_category(std::string_view category) {
  for (const ChartCategory& known : kChartCategories) {
    if (known.category == category) return &known;
  }
  return nullptr;
}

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
    {"Financiele baten", kFinancialIncomeWords},
    {"Financiele lasten", kFinancialChargesWords},
    {"Huisvestingskosten", kHousingWords},
    {"Administratie- en advieskosten", kAdviceWords},
    {"Vervoerskosten", kTransportWords},
    {"Verkoopkosten", kSellingWords},
    {"Kantoorkosten", kOfficeWords},
    {"Afschrijvingen", kDepreciationWords},
    {"Algemene kosten", kGeneralWords},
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

bool root_fits_type(std::string_view root, std::optional<AccountType> type) {
  if (!type) return true;
  const bool balance_root = root.starts_with("balance_");
  return *type == AccountType::Balance ? balance_root : !balance_root;
}

std::optional<ChartPlace> chart_place(std::string_view account_id, std::optional<AccountType> type,
                                      std::string_view category) {
  const NumberRange* range = type ? number_range(account_id, *type) : nullptr;
  const ChartCategory* known = chart_category(category);
  // The category chooses within the number's side or group, never across it.
  if (known && root_fits_type(known->root, type) && (range == nullptr || range->root == known->root)) {
    return ChartPlace{known->root, known->labels, ChartPlace::Basis::Category, known->category};
  }
  if (range) return ChartPlace{range->root, range->labels, ChartPlace::Basis::NumberRange, range->prefix};
  return std::nullopt;
}

void SectionLabelIndex::add(std::string_view label, std::size_t position) {
  positions_[lower_case_unicode(label)].push_back(position);
}

std::span<const std::size_t> SectionLabelIndex::find_all(std::string_view label) const {
  auto it = positions_.find(lower_case_unicode(label));
  if (it == positions_.end()) return {};
  return it->second;
}

std::optional<std::size_t> SectionLabelIndex::find(std::string_view label) const {
  const auto all = find_all(label);
  if (all.empty()) return std::nullopt;
  return all.front();
}

}  // namespace mendavor::annual_report
