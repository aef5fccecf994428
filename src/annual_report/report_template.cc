// The default annual report layout and its texts per legal form. The Dutch texts are the report's
// own wording (UTF-8, precomposed letters); the business-activity texts end in "..." for the user
// to complete.
#include "annual_report/report_template.h"

#include <algorithm>

namespace mendavor::annual_report {
namespace {

constexpr std::string_view kGrossMarginFormula = "pl_revenue - pl_cost_of_sales";

// The sections, in template order; their sort orders (10, 20, ... per parent) are given when the
// layout is applied.
const ReportTemplateSection kSections[] = {
    {"balance_assets", "Materiele vaste activa", true, false, std::nullopt},
    {"balance_assets", "Voorraden", false, false, std::nullopt},
    {"balance_assets", "Handelsdebiteuren", false, false, std::nullopt},
    {"balance_assets", "Te vorderen Omzetbelasting", false, false, std::nullopt},
    {"balance_assets", "Overlopende activa", false, false, std::nullopt},
    {"balance_assets", "Liquide middelen", true, false, std::nullopt},
    {"balance_liabilities", "Eigen vermogen", true, false, std::nullopt},
    {"balance_liabilities", "Langlopende schulden", false, false, std::nullopt},
    {"balance_liabilities", "Handelscrediteuren", false, false, std::nullopt},
    {"balance_liabilities", "Belastingen en premies sociale verzekeringen", false, false, std::nullopt},
    {"balance_liabilities", "Overige schulden en overlopende passiva", false, false, std::nullopt},
    {"pl_revenue", "Netto-omzet", true, false, std::nullopt},
    {"pl_cost_of_sales", "Kostprijs van de omzet", false, false, std::nullopt},
    {"pl_expenses", "Bruto-marge", false, true, kGrossMarginFormula},
    {"pl_expenses", "Afschrijvingen", false, false, std::nullopt},
    {"pl_expenses", "Huisvestingskosten", false, false, std::nullopt},
    {"pl_expenses", "Administratie- en advieskosten", false, false, std::nullopt},
    {"pl_expenses", "Kantoorkosten", false, false, std::nullopt},
    {"pl_expenses", "Vervoerskosten", false, false, std::nullopt},
    {"pl_expenses", "Verkoopkosten", false, false, std::nullopt},
    {"pl_expenses", "Algemene kosten", false, false, std::nullopt},
    {"pl_financial", "Financiele baten", false, false, std::nullopt},
    {"pl_financial", "Financiele lasten", false, false, std::nullopt},
};

constexpr std::string_view kValuationPrinciples =
    "Algemeen\n"
    "De jaarrekening is opgesteld in overeenstemming met in Nederland algemeen aanvaarde grondslagen voor "
    "financiele verslaggeving, mede op basis van Titel 9 Boek 2 BW en de Richtlijnen voor de Jaarverslaggeving "
    "voor kleine rechtspersonen.\n"
    "\n"
    "Activa en passiva worden in het algemeen gewaardeerd tegen de verkrijgings- of vervaardigingsprijs of de "
    "actuele waarde. Indien geen specifieke waarderingsgrondslag is vermeld, vindt waardering plaats tegen de "
    "verkrijgingsprijs.\n"
    "\n"
    "Materiele vaste activa\n"
    "Materiele vaste activa worden gewaardeerd tegen verkrijgingsprijs verminderd met lineaire afschrijvingen, "
    "berekend op basis van de geschatte economische levensduur.\n"
    "\n"
    "Vorderingen\n"
    "Vorderingen worden gewaardeerd tegen nominale waarde onder aftrek van een voorziening voor oninbaarheid.\n"
    "\n"
    "Liquide middelen\n"
    "Liquide middelen worden gewaardeerd tegen nominale waarde.";

constexpr std::string_view kResultPrinciples =
    "Algemeen\n"
    "Het resultaat wordt bepaald als het verschil tussen de opbrengstwaarde van de geleverde prestaties en de "
    "kosten en andere lasten over het jaar. De resultaten op transacties worden verantwoord in het jaar waarin "
    "zij zijn gerealiseerd; verliezen reeds zodra zij voorzienbaar zijn.\n"
    "\n"
    "Netto-omzet\n"
    "Onder netto-omzet wordt verstaan de opbrengsten uit leveringen van goederen en diensten onder aftrek van "
    "kortingen en over de omzet geheven belastingen.\n"
    "\n"
    "Afschrijvingen\n"
    "De afschrijvingen op materiele vaste activa zijn berekend op basis van de verkrijgingsprijs. Afschrijvingen "
    "vinden plaats volgens de lineaire methode op basis van de geschatte economische levensduur.";

// The going-concern statements: by the owner, the partners, the management, a foundation's board
// and an association's board.
constexpr std::string_view kContinuityOwner =
    "De ondernemer verklaart dat de continuïteit van de onderneming voor ten minste 12 maanden vanaf de datum "
    "van vaststelling van deze jaarrekening is gewaarborgd. De jaarrekening is opgesteld op basis van de "
    "continuïteitsveronderstelling.";
constexpr std::string_view kContinuityPartners =
    "De vennoten verklaren dat de continuïteit van de onderneming voor ten minste 12 maanden vanaf de datum "
    "van vaststelling van deze jaarrekening is gewaarborgd. De jaarrekening is opgesteld op basis van de "
    "continuïteitsveronderstelling.";
constexpr std::string_view kContinuityManagement =
    "De directie verklaart dat de continuïteit van de onderneming voor ten minste 12 maanden vanaf de datum "
    "van vaststelling van deze jaarrekening is gewaarborgd op basis van de huidige financiële positie en de "
    "verwachte kasstromen. De jaarrekening is opgesteld op basis van de continuïteitsveronderstelling.";
constexpr std::string_view kContinuityFoundation =
    "Het bestuur verklaart dat de continuïteit van de stichting voor ten minste 12 maanden vanaf de datum van "
    "vaststelling van deze jaarrekening is gewaarborgd. De jaarrekening is opgesteld op basis van de "
    "continuïteitsveronderstelling.";
constexpr std::string_view kContinuityAssociation =
    "Het bestuur verklaart dat de continuïteit van de vereniging voor ten minste 12 maanden vanaf de datum van "
    "vaststelling van deze jaarrekening is gewaarborgd. De jaarrekening is opgesteld op basis van de "
    "continuïteitsveronderstelling.";

constexpr std::string_view kShareholdersDecide =
    "De algemene vergadering van aandeelhouders beslist over de bestemming van het resultaat.";

struct LegalForm {
  std::string_view code;
  std::string_view name;
  std::string_view business_activity;
  std::string_view profit_destination;
  std::string_view continuity_statement;
};

const LegalForm kLegalForms[] = {
    {"eenmanszaak", "Eenmanszaak", "De onderneming houdt zich bezig met...",
     "Het resultaat komt volledig ten gunste van de ondernemer.", kContinuityOwner},
    {"vof", "Vennootschap onder firma", "De onderneming houdt zich bezig met...",
     "Het resultaat wordt verdeeld conform de in de vennootschapsakte vastgelegde winstverdeling tussen de "
     "vennoten.",
     kContinuityPartners},
    {"maatschap", "Maatschap", "De maatschap houdt zich bezig met...",
     "Het resultaat wordt verdeeld conform de in de maatschapsovereenkomst vastgelegde verdeling tussen de maten.",
     kContinuityPartners},
    {"cv", "Commanditaire vennootschap", "De onderneming houdt zich bezig met...",
     "Het resultaat wordt verdeeld conform de vennootschapsakte tussen beherende en commanditaire vennoten.",
     kContinuityPartners},
    {"bv", "Besloten vennootschap", "De vennootschap houdt zich bezig met...", kShareholdersDecide,
     kContinuityManagement},
    {"nv", "Naamloze vennootschap", "De vennootschap houdt zich bezig met...", kShareholdersDecide,
     kContinuityManagement},
    {"stichting", "Stichting", "De stichting heeft ten doel...",
     "Het resultaat wordt toegevoegd aan het eigen vermogen van de stichting.", kContinuityFoundation},
    {"vereniging", "Vereniging", "De vereniging heeft ten doel...",
     "Het resultaat wordt toegevoegd aan het eigen vermogen van de vereniging.", kContinuityAssociation},
    {"cooperatie", "Cooperatie", "De cooperatie houdt zich bezig met...",
     "Het resultaat wordt verdeeld conform de statuten tussen de leden.", kContinuityManagement},
};

}  // namespace

bool is_valid_legal_form(std::string_view code) {
  return std::ranges::find(LEGAL_FORM_CODES, code) != LEGAL_FORM_CODES.end();
}

AnnualReportTemplate build_default_report_template(std::string_view code) {
  const auto form = std::ranges::find(kLegalForms, code, &LegalForm::code);
  // An unknown code is a programming error; the first form keeps the result well-defined.
  const LegalForm& f = form != std::end(kLegalForms) ? *form : kLegalForms[0];
  AnnualReportTemplate layout;
  layout.sections.assign(std::begin(kSections), std::end(kSections));
  layout.texts = {
      {"legal_form", f.name},
      {"business_activity", f.business_activity},
      {"valuation_principles", kValuationPrinciples},
      {"result_principles", kResultPrinciples},
      {"off_balance_obligations", ""},
      {"profit_destination", f.profit_destination},
      {"continuity_statement", f.continuity_statement},
  };
  return layout;
}

}  // namespace mendavor::annual_report
